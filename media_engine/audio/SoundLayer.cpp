/*
 * Opens and closes SDL audio devices under one process-wide mutex, pairing each device with one
 * start of SDL's audio subsystem.
 */
#include "media_engine/audio/SoundLayer.h"

#include <SDL.h>

#include <mutex>

#include "common/utility.h"

namespace {

std::mutex g_sdl_lock;

// SDL's device buffer in sample frames: 64 ms at 8 kHz.
constexpr Uint16 kDeviceSamples = 512;

}  // namespace

uint32_t SoundLayerOpen(int freq, int channels, bool capture, SoundLayerCallback callback, void* user,
                        const char* what) {
  std::lock_guard<std::mutex> sdl(g_sdl_lock);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    DebugPrint(0, "Sound: SDL audio unavailable: %s", SDL_GetError());
    return 0;
  }
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = freq;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(channels);
  want.samples = kDeviceSamples;
  want.callback = callback;
  want.userdata = user;
  SDL_AudioSpec have;
  // A null name picks the default device; with no changes allowed, SDL converts to and from the
  // requested format.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
  if (device == 0) {
    DebugPrint(0, "Sound: cannot open the %s device: %s", what, SDL_GetError());
    // A failed open undoes its subsystem start, keeping starts and stops paired.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  SDL_PauseAudioDevice(device, 0);
  return device;
}

void SoundLayerClose(uint32_t device) {
  // Id 0 is a failed open, which holds no subsystem start.
  if (device == 0) return;
  std::lock_guard<std::mutex> sdl(g_sdl_lock);
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
