/*
 * Decodes IMA ADPCM one 4-bit code at a time. Bit 3 is the sign, bits 0..2 select fractions of the
 * current step, and the same three bits move the step index.
 */
#include "media_engine/audio/ImaAdpcm.h"

namespace {

const int32_t kStepSizes[ImaAdpcmState::kMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Magnitudes 0..3 step the index down one; 4..7 step it up by 2, 4, 6 or 8.
const int32_t kIndexMoves[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

int16_t ImaAdpcmDecodeCode(ImaAdpcmState* state, int code) {
  int32_t index = state->step_index;
  // The state's fields are public, so the index is clamped before use as well as after.
  if (index < 0) index = 0;
  if (index > ImaAdpcmState::kMaxStepIndex) index = ImaAdpcmState::kMaxStepIndex;
  const int32_t step = kStepSizes[index];
  // The difference as the sum of the step's fractions the code's bits select, plus an
  // eighth: the shifts are part of the format, a multiplication rounds differently.
  int32_t diff = step >> 3;
  if (code & 4) diff += step;
  if (code & 2) diff += step >> 1;
  if (code & 1) diff += step >> 2;
  // Example: step 7 with code 5 gives 0 + 7 + 1 = 8, so the predictor rises by 8 and the index by
  // 4.
  int32_t predictor = state->predictor + ((code & 8) ? -diff : diff);
  if (predictor > 32767) predictor = 32767;
  if (predictor < -32768) predictor = -32768;
  index += kIndexMoves[code & 7];
  if (index < 0) index = 0;
  if (index > ImaAdpcmState::kMaxStepIndex) index = ImaAdpcmState::kMaxStepIndex;
  state->predictor = predictor;
  state->step_index = index;
  return static_cast<int16_t>(predictor);
}
