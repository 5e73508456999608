/*
 * Decodes one IMA ADPCM block per call: the base class finds the payload, the header is checked
 * and loaded into state_, and the codes go through ImaAdpcmDecodeCode until the block or the
 * output's capacity ends.
 */
#include "media_engine/audio/AdpcmDecoder.h"

namespace {

constexpr int32_t kBlockHeaderBytes = 4;

}  // namespace

int32_t CADECAdpcm::ResetDefault() {
  state_ = ImaAdpcmState();
  mode_ = kModeAdpcm;
  return 1;
}

int32_t CADECAdpcm::Decode(const uint8_t* input, int32_t length, int16_t* output, int32_t capacity,
                           int32_t* samples) {
  const uint8_t* block = nullptr;
  int32_t bytes = 0;
  if (!FramePayload(input, length, output, capacity, samples, &block, &bytes)) return 0;
  if (bytes < kBlockHeaderBytes) return 0;
  const int32_t step_index = block[2];
  // Checked before state_ is touched, so a refused block leaves it unchanged.
  if (step_index > ImaAdpcmState::kMaxStepIndex || block[3] != 0) return 0;
  state_.predictor = static_cast<int16_t>(static_cast<uint16_t>(block[0] | (block[1] << 8)));
  state_.step_index = step_index;

  const int64_t room = capacity / 2;
  // One header sample plus two per code byte: an 84-byte block gives 1 + 80 × 2 = 161 samples.
  const int64_t in_block = 1 + static_cast<int64_t>(bytes - kBlockHeaderBytes) * 2;
  const int64_t count = in_block < room ? in_block : room;
  output[0] = static_cast<int16_t>(state_.predictor);
  for (int64_t n = 1; n < count; ++n) {
    const uint8_t byte = block[kBlockHeaderBytes + (n - 1) / 2];
    // Odd n take a byte's low nibble and even n its high one: n = 1 and 2 read byte 0, n = 3 reads
    // byte 1.
    output[n] = ImaAdpcmDecodeCode(&state_, (n & 1) ? byte & 0x0F : byte >> 4);
  }
  *samples = static_cast<int32_t>(count);
  return 1;
}
