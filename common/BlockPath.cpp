/*
 * Parses and writes block path texts against one table, kFields, so both directions share the
 * field order, terminators and upper bounds. ParseBlockPath checks the prefix, reads each field
 * with ReadField and requires the suffix to end the text. FormatBlockPath builds the text by hand
 * in a local buffer and copies it out only when it fits. BlockPathMatches and BlockPathDevice work
 * on a path that has already been parsed.
 */
#include "common/BlockPath.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr char kPrefix[] = "block\\";
constexpr char kSuffix[] = "3521";  // after the last field's '.'

// max_value bounds the number and max_digits its length, with leading zeros counted; terminator is
// the one character that must follow the last digit.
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
    // The check runs before multiplying, so v * 10 + d can never exceed max_value or wrap. Example
    // for block (65535): at v = 6553 a digit 6 fails because (65535 - 6) / 10 = 6552, while a
    // digit 5 passes.
    if (v > (rule.max_value - d) / 10) return false;
    v = v * 10 + d;
  }
  // The digit limit rejects a text such as block "000001" even though its value is small.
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
    // strcmp against the suffix demands that the text end exactly there, so any trailing character
    // fails.
    if (!failed && std::strcmp(p, kSuffix) != 0) failed = "suffix";
  }
  if (failed) {
    if (bad_field) *bad_field = failed;
    return false;
  }
  // None of these casts loses bits, because each value was bounded by its rule's max_value, and
  // channel count by INT32_MAX.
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

namespace {

// v in decimal at out, at least `width` digits (zero padded); the end of what was written.
char* PutDecimal(char* out, uint64_t v, int width) {
  char digits[20];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
  const int n = int(r.ptr - digits);
  // Padding only fills up to width and longer numbers keep all their digits. For example, drive 12
  // becomes "0012" and block 12345 stays "12345".
  for (int i = n; i < width; ++i) *out++ = '0';
  std::memcpy(out, digits, size_t(n));
  return out + n;
}

}  // namespace

int32_t FormatBlockPath(const BlockPath_t& path, char* buf, size_t size) {
  // Start, end, duration and recording time need no check, because every uint32_t value is within
  // their rules.
  if (!buf || path.drive > kFields[0].max_value || path.part_offset > uint64_t(INT64_MAX) ||
      path.part_length > uint64_t(INT64_MAX) || path.block > kFields[3].max_value || path.channel_count < 0)
    return -1;
  // Written by hand rather than by snprintf, which would cost a disk search listing a
  // thousand recordings about as much as finding them. The fields are bounded: the text
  // stays under 120 bytes.
  char text[160];
  char* p = text;
  const auto put_text = [&p](const char* s, size_t n) {
    std::memcpy(p, s, n);
    p += n;
  };
  put_text(kPrefix, sizeof kPrefix - 1);
  p = PutDecimal(p, path.drive, 4);
  *p++ = '\\';
  p = PutDecimal(p, path.part_offset, 1);
  *p++ = '\\';
  p = PutDecimal(p, path.part_length, 1);
  *p++ = '\\';
  p = PutDecimal(p, path.block, 4);
  // channel_count was checked to be non-negative, so the cast through uint32_t keeps its value.
  for (const uint64_t v : {uint64_t(path.start), uint64_t(path.end), uint64_t(path.duration),
                           uint64_t(uint32_t(path.channel_count)), uint64_t(path.rec_time)}) {
    *p++ = '\\';
    p = PutDecimal(p, v, 1);
  }
  *p++ = '.';
  put_text(kSuffix, sizeof kSuffix - 1);
  const size_t n = size_t(p - text);
  // n must leave room for the terminator, so a size of 0 never succeeds.
  if (n >= size) return -1;
  std::memcpy(buf, text, n);
  buf[n] = '\0';
  return int32_t(n);
}

namespace {
// The times are widened to int64_t so the distance between two uint32_t times cannot wrap.
int64_t Distance(uint32_t a, uint32_t b) { return a > b ? int64_t(a) - int64_t(b) : int64_t(b) - int64_t(a); }
}  // namespace

bool BlockPathMatches(const BlockPath_t& path, uint32_t start, uint32_t end) {
  // Example: for a path with start 1000 and end 1600, a segment 995 to 1610 matches (distances 5
  // and 10), but 995 to 1611 does not.
  return Distance(start, path.start) <= kBlockPathMatchSeconds && Distance(end, path.end) <= kBlockPathMatchSeconds;
}

void BlockPathDevice(const BlockPath_t& path, char (&buf)[kBlockPathDeviceSize]) {
  // Even a ten-digit uint32_t drive keeps this text far below kBlockPathDeviceSize, so snprintf
  // does not truncate it.
  std::snprintf(buf, sizeof buf, "\\\\.\\PhysicalDrive%" PRIu32, path.drive);
}
