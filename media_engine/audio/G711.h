// G.711 expansion to 16-bit linear samples.
#pragma once
#include <cstdint>

int16_t ALawToLinear(uint8_t code);
int16_t MuLawToLinear(uint8_t code);
