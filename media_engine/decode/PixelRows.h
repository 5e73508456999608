// In-place operations on blocks of 24-bit pixels (three bytes each) laid out in rows of
// `row_bytes` bytes, which may hold padding past width × 3 (as BMP rows do); the padding is
// left alone.
#pragma once
#include <cstdint>

enum class FlipMode {
  kReverseRows,  // the last row becomes the first (top-down <-> bottom-up)
  kMirrorRows,   // every row is mirrored: its last pixel becomes its first
};

// False, with nothing changed, for a null block, a size of 0 or less, or rows shorter than
// width × 3 bytes.
bool FlipRows(uint8_t* pixels, int32_t width, int32_t height, int64_t row_bytes, FlipMode mode);
// Swaps the first and third byte of every pixel (blue, green, red <-> red, green, blue).
// False as FlipRows.
bool SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height, int64_t row_bytes);
