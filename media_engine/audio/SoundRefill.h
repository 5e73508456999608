// The refill of one output buffer, kept apart from the sound device so it can be tested on
// its own: frames are taken from the player's audio queue through a fetch function,
// decoded into a scratch block, and as much as fits is copied into the buffer; what does
// not fit is carried into the next refill.
#pragma once
#include <cstdint>

class CADEC;

// Copies the oldest queued frame into `buffer` (at most `capacity` bytes) and returns its
// length; 0 when the queue is empty; a negative value when the oldest frame was larger than
// `capacity` and was dropped.
using AudioFrameFetch = int32_t (*)(void* user, uint8_t* buffer, int32_t capacity);

struct SoundRefillState {
  // Largest frame taken from the queue.
  static constexpr int32_t kFrameBytes = 1400;
  // Most a frame of that size can decode to: G.726 at its lowest rate (two-bit code words)
  // gives four samples per byte.
  static constexpr int32_t kDecodedBytes = kFrameBytes * 4 * 2;
  // Refills in a row that found too little audio before the rest becomes silence.
  static constexpr int32_t kShortFillsBeforeSilence = 5;

  int32_t short_fills = 0;
  int32_t carry_bytes = 0;
  uint8_t carry[kDecodedBytes];
  uint8_t frame[kFrameBytes];
  int16_t decoded[kDecodedBytes / 2];
};

// Refills `buffer` of `length` bytes. Paused: the whole buffer becomes silence and the queue
// is left alone. Otherwise audio (carried first, then decoded frames) fills it from the
// start; when too little came, the first four short refills in a row leave the rest of the
// buffer as it was and later ones silence it. Returns the audio bytes written.
int32_t SoundRefill(SoundRefillState* state, uint8_t* buffer, int32_t length, bool paused, AudioFrameFetch fetch,
                    void* fetch_user, CADEC* decoder);

// Output level for a volume of 0..100 (values outside are clamped): 0..0xFFFF.
uint32_t VolumeLevel(int32_t volume);
// Scales 16-bit samples by level / 0xFFFF.
void ApplyVolume(int16_t* samples, int32_t count, uint32_t level);
