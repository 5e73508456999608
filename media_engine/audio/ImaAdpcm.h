// IMA ADPCM decoding, one 4-bit code at a time: the predictor moves by a step taken from a
// table of 89 sizes, and each code moves the step index up or down.
#pragma once
#include <cstdint>

struct ImaAdpcmState {
  static constexpr int32_t kMaxStepIndex = 88;
  int32_t predictor = 0;   // last sample, -32768..32767
  int32_t step_index = 0;  // 0..kMaxStepIndex
};

// Decodes one code (its low four bits) into a sample and updates the state.
int16_t ImaAdpcmDecodeCode(ImaAdpcmState* state, int code);
