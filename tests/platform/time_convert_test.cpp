#include "platform/time_convert.h"

#include <gtest/gtest.h>

namespace {

SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

TEST(TimeConvert, RoundTripsAcrossCalendarEdges) {
  struct Case {
    SYSTEMTIME st;
    uint64_t filetime;
    int weekday;
  } cases[] = {
      {Make(1601, 1, 1), 0, 1},
      {Make(1970, 1, 1), plat::kFileTimeUnixEpoch, 4},
      {Make(2000, 2, 29, 12, 0, 0), plat::kFileTimeUnixEpoch + 951825600ULL * 10000000ULL, 2},
      {Make(2024, 2, 29, 23, 59, 59, 999), plat::kFileTimeUnixEpoch + 1709251199ULL * 10000000ULL + 9990000ULL, 4},
      {Make(2038, 1, 19, 3, 14, 8), plat::kFileTimeUnixEpoch + 2147483648ULL * 10000000ULL, 2},
      {Make(2100, 3, 1), plat::kFileTimeUnixEpoch + 4107542400ULL * 10000000ULL, 1},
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
  const SYSTEMTIME bad[] = {Make(2023, 2, 29), Make(1900, 2, 29), Make(2024, 13, 1), Make(2024, 4, 31),
                            Make(1600, 12, 31), Make(2024, 1, 1, 24), Make(2024, 1, 0)};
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
