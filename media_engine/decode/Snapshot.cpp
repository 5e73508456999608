/*
 * Builds the whole BMP in memory, header first and then bottom-up BGR rows, and writes it in one
 * call; a file whose write or close fails is removed, so no partial file is left.
 */
#include "media_engine/decode/Snapshot.h"

#include <cstdio>
#include <vector>

namespace {

// Little-endian, as every BMP header field is.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

}  // namespace

bool WriteSnapshotBmp(const char* path, const Yv12Planes& picture) {
  if (!path || !picture.y || !picture.u || !picture.v || picture.width <= 0 || picture.height <= 0) return false;
  const int64_t row_bytes = BmpRowBytes(picture.width);
  const int64_t pixel_bytes = row_bytes * picture.height;
  // Both size fields are 32-bit, so larger files are refused. Width 2 gives 8-byte rows (6 bytes
  // plus 2 padding), so height 3 makes 24 pixel bytes and a 78-byte file.
  if (pixel_bytes + kBmpHeaderBytes > 0xFFFFFFFFll) return false;

  std::vector<uint8_t> file;
  try {
    // Zero-filled, which leaves the row padding at zero, along with the header fields not set
    // below (compression, resolution, palette counts).
    file.assign(static_cast<size_t>(kBmpHeaderBytes + pixel_bytes), 0);
  } catch (...) {
    return false;
  }
  uint8_t* h = file.data();
  h[0] = 'B';
  h[1] = 'M';
  Put32(h + 2, static_cast<uint32_t>(kBmpHeaderBytes + pixel_bytes));
  Put32(h + 10, kBmpHeaderBytes);
  Put32(h + 14, 40);
  Put32(h + 18, static_cast<uint32_t>(picture.width));
  Put32(h + 22, static_cast<uint32_t>(picture.height));  // positive: rows run bottom-up
  Put16(h + 26, 1);
  Put16(h + 28, 24);
  Put32(h + 34, static_cast<uint32_t>(pixel_bytes));

  // Converting with a negative stride from the last row writes the rows bottom-up.
  uint8_t* last_row = h + kBmpHeaderBytes + row_bytes * (picture.height - 1);
  YV12ToBGR24(picture, last_row, -static_cast<int>(row_bytes));

  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  const bool closed = std::fclose(f) == 0;
  if (!(written && closed)) {
    std::remove(path);
    return false;
  }
  return true;
}
