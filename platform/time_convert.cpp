#include "platform/time_convert.h"

#include <ctime>
#include <sys/time.h>

namespace plat {
namespace {

constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerSec = 10000000;
constexpr int64_t kTicksPerDay = 864000000000LL;

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int64_t y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

const int64_t kDays1601To1970 = -DaysFromCivil(1601, 1, 1);  // 134774

void FromTimespec(const struct tm& t, long ms, SYSTEMTIME* out) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  out->wSecond = static_cast<WORD>(t.tm_sec < 60 ? t.tm_sec : 59);
  out->wMilliseconds = static_cast<WORD>(ms);
}

}  // namespace

uint64_t FileTimeToU64(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME U64ToFileTime(uint64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* out) {
  if (!st || !out) return false;
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999) {
    return false;
  }
  const int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970;
  const int64_t ticks = days * kTicksPerDay +
                        (st->wHour * 3600LL + st->wMinute * 60LL + st->wSecond) * kTicksPerSec +
                        st->wMilliseconds * kTicksPerMs;
  *out = U64ToFileTime(static_cast<uint64_t>(ticks));
  return true;
}

bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* out) {
  if (!ft || !out) return false;
  const uint64_t v = FileTimeToU64(*ft);
  if (v >> 63) return false;
  const int64_t ticks = static_cast<int64_t>(v);
  const int64_t days = ticks / kTicksPerDay;
  int64_t rest = ticks % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days - kDays1601To1970, &y, &m, &d);
  if (y > 30827) return false;
  out->wYear = static_cast<WORD>(y);
  out->wMonth = static_cast<WORD>(m);
  out->wDay = static_cast<WORD>(d);
  // 1601-01-01 was a Monday.
  out->wDayOfWeek = static_cast<WORD>((days + 1) % 7);
  out->wHour = static_cast<WORD>(rest / (3600 * kTicksPerSec));
  rest %= 3600 * kTicksPerSec;
  out->wMinute = static_cast<WORD>(rest / (60 * kTicksPerSec));
  rest %= 60 * kTicksPerSec;
  out->wSecond = static_cast<WORD>(rest / kTicksPerSec);
  rest %= kTicksPerSec;
  out->wMilliseconds = static_cast<WORD>(rest / kTicksPerMs);
  return true;
}

void GetSystemTimeNow(SYSTEMTIME* out) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm t;
  time_t secs = tv.tv_sec;
  gmtime_r(&secs, &t);
  FromTimespec(t, tv.tv_usec / 1000, out);
}

void GetLocalTimeNow(SYSTEMTIME* out) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm t;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &t);
  FromTimespec(t, tv.tv_usec / 1000, out);
}

}  // namespace plat
