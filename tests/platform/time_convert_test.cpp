#include "platform/time_convert.h"

#include <gtest/gtest.h>

#include "tests/support/system_time.h"

namespace {

using qortest::MakeSystemTime;

TEST(TimeConvert, RoundTripsAcrossCalendarEdges) {
  struct Case {
    SYSTEMTIME st;
    uint64_t filetime;
    int weekday;
  } cases[] = {
      {MakeSystemTime(1601, 1, 1), 0, 1},
      {MakeSystemTime(1970, 1, 1), plat::kFileTimeUnixEpoch, 4},
      {MakeSystemTime(2000, 2, 29, 12, 0, 0), plat::kFileTimeUnixEpoch + 951825600ULL * 10000000ULL, 2},
      {MakeSystemTime(2024, 2, 29, 23, 59, 59, 999), plat::kFileTimeUnixEpoch + 1709251199ULL * 10000000ULL + 9990000ULL, 4},
      {MakeSystemTime(2038, 1, 19, 3, 14, 8), plat::kFileTimeUnixEpoch + 2147483648ULL * 10000000ULL, 2},
      {MakeSystemTime(2100, 3, 1), plat::kFileTimeUnixEpoch + 4107542400ULL * 10000000ULL, 1},
  };
  for (const Case& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(plat::SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    EXPECT_EQ(plat::FileTimeToU64(ft), c.filetime) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(plat::FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.st.wYear);
    EXPECT_EQ(back.wMonth, c.st.wMonth);
    EXPECT_EQ(back.wDay, c.st.wDay);
    EXPECT_EQ(back.wHour, c.st.wHour);
    EXPECT_EQ(back.wMinute, c.st.wMinute);
    EXPECT_EQ(back.wSecond, c.st.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    EXPECT_EQ(back.wDayOfWeek, c.weekday) << c.st.wYear;
  }
}

TEST(TimeConvert, RefusesImpossibleDates) {
  const SYSTEMTIME bad[] = {MakeSystemTime(2023, 2, 29), MakeSystemTime(1900, 2, 29), MakeSystemTime(2024, 13, 1), MakeSystemTime(2024, 4, 31),
                            MakeSystemTime(1600, 12, 31), MakeSystemTime(2024, 1, 1, 24), MakeSystemTime(2024, 1, 0)};
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{123, 456};
    EXPECT_FALSE(plat::SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(ft.dwLowDateTime, 123u);
  }
  FILETIME huge = plat::U64ToFileTime(0x8000000000000000ULL);
  SYSTEMTIME out;
  EXPECT_FALSE(plat::FileTimeToSystemTime(&huge, &out));
}

}  // namespace
