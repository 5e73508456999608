#include "media_engine/audio/WaveSound.h"

#include <SDL.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/utility.h"

namespace {

struct OutputFormat {
  int freq;
  int channels;
  int32_t buffer_length;
};

// Formats 1..3; format 0 (mu-law) has no SDL sample format.
const OutputFormat kFormats[4] = {{8000, 1, 508}, {48000, 2, 9216}, {8000, 1, 4050}, {8000, 1, 3200}};

// SDL's subsystem count and device table are shared by every player's sound device.
std::mutex g_sdl_lock;

}  // namespace

CWaveSound::CWaveSound() : refill_(new SoundRefillState()) {}

CWaveSound::~CWaveSound() { Close(); }

void CWaveSound::Link(AudioFrameFetch fetch, void* fetch_user, CADEC* decoder) {
  fetch_ = fetch;
  fetch_user_ = fetch_user;
  decoder_ = decoder;
}

int32_t CWaveSound::Open(int32_t format) {
  if (state_.load() == kOpen) return 0;
  if (format < 1 || format > 3) return 0;
  const OutputFormat& f = kFormats[format];
  std::lock_guard<std::mutex> sdl(g_sdl_lock);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    DebugPrint(0, "Sound: SDL audio unavailable: %s", SDL_GetError());
    return 0;
  }
  sdl_started_ = true;
  buffer_length_ = f.buffer_length;
  buffers_[0].assign(static_cast<size_t>(buffer_length_), 0);
  buffers_[1].assign(static_cast<size_t>(buffer_length_), 0);
  playing_ = 0;
  play_offset_ = 0;
  *refill_ = SoundRefillState();
  refill_count_.store(0);
  sound_bytes_.store(0);
  closing_.store(false);
  paused_.store(false);

  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = f.freq;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(f.channels);
  want.samples = 512;
  want.callback = &CWaveSound::OnAudio;
  want.userdata = this;
  SDL_AudioSpec have;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    DebugPrint(0, "Sound: cannot open the output device: %s", SDL_GetError());
    buffers_[0].clear();
    buffers_[1].clear();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_started_ = false;
    return 0;
  }
  state_.store(kOpen);
  SDL_PauseAudioDevice(device_, 0);  // starts on the two buffers of silence
  return 1;
}

void CWaveSound::Close() {
  if (state_.load() != kOpen) return;
  closing_.store(true);
  while (in_flight_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  state_.store(kClosing);
  std::lock_guard<std::mutex> sdl(g_sdl_lock);
  SDL_CloseAudioDevice(device_);  // returns once the audio thread has ended
  device_ = 0;
  if (sdl_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_started_ = false;
  buffers_[0].clear();
  buffers_[1].clear();
  state_.store(kClosed);
}

void CWaveSound::SetVolume(int32_t volume) { level_.store(VolumeLevel(volume)); }

void CWaveSound::OnAudio(void* self, uint8_t* stream, int len) { static_cast<CWaveSound*>(self)->Pull(stream, len); }

// SDL asks for `len` bytes: they come from the buffer being played; a buffer played out is
// refilled and the other one takes over, as a wave device hands back its buffers.
void CWaveSound::Pull(uint8_t* stream, int len) {
  const uint32_t level = level_.load();
  while (len > 0) {
    if (play_offset_ >= buffer_length_) {
      Refill(playing_);
      playing_ ^= 1;
      play_offset_ = 0;
    }
    const int32_t n = len < buffer_length_ - play_offset_ ? len : buffer_length_ - play_offset_;
    std::memcpy(stream, buffers_[playing_].data() + play_offset_, static_cast<size_t>(n));
    ApplyVolume(reinterpret_cast<int16_t*>(stream), n / 2, level);
    stream += n;
    len -= n;
    play_offset_ += n;
  }
}

void CWaveSound::Refill(int index) {
  if (closing_.load()) {
    // Not written again: the device runs dry while it is being closed.
    std::memset(buffers_[index].data(), 0, buffers_[index].size());
    return;
  }
  in_flight_.fetch_add(1);
  if (!fetch_) {
    std::memset(buffers_[index].data(), 0, buffers_[index].size());
  } else {
    sound_bytes_.fetch_add(SoundRefill(refill_.get(), buffers_[index].data(), buffer_length_, paused_.load(), fetch_,
                                       fetch_user_, decoder_));
  }
  refill_count_.fetch_add(1);
  in_flight_.fetch_sub(1);
}
