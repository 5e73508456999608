// Calendar conversions between SYSTEMTIME and FILETIME (UTC, proleptic Gregorian), and the
// current time. Pure arithmetic: no dependency on the process's time zone except GetLocal.
#pragma once
#include <cstdint>
#include "platform/win_types.h"

namespace plat {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

uint64_t FileTimeToU64(const FILETIME& ft);
FILETIME U64ToFileTime(uint64_t v);

// False (and *out untouched) for fields out of range: month 1-12, day within the month,
// hour < 24, minute < 60, second < 60, milliseconds < 1000, year 1601-30827.
bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* out);
// False for values past year 30827 (the top bit of the 64-bit value set).
bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* out);

// Current time, UTC and in the process's local time zone.
void GetSystemTimeNow(SYSTEMTIME* out);
void GetLocalTimeNow(SYSTEMTIME* out);

}  // namespace plat
