/*
 * Parses recording file names in place, without allocating. It reads fixed-offset digit fields for
 * a name's date and time, and the decimal start and channel of an ".asf" group name. It also
 * decides the kind from the last four characters, matches '*'/'?' patterns and checks UTF-8. ASCII
 * case folding comes from one local helper.
 */
#include "player/search/FileNameParse.h"

#include <cstring>

#include "common/utility.h"

namespace {

// Folds only 'A' to 'Z'. Bytes of multi-byte UTF-8 sequences pass unchanged, so matching ignores
// case for ASCII letters only.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `count` decimal digits at p; false when any is not a digit.
bool ReadDigits(const char* p, int count, int32_t* out) {
  int32_t v = 0;
  for (int i = 0; i < count; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    v = v * 10 + (p[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

int32_t DaysInMonth(int32_t year, int32_t month) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && ((year % 400 == 0) || (year % 4 == 0 && year % 100 != 0))) return 29;
  return kDays[month - 1];
}

bool TimeFromFileName(const char* path, SYSTEMTIME* st) {
  if (!path || !st) return false;
  const char* name = FileNameOfPath(path);
  if (!name) return false;
  // 1 skipped + 8 date + 1 skipped + 6 time; strnlen stops at the name's end.
  constexpr size_t kNeeded = 16;
  if (strnlen(name, kNeeded) < kNeeded) return false;
  int32_t year, month, day, hour, minute, second;
  // "A20230115_083010" has the year at offsets 1-4, month 5-6, day 7-8, hour 10-11, minute 12-13
  // and second 14-15. Bytes 0 and 9 are never looked at.
  if (!ReadDigits(name + 1, 4, &year) || !ReadDigits(name + 5, 2, &month) || !ReadDigits(name + 7, 2, &day) ||
      !ReadDigits(name + 10, 2, &hour) || !ReadDigits(name + 12, 2, &minute) || !ReadDigits(name + 14, 2, &second))
    return false;
  // The month range is checked through DaysInMonth, which answers 0 outside 1-12, so any day
  // fails. Fields cannot be negative because ReadDigits accepts only digits.
  if (year < 1 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59) return false;
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month);
  st->wDay = static_cast<WORD>(day);
  st->wHour = static_cast<WORD>(hour);
  st->wMinute = static_cast<WORD>(minute);
  st->wSecond = static_cast<WORD>(second);
  return true;
}

void ReadAsfGroupName(const char* name, uint32_t* start, int32_t* channel) {
  *start = 0;
  *channel = 0;
  if (!name) return;
  const char* p = name;
  if (*p < '0' || *p > '9') return;
  uint64_t s = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    s = s * 10 + static_cast<uint64_t>(*p - '0');
    if (s > UINT32_MAX) s = UINT32_MAX;  // saturates rather than wrapping into another group
  }
  *start = static_cast<uint32_t>(s);
  // The separator is consumed even when it is wrong: "12x3.asf" gives start 12 and channel 0.
  if (*p++ != '_') return;
  bool negative = false;
  // The sign is optional: "5_-2.asf" gives channel -2, which the folder scan then leaves out as
  // out of range.
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return;
  int64_t c = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    c = c * 10 + (*p - '0');
    if (c > INT32_MAX) c = INT32_MAX;
  }
  *channel = static_cast<int32_t>(negative ? -c : c);
}

ScanNameKind ScanKindOfName(const char* name) {
  if (!name) return ScanNameKind::kOther;
  const size_t len = std::strlen(name);
  if (len < 4) return ScanNameKind::kOther;
  char tail[5];
  // Only the last four bytes are compared, so "x.qorx" matches through "qorx" and "CLIP.AVI"
  // matches through case folding.
  for (int i = 0; i < 4; ++i) tail[i] = Lower(name[len - 4 + i]);
  tail[4] = '\0';
  if (std::strcmp(tail, ".asf") == 0) return ScanNameKind::kAsf;
  if (std::strcmp(tail, ".avi") == 0 || std::strcmp(tail, ".264") == 0 || std::strcmp(tail, ".qor") == 0 ||
      std::strcmp(tail, "qorx") == 0)
    return ScanNameKind::kSingle;
  return ScanNameKind::kOther;
}

bool PatternMatches(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  // Greedy match with one back-tracking point: linear in practice, never recursive.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (star) {
      // Example: "*.avi" over "a.b.avi". Each mismatch lets the star take one more byte ("a", then
      // "a.", then "a.b") until ".avi" matches the rest.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool IsValidUtf8(const char* text, size_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < length) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    // Lead bytes C0 and C1 could only start overlong forms, and F5 to FF only values past
    // U+10FFFF, so they fail here.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (length - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}
