/*
 * Fills an output buffer first from carried PCM and then from freshly decoded frames. Whatever
 * does not fit is kept in the state's carry for the next call. The file also scales samples by a
 * volume level.
 */
#include "media_engine/audio/SoundRefill.h"

#include <cstring>

#include "common/utility.h"
#include "media_engine/audio/AudioDecoder.h"

namespace {

// Copies at most the room left and returns the bytes copied.
int32_t CopyIn(uint8_t* buffer, int32_t length, int32_t filled, const uint8_t* data, int32_t bytes) {
  const int32_t room = length - filled;
  const int32_t n = bytes < room ? bytes : room;
  std::memcpy(buffer + filled, data, static_cast<size_t>(n));
  return n;
}

}  // namespace

int32_t SoundRefill(SoundRefillState* state, uint8_t* buffer, int32_t length, bool paused, AudioFrameFetch fetch,
                    void* fetch_user, CADEC* decoder) {
  if (!state || !buffer || length <= 0) return 0;
  if (paused) {
    std::memset(buffer, 0, static_cast<size_t>(length));
    return 0;
  }
  int32_t filled = 0;
  if (state->carry_bytes > 0) {
    // Carried audio goes first, keeping order; what still does not fit moves to the front of the
    // carry.
    const int32_t n = CopyIn(buffer, length, 0, state->carry, state->carry_bytes);
    std::memmove(state->carry, state->carry + n, static_cast<size_t>(state->carry_bytes - n));
    state->carry_bytes -= n;
    filled += n;
  }
  while (filled < length && fetch && decoder) {
    const int32_t got = fetch(fetch_user, state->frame, SoundRefillState::kFrameBytes);
    if (got == 0) break;
    // A frame too large for the scratch block is traced and skipped, and the loop fetches the
    // next.
    if (got < 0 || got > SoundRefillState::kFrameBytes) {
      DebugPrint(0, "Sound: audio frame larger than %d bytes dropped", SoundRefillState::kFrameBytes);
      continue;
    }
    int32_t samples = 0;
    decoder->Decode(state->frame, got, state->decoded, SoundRefillState::kDecodedBytes, &samples);
    if (samples <= 0) continue;
    const int32_t bytes = samples * 2;
    const uint8_t* pcm = reinterpret_cast<const uint8_t*>(state->decoded);
    const int32_t n = CopyIn(buffer, length, filled, pcm, bytes);
    filled += n;
    // Only the last frame can overrun, and then the carry is empty.
    std::memcpy(state->carry, pcm + n, static_cast<size_t>(bytes - n));
    state->carry_bytes = bytes - n;
  }
  // With the limit 5, the fifth short refill in a row silences the rest; a full refill resets the
  // count.
  if (filled < length) {
    if (++state->short_fills >= SoundRefillState::kShortFillsBeforeSilence)
      std::memset(buffer + filled, 0, static_cast<size_t>(length - filled));
  } else {
    state->short_fills = 0;
  }
  return filled;
}

uint32_t VolumeLevel(int32_t volume) {
  if (volume < 0) volume = 0;
  if (volume > 100) volume = 100;
  // Example: 50 gives 50 * 65535 / 100 = 32767.
  return static_cast<uint32_t>(volume) * 0xFFFFu / 100u;
}

void ApplyVolume(int16_t* samples, int32_t count, uint32_t level) {
  if (!samples || level >= 0xFFFFu) return;
  for (int32_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(static_cast<int32_t>(samples[i]) * static_cast<int32_t>(level) / 0xFFFF);
}
