/*
 * Converts between zone-free date-times and whole seconds since 1970 by way of the platform's
 * FILETIME tick count. On top of that it builds the conversion window's time rules: parsing a
 * fixed-format date-time, placing an entered time of day on one of a recording's dates, checking a
 * span, and turning an engine position into a bar percentage.
 */
#include "player/converter/ConvertTimes.h"

#include <algorithm>
#include <cstdio>

#include "platform/time_convert.h"

namespace convert_times {
namespace {

// FILETIME ticks are 100 nanoseconds each, so a second is ten million of them.
constexpr int64_t kTicksPerSecond = 10000000;

// The digits of text[at, at + n) as a number; false when any is not a digit.
bool Digits(const std::string& text, size_t at, size_t n, int* out) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *out = v;
  return true;
}

// The leading decimal number of an edit's text, 0 for no digits; large values are held.
int LeadingNumber(const std::string& text) {
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Held at 99999 so long digit runs cannot overflow: "123456" gives 99999, "7a" gives 7 and ""
    // gives 0.
    v = std::min(v * 10 + (c - '0'), 99999);
  }
  return v;
}

}  // namespace

bool ToSeconds(const SYSTEMTIME& t, int64_t* seconds) {
  FILETIME ft{};
  if (!plat::SystemTimeToFileTime(&t, &ft)) return false;
  // For ticks of -1 the floor gives second -1, and -10000001 gives -2, where plain division would
  // give 0 and -1.
  const int64_t ticks = static_cast<int64_t>(plat::FileTimeToU64(ft)) - static_cast<int64_t>(plat::kFileTimeUnixEpoch);
  // Floor division: times before 1970 stay on their own second.
  *seconds = ticks >= 0 ? ticks / kTicksPerSecond : -((-ticks + kTicksPerSecond - 1) / kTicksPerSecond);
  return true;
}

SYSTEMTIME FromSeconds(int64_t seconds) {
  const int64_t ticks = seconds * kTicksPerSecond + static_cast<int64_t>(plat::kFileTimeUnixEpoch);
  const FILETIME ft = plat::U64ToFileTime(static_cast<uint64_t>(ticks));
  SYSTEMTIME t{};
  plat::FileTimeToSystemTime(&ft, &t);
  return t;
}

bool ParseDateTime(const std::string& text, int64_t* seconds) {
  // YYYY-MM-DD HH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return false;
  }
  int year, month, day, hour, minute, second;
  if (!Digits(text, 0, 4, &year) || !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day) ||
      !Digits(text, 11, 2, &hour) || !Digits(text, 14, 2, &minute) || !Digits(text, 17, 2, &second)) {
    return false;
  }
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  return ToSeconds(t, seconds);
}

// Example: a recording runs from 23:30 on one day to 00:30 the next. "23:45:00" misses on the
// end's date, hits on the start's date and returns that. "12:00:00" hits neither date and falls
// back to the end's date, the first one tried.
bool PlaceTimeOfDay(const std::string& hms, int64_t file_start, int64_t file_end, int64_t* out) {
  const int64_t dates[2] = {file_end, file_start};
  bool parsed = false;
  int64_t first = 0;
  for (int i = 0; i < 2; ++i) {
    const SYSTEMTIME d = FromSeconds(dates[i]);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %s", d.wYear, d.wMonth, d.wDay, hms.c_str());
    int64_t t = 0;
    // A text that is not a time fails on the first date already, so the second date is never
    // tried.
    if (!ParseDateTime(text, &t)) return false;
    if (!parsed) {
      parsed = true;
      first = t;
    }
    if (t >= file_start && t <= file_end) {
      *out = t;
      return true;
    }
  }
  *out = first;
  return true;
}

bool SpanInsideRecording(int64_t start, int64_t end, int64_t file_start, int64_t file_end) {
  return start - end <= 0 && file_start - start <= 0 && end - file_end <= 0;
}

int ProgressPercent(int64_t position_ms, int64_t start_ms, int64_t span_ms) {
  if (span_ms <= 0) return 0;
  const double percent = static_cast<double>(position_ms - start_ms) / static_cast<double>(span_ms) * 100.0;
  // Positions before start give 0. A position of 45000 with start 30000 and span 60000 gives 25.
  if (!(percent > 0)) return 0;
  return percent >= 100.0 ? 100 : static_cast<int>(percent);
}

std::string TimeOfDayText(const std::string& hours, const std::string& minutes, const std::string& seconds) {
  char text[32];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d", LeadingNumber(hours), LeadingNumber(minutes),
                LeadingNumber(seconds));
  return text;
}

}  // namespace convert_times
