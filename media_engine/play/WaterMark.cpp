/*
 * Reads the frame's last four bytes as a little-endian word, XORs it with the length times a fixed
 * multiplier, and accepts the frame when the low three bytes of the result equal the tag, lowest
 * byte first.
 */
#include "media_engine/play/WaterMark.h"

namespace {
// The engine's three-byte tag, compared with bytes 0-2 of the mixed value.
constexpr uint8_t kWaterMarkTag[3] = {0x51, 0x4F, 0x52};
}  // namespace

uint32_t WaterMarkValue(const uint8_t* frame, int32_t length) {
  const uint8_t* tail = frame + length - 4;
  const uint32_t stamp = static_cast<uint32_t>(tail[0]) | (static_cast<uint32_t>(tail[1]) << 8) |
                         (static_cast<uint32_t>(tail[2]) << 16) | (static_cast<uint32_t>(tail[3]) << 24);
  return stamp ^ (static_cast<uint32_t>(length) * 0x9E3779B1u);
}

bool CheckWaterMark(const uint8_t* frame, int32_t length) {
  // Checked first because WaterMarkValue reads the last four bytes without any bounds check.
  if (!frame || length < 4) return false;
  const uint32_t value = WaterMarkValue(frame, length);
  return static_cast<uint8_t>(value) == kWaterMarkTag[0] && static_cast<uint8_t>(value >> 8) == kWaterMarkTag[1] &&
         static_cast<uint8_t>(value >> 16) == kWaterMarkTag[2];
}
