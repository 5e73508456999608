/*
 * Sets the binding fields and tells the virtual OnPlayState, which is empty here, of each playing
 * change. Bind reports false and then true, so an override sees a rebind as a stop followed by a
 * start.
 */
#include "player/tiles/AVPlayer.h"

bool CAVPlayer::Bind(ASF_HANDLE play, int32_t channel) {
  play_ = nullptr;
  playing_ = false;
  OnPlayState(false);
  channel_ = channel;
  play_ = play;
  playing_ = true;
  OnPlayState(true);
  return true;
}

void CAVPlayer::Unbind() {
  play_ = nullptr;
  playing_ = false;
  OnPlayState(false);
}

void CAVPlayer::Play() {
  playing_ = true;
  OnPlayState(true);
}

bool CAVPlayer::SetWindow(HWND window) {
  if (!window) return false;
  window_ = window;
  return true;
}

void CAVPlayer::OnPlayState(bool) {}
