// The sound layer under every sound device of the engine: SDL audio. SDL counts the starts
// and stops of its audio subsystem but does not make them thread-safe, and every player
// has a device of its own, so devices are opened and closed only through here.
#pragma once
#include <cstdint>

// SDL's audio callback: `len` bytes to fill (output) or take (capture).
using SoundLayerCallback = void (*)(void* user, uint8_t* stream, int len);

// Opens an output or capture device for 16-bit samples at `freq` with `channels` channels
// (SDL converts to and from what the hardware has) and starts it: `callback` runs on SDL's
// audio thread from now on. The device id, or 0 when the layer or the device cannot be
// had (traced with `what`).
uint32_t SoundLayerOpen(int freq, int channels, bool capture, SoundLayerCallback callback, void* user,
                        const char* what);
// Closes a device of SoundLayerOpen. Returns once its audio thread has ended, so the
// callback runs no more.
void SoundLayerClose(uint32_t device);
