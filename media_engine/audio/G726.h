// ITU-T G.726 ADPCM decoding (16, 24, 32 and 40 kbit/s), one code word at a time, with the
// standard's integer and 11-bit floating-point arithmetic.
#pragma once
#include <cstdint>

struct G726State {
  int bits = 5;        // bits per code word, 2..5
  int32_t yl = 34816;  // long-term scale factor
  int32_t yu = 544;    // short-term scale factor
  int32_t dms = 0;     // short-term average magnitude
  int32_t dml = 0;     // long-term average magnitude
  int32_t ap = 0;      // speed control
  int32_t a[2] = {0, 0};
  int32_t b[6] = {0, 0, 0, 0, 0, 0};
  int32_t pk[2] = {0, 0};
  int32_t dq[6] = {32, 32, 32, 32, 32, 32};  // floating-point form
  int32_t sr[2] = {32, 32};                  // floating-point form
  int32_t td = 0;
};

// Resets the state for code words of `bits` bits (clamped to 2..5).
void G726Reset(G726State* state, int bits);
// Decodes one code word into a 16-bit linear sample.
int16_t G726DecodeCode(G726State* state, int code);
