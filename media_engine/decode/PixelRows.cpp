/*
 * In-place flips and red/blue swaps over rows of three-byte pixels; each function checks the block
 * first, then touches only the first width × 3 bytes of a row, so the row padding keeps its bytes.
 */
#include "media_engine/decode/PixelRows.h"

#include <algorithm>

namespace {

constexpr int64_t kPixelBytes = 3;

bool ValidBlock(const uint8_t* pixels, int32_t width, int32_t height, int64_t row_bytes) {
  // kPixelBytes is 64-bit, so width is widened before the multiply and width × 3 cannot overflow
  // before the comparison.
  return pixels && width > 0 && height > 0 && row_bytes >= width * kPixelBytes;
}

}  // namespace

bool FlipRows(uint8_t* pixels, int32_t width, int32_t height, int64_t row_bytes, FlipMode mode) {
  if (!ValidBlock(pixels, width, height, row_bytes)) return false;
  const int64_t used = width * kPixelBytes;
  if (mode == FlipMode::kReverseRows) {
    // Rows swap in pairs from both ends inward. With a height of 5, rows 0 and 4 swap, then rows 1
    // and 3, and row 2 stays.
    for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
      std::swap_ranges(pixels + top * row_bytes, pixels + top * row_bytes + used, pixels + bottom * row_bytes);
    return true;
  }
  for (int64_t row = 0; row < height; ++row) {
    uint8_t* r = pixels + row * row_bytes;
    for (int64_t left = 0, right = width - 1; left < right; ++left, --right)
      std::swap_ranges(r + left * kPixelBytes, r + (left + 1) * kPixelBytes, r + right * kPixelBytes);
  }
  return true;
}

bool SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height, int64_t row_bytes) {
  if (!ValidBlock(pixels, width, height, row_bytes)) return false;
  for (int64_t row = 0; row < height; ++row) {
    uint8_t* p = pixels + row * row_bytes;
    for (int32_t x = 0; x < width; ++x, p += kPixelBytes) std::swap(p[0], p[2]);
  }
  return true;
}
