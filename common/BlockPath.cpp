#include "common/BlockPath.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kPrefix[] = "block\\";
constexpr char kSuffix[] = "3521";  // after the last field's '.'

struct FieldRule {
  const char* name;
  size_t max_digits;   // 0: any number of digits
  uint64_t max_value;
  char terminator;
};

// In the order of the text.
constexpr FieldRule kFields[] = {
    {"drive", 4, 9999, '\\'},
    {"partition offset", 0, INT64_MAX, '\\'},
    {"partition length", 0, INT64_MAX, '\\'},
    {"block", 5, 65535, '\\'},
    {"start", 0, UINT32_MAX, '\\'},
    {"end", 0, UINT32_MAX, '\\'},
    {"duration", 0, UINT32_MAX, '\\'},
    {"channel count", 0, INT32_MAX, '\\'},
    {"recording time", 0, UINT32_MAX, '.'},
};
constexpr size_t kFieldCount = sizeof(kFields) / sizeof(kFields[0]);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one field at *p up to and including its terminator.
bool ReadField(const char** p, const FieldRule& rule, uint64_t* value) {
  const char* s = *p;
  uint64_t v = 0;
  size_t digits = 0;
  for (; IsDigit(*s); ++s, ++digits) {
    const uint64_t d = uint64_t(*s - '0');
    if (v > (rule.max_value - d) / 10) return false;
    v = v * 10 + d;
  }
  if (digits == 0 || (rule.max_digits != 0 && digits > rule.max_digits) || *s != rule.terminator) return false;
  *p = s + 1;
  *value = v;
  return true;
}

}  // namespace

bool ParseBlockPath(const char* text, BlockPath_t* out, const char** bad_field) {
  const char* failed = nullptr;
  uint64_t v[kFieldCount] = {};
  const char* p = text;
  if (!out) {
    failed = "result";
  } else if (!p || std::strncmp(p, kPrefix, sizeof(kPrefix) - 1) != 0) {
    failed = "prefix";
  } else {
    p += sizeof(kPrefix) - 1;
    for (size_t i = 0; i < kFieldCount && !failed; ++i)
      if (!ReadField(&p, kFields[i], &v[i])) failed = kFields[i].name;
    if (!failed && std::strcmp(p, kSuffix) != 0) failed = "suffix";
  }
  if (failed) {
    if (bad_field) *bad_field = failed;
    return false;
  }
  out->drive = uint32_t(v[0]);
  out->part_offset = v[1];
  out->part_length = v[2];
  out->block = uint32_t(v[3]);
  out->start = uint32_t(v[4]);
  out->end = uint32_t(v[5]);
  out->duration = uint32_t(v[6]);
  out->channel_count = int32_t(v[7]);
  out->rec_time = uint32_t(v[8]);
  return true;
}

int32_t FormatBlockPath(const BlockPath_t& path, char* buf, size_t size) {
  if (!buf || path.drive > kFields[0].max_value || path.part_offset > uint64_t(INT64_MAX) ||
      path.part_length > uint64_t(INT64_MAX) || path.block > kFields[3].max_value || path.channel_count < 0)
    return -1;
  char text[160];
  const int n = std::snprintf(text, sizeof text, "block\\%04" PRIu32 "\\%" PRIu64 "\\%" PRIu64 "\\%04" PRIu32
                              "\\%" PRIu32 "\\%" PRIu32 "\\%" PRIu32 "\\%" PRId32 "\\%" PRIu32 ".3521",
                              path.drive, path.part_offset, path.part_length, path.block, path.start, path.end,
                              path.duration, path.channel_count, path.rec_time);
  if (n < 0 || size_t(n) >= sizeof text || size_t(n) >= size) return -1;
  std::memcpy(buf, text, size_t(n) + 1);
  return n;
}

namespace {
int64_t Distance(uint32_t a, uint32_t b) { return a > b ? int64_t(a) - int64_t(b) : int64_t(b) - int64_t(a); }
}  // namespace

bool BlockPathMatches(const BlockPath_t& path, uint32_t start, uint32_t end) {
  return Distance(start, path.start) <= kBlockPathMatchSeconds && Distance(end, path.end) <= kBlockPathMatchSeconds;
}

void BlockPathDevice(const BlockPath_t& path, char (&buf)[kBlockPathDeviceSize]) {
  std::snprintf(buf, sizeof buf, "\\\\.\\PhysicalDrive%" PRIu32, path.drive);
}
