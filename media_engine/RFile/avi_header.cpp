/*
 * The walk steps over top-level RIFF chunks until it reaches the 'hdrl' list. It then copies from
 * that list's sub-chunks into the fixed area, clamping every declared size to both the list's end
 * and the bytes supplied.
 */
#include "media_engine/RFile/avi_header.h"

#include <algorithm>
#include <cstring>

#include "common/le_bytes.h"

namespace avi_header {

namespace {

bool Is(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

}  // namespace

bool Walk(const uint8_t* bytes, size_t length, uint8_t area[kAreaSize]) {
  std::memset(area, 0, kAreaSize);
  if (!bytes || length < 12 || !Is(bytes, "RIFF") || !Is(bytes + 8, "AVI ")) return false;
  // Top-level chunks up to the header list.
  size_t pos = 12;
  while (length - pos >= 12) {
    const uint64_t size = le::U32(bytes + pos + 4);
    // Sizes are widened to 64 bits, so a declared size near 4 GiB cannot wrap the sum.
    const uint64_t end = pos + 8 + size;  // the list's end, as declared
    if (Is(bytes + pos, "LIST") && Is(bytes + pos + 8, "hdrl")) {
      // Within the list and within what was read.
      const size_t list_end = static_cast<size_t>(std::min<uint64_t>(end, length));
      bool extra = false;
      for (size_t c = pos + 12; c < list_end && list_end - c >= 8;) {
        const uint64_t n = le::U32(bytes + c + 4);
        const size_t data = c + 8;
        // A size that claims more than the list holds copies only what remains in it.
        const size_t avail = static_cast<size_t>(std::min<uint64_t>(n, list_end - data));
        if (Is(bytes + c, "avih")) {
          std::memcpy(area, bytes + data, std::min(avail, kMainHeaderBytes));
        } else if (!extra && !Is(bytes + c, "LIST") && !Is(bytes + c, "JUNK")) {
          std::memcpy(area + kExtraOffset, bytes + data, std::min(avail, kExtraBytes));
          extra = true;
        }
        // Chunks are padded to even length, so a 55-byte chunk at c is followed by one at c + 8 +
        // 56.
        const uint64_t next = data + n + (n & 1);
        if (next > list_end) break;
        c = static_cast<size_t>(next);
      }
      // Finding the list is enough for true, even when it holds no 'avih'.
      return true;
    }
    // The same padding applies here. A chunk reaching past the buffer ends the walk with false.
    const uint64_t next = end + (size & 1);
    if (next > length) break;
    pos = static_cast<size_t>(next);
  }
  return false;
}

}  // namespace avi_header
