// The binding of a channel tile to the engine: the play handle and the engine's player
// index it shows, the display window the engine draws into, and whether something plays
// in it. Every change of the playing state through Bind, Unbind and Play is reported to
// OnPlayState, so a tile shows its display window only while something plays there.
#pragma once
#include <cstdint>

#include "media_engine/api/Vorpex.h"

class CAVPlayer {
 public:
  CAVPlayer() = default;
  CAVPlayer(const CAVPlayer&) = delete;
  CAVPlayer& operator=(const CAVPlayer&) = delete;
  virtual ~CAVPlayer() = default;

  // Drops any earlier binding (reported as not playing), then binds to the handle's
  // player `channel` and reports playing. Always true.
  bool Bind(ASF_HANDLE play, int32_t channel);
  // Clears handle and playing; reports not playing.
  void Unbind();
  // Sets playing and reports it (shows the display window again after a pause).
  void Play();

  bool IsPlaying() const { return playing_; }
  // Clears the flag without reporting it.
  void ClearPlaying() { playing_ = false; }
  // Always 0: the engine keeps one play time per handle, not per tile.
  int64_t GetPlayTime() const { return 0; }
  // Stores the window when it is one (not null); answers whether it was.
  bool SetWindow(HWND window);

  HWND Window() const { return window_; }
  ASF_HANDLE Handle() const { return play_; }
  int32_t Channel() const { return channel_; }

 protected:
  virtual void OnPlayState(bool playing);

 private:
  HWND window_ = nullptr;
  ASF_HANDLE play_ = nullptr;
  int32_t channel_ = 0;
  bool playing_ = false;
};
