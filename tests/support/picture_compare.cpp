/*
 * Checks pictures against references. FfmpegPictures runs ffmpeg through RunCapture and cuts its
 * raw output into pictures of a fixed size. ReadBmpAsBgr24 turns a 24-bit BMP into top-down bgr24,
 * and MeanAbsoluteDifference compares two such buffers byte by byte.
 */
#include "tests/support/picture_compare.h"

#include <cstdlib>
#include <cstring>

#include "common/le_bytes.h"
#include "tests/support/test_support.h"

namespace qortest {

std::vector<std::vector<uint8_t>> FfmpegPictures(const std::string& input_args, const std::string& pix_fmt,
                                                 size_t bytes) {
  std::string raw;
  if (bytes == 0 ||
      RunCapture("ffmpeg -hide_banner -v error " + input_args + " -map 0:v -f rawvideo -pix_fmt " + pix_fmt + " -",
                 &raw) != 0)
    return {};
  std::vector<std::vector<uint8_t>> pictures;
  // A tail shorter than one picture is dropped; e.g. 250 bytes of output with bytes = 100 give two
  // pictures.
  for (size_t at = 0; at + bytes <= raw.size(); at += bytes)
    pictures.emplace_back(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + bytes));
  return pictures;
}

std::vector<uint8_t> ReadBmpAsBgr24(const std::string& path, int* width, int* height) {
  const std::vector<uint8_t> bmp = ReadFileBytes(path);
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M' || le::U16(bmp.data() + 28) != 24) return {};
  const int64_t w = le::U32(bmp.data() + 18);
  const int64_t h = le::U32(bmp.data() + 22);
  const uint64_t offset = le::U32(bmp.data() + 10);
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192 || offset > bmp.size()) return {};
  const uint64_t row = static_cast<uint64_t>(w) * 3;
  const uint64_t padded = (row + 3) & ~uint64_t{3};
  // Uses the padded stride when the file holds enough data for it, otherwise unpadded rows.
  // Example: w = 3 gives row 9 and padded 12, so h = 2 needs 24 bytes past the offset.
  const uint64_t stride = bmp.size() - offset >= padded * h ? padded : row;
  if (bmp.size() - offset < stride * h) return {};
  std::vector<uint8_t> bgr(row * h);
  // Output row y comes from stored row h-1-y, because the file stores rows bottom-up.
  for (int64_t y = 0; y < h; ++y) std::memcpy(bgr.data() + row * y, bmp.data() + offset + stride * (h - 1 - y), row);
  if (width) *width = static_cast<int>(w);
  if (height) *height = static_cast<int>(h);
  return bgr;
}

double MeanAbsoluteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // 1e9 lies far above any real mean (at most 255), so a mismatch never passes a threshold.
  if (a.size() != b.size() || a.empty()) return 1e9;
  uint64_t sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += static_cast<uint64_t>(std::abs(int{a[i]} - int{b[i]}));
  return static_cast<double>(sum) / static_cast<double>(a.size());
}

}  // namespace qortest
