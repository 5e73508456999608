/*
 * Writes and reads the index file's fixed-size header: the magic prefix, six-byte start and end
 * times at 68 and 74, and the little-endian record offset at 85. The header is cleared before it
 * is filled, so any byte not set stays zero.
 */
#include "media_engine/RFile/IndexFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/le_bytes.h"

namespace index_file {

void BuildHeader(uint8_t out[kHeaderSize], int64_t duration_seconds) {
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, kMagic, sizeof kMagic - 1);
  le::Put32(out + 32, 0x00590001u);
  const uint8_t start[6] = {9, 1, 1, 0, 0, 0};
  std::memcpy(out + 68, start, sizeof start);
  const int64_t s = std::max<int64_t>(0, duration_seconds);
  // The duration goes into the end time's hour, minute and second bytes, with hours capped at 255:
  // 3725 s gives 1, 2, 5. A negative duration counts as 0.
  const uint8_t end[6] = {9, 1, 1, static_cast<uint8_t>(std::min<int64_t>(s / 3600, 255)),
                          static_cast<uint8_t>(s / 60 % 60), static_cast<uint8_t>(s % 60)};
  std::memcpy(out + 74, end, sizeof end);
  le::Put32(out + 85, static_cast<uint32_t>(kRecordsOffset));
}

bool HeaderMagicMatches(const uint8_t header[kHeaderSize]) {
  return std::memcmp(header, kMagic, kMagicCompared) == 0;
}

uint32_t HeaderRecordOffset(const uint8_t header[kHeaderSize]) { return le::U32(header + 85); }

SYSTEMTIME HeaderTime(const uint8_t header[kHeaderSize], size_t at) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(header[at] + 2000);
  t.wMonth = header[at + 1];
  t.wDay = header[at + 2];
  t.wHour = header[at + 3];
  t.wMinute = header[at + 4];
  t.wSecond = header[at + 5];
  return t;
}

int32_t SecondsBetween(int64_t first, int64_t pts) {
  int64_t diff;
  // An overflowing difference saturates in the direction of the comparison. Otherwise the
  // difference is divided by 1,000,000 toward zero and clamped to int32.
  if (__builtin_sub_overflow(pts, first, &diff)) return pts > first ? INT32_MAX : INT32_MIN;
  return static_cast<int32_t>(std::clamp<int64_t>(diff / 1000000, INT32_MIN, INT32_MAX));
}

}  // namespace index_file
