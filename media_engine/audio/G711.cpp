/*
 * Expands one G.711 A-law or mu-law byte into a 16-bit linear sample by bit arithmetic.
 */
#include "media_engine/audio/G711.h"

int16_t ALawToLinear(uint8_t code) {
  code ^= 0x55;  // even bits are inverted on the line
  const int exponent = (code >> 4) & 0x07;
  const int mantissa = code & 0x0F;
  int magnitude = (mantissa << 4) + 8;
  // Segments above 0 add the implied bit 0x100 and double per step: exponent 1 with mantissa 0
  // gives 264.
  if (exponent != 0) magnitude = (magnitude + 0x100) << (exponent - 1);
  return static_cast<int16_t>((code & 0x80) ? magnitude : -magnitude);
}

int16_t MuLawToLinear(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  const int exponent = (code >> 4) & 0x07;
  const int mantissa = code & 0x0F;
  const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((code & 0x80) ? -magnitude : magnitude);
}
