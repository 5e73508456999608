/*
 * Turns a layout's colour text into an ARGB value: it skips an optional "#" or "0x"/"0X" prefix,
 * reads one to eight hexadecimal digits, and makes values of six digits or fewer opaque.
 */
#include "player/uikit/Color.h"

namespace uikit {

bool ParseColor(const std::string& text, uint32_t* argb) {
  size_t i = 0;
  if (text.size() > i && text[i] == '#') {
    ++i;
  } else if (text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;
  }
  const size_t digits = text.size() - i;
  if (digits == 0 || digits > 8) return false;
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value << 4 | d;
  }
  // Example: "#FF8000" reads as 0x00FF8000 and becomes 0xFFFF8000, while "80FF8000" keeps its own
  // alpha of 0x80.
  if (digits <= 6) value |= 0xFF000000u;
  *argb = value;
  return true;
}

}  // namespace uikit
