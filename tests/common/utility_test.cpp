/*
 * Tests the calendar, clock, path and debug-output helpers of common/utility.h against worked
 * values. Calendar cases cross leap days, the signed 32-bit second limit, 2106 and a time before
 * 1970, in both directions and into FILETIME ticks. Tick tests check that the start only moves
 * when the clock reads earlier than it. File tests build nested folders in a scratch directory and
 * measure the executable's folder with buffers that are too short and exactly long enough. The
 * debug test routes output through a capturing sink and removes it again at the end.
 */
#include "common/utility.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/debug_output.h"
#include "tests/support/system_time.h"
#include "tests/support/test_support.h"

namespace {

using qortest::MakeSystemTime;

TEST(Utility, UnixSecondsFromCalendarTimes) {
  struct Case {
    SYSTEMTIME st;
    uint32_t unix_seconds;
  } cases[] = {
      {MakeSystemTime(1970, 1, 1), 0u},
      {MakeSystemTime(1970, 1, 2), 86400u},
      {MakeSystemTime(2000, 2, 29, 12), 951825600u},
      {MakeSystemTime(2024, 2, 29, 23, 59, 59), 1709251199u},
      {MakeSystemTime(2038, 1, 19, 3, 14, 7), 2147483647u},
      {MakeSystemTime(2038, 1, 19, 3, 14, 8), 2147483648u},  // past the signed 32-bit limit
      {MakeSystemTime(2100, 3, 1), 4107542400u},
  };
  for (const Case& c : cases) {
    // The sentinel fills both halves, so comparing out with a 32-bit count proves that the call
    // cleared the high half.
    uint64_t out = 0xDEADBEEFDEADBEEFull;
    EXPECT_EQ(static_cast<uint32_t>(SystemTimeToUnix(c.st, &out)), c.unix_seconds) << c.st.wYear;
    EXPECT_EQ(out, c.unix_seconds);  // high half cleared
  }
  // Back from UNIX seconds, taken whole: past 2038 and 2106, and before 1970.
  struct Back {
    int64_t seconds;
    SYSTEMTIME st;
  } backs[] = {
      {86400, MakeSystemTime(1970, 1, 2)},
      {951825600, MakeSystemTime(2000, 2, 29, 12)},
      {2147483647, MakeSystemTime(2038, 1, 19, 3, 14, 7)},
      {int64_t{1} << 31, MakeSystemTime(2038, 1, 19, 3, 14, 8)},
      {(int64_t{1} << 31) + 1000, MakeSystemTime(2038, 1, 19, 3, 30, 48)},
      {int64_t{1} << 32, MakeSystemTime(2106, 2, 7, 6, 28, 16)},
      {-1, MakeSystemTime(1969, 12, 31, 23, 59, 59)},
  };
  for (const Back& b : backs) {
    SYSTEMTIME st{};
    ASSERT_TRUE(UnixToSystemTime(b.seconds, &st)) << b.seconds;
    EXPECT_EQ(st.wYear, b.st.wYear) << b.seconds;
    EXPECT_EQ(st.wMonth, b.st.wMonth) << b.seconds;
    EXPECT_EQ(st.wDay, b.st.wDay) << b.seconds;
    EXPECT_EQ(st.wHour, b.st.wHour) << b.seconds;
    EXPECT_EQ(st.wMinute, b.st.wMinute) << b.seconds;
    EXPECT_EQ(st.wSecond, b.st.wSecond) << b.seconds;
    // FILETIME counts 100 ns ticks from 1601, so each second adds 10,000,000 ticks on top of the
    // epoch offset; -1 s gives the offset less 10,000,000.
    EXPECT_EQ(UnixToFileTime(b.seconds, nullptr), uint64_t(b.seconds * 10000000 + 116444736000000000LL)) << b.seconds;
  }
}

TEST(Utility, FileTimeEpochOffsetAndSecondDifferences) {
  FILETIME ft;
  EXPECT_EQ(UnixToFileTime(0, &ft), 116444736000000000ull);
  EXPECT_EQ(ft.dwHighDateTime, static_cast<DWORD>(116444736000000000ull >> 32));
  EXPECT_EQ(UnixToFileTime(-1, nullptr), 116444736000000000ull - 10000000ull);
  const SYSTEMTIME epoch = MakeSystemTime(1970, 1, 1);
  // There are 369 years with 89 leap days between 1601 and 1970: 134774 days times 86400 gives
  // 11644473600 seconds.
  EXPECT_EQ(SystemTimeToSeconds(&epoch), 11644473600ull);
  const SYSTEMTIME a = MakeSystemTime(2024, 3, 1), b = MakeSystemTime(2024, 2, 28);
  // 2024 is a leap year, so 28 February to 1 March spans 29 February, which is two days.
  EXPECT_EQ(SystemTimeDiff(&a, &b), 2 * 86400);
  EXPECT_EQ(SystemTimeCompare(&a, &b), 1);
  EXPECT_EQ(SystemTimeCompare(&b, &a), -1);
  EXPECT_EQ(SystemTimeCompare(&a, &a), 0);
  const SYSTEMTIME t = MakeSystemTime(2024, 1, 1, 13, 45, 30);
  EXPECT_DOUBLE_EQ(SecondsOfDay(&t), 13 * 3600 + 45 * 60 + 30);
}

TEST(Utility, MicrosecondAndTickArithmetic) {
  // 3500999 - 1000000 = 2500999 us, which truncates to 2500 ms and to 2 s.
  EXPECT_EQ(UsDiffToMs(1000000, 3500999), 2500u);
  EXPECT_EQ(UsDiffToSec(1000000, 3500999), 2u);
  // 10000 ms less 10 s is 0; 10001 ms leaves 1 ms, which is 1000 us.
  EXPECT_EQ(MsToUsMinus10s(10000), 0u);
  EXPECT_EQ(MsToUsMinus10s(10001), 1000u);
  EXPECT_EQ(Add10000(5), 10005u);

  uint32_t start = 1000;
  // The interval counts as elapsed once now minus start reaches it: 6999 - 1000 = 5999 is short,
  // and 7000 - 1000 = 6000 is enough.
  EXPECT_FALSE(TickElapsedAt(&start, 6999, 6000));
  EXPECT_TRUE(TickElapsedAt(&start, 7000, 6000));
  EXPECT_EQ(start, 1000u);  // not moved when elapsed
  // A tick below the start is not elapsed and becomes the new start, so a clock that went back
  // restarts the wait.
  EXPECT_FALSE(TickElapsedAt(&start, 500, 6000));
  EXPECT_EQ(start, 500u);
}

TEST(Utility, SuffixAndFileName) {
  // With 1 the suffix matches whatever the case; with 0 the upper-case name does not match the
  // lower-case suffix.
  EXPECT_EQ(EndsWith("/rec/CH1.QORX", ".qorx", 1), 1);
  EXPECT_EQ(EndsWith("/rec/CH1.QORX", ".qorx", 0), 0);
  EXPECT_EQ(EndsWith("qor", ".qorx", 1), 0);
  EXPECT_STREQ(FileNameOfPath("/a/b/c.264"), "c.264");
  EXPECT_STREQ(FileNameOfPath("C:\\x\\y.qor"), "y.qor");
  // A path without '/' or '\\' gives null rather than the whole text.
  EXPECT_EQ(FileNameOfPath("plain"), nullptr);
}

TEST(Utility, MakeDirTreeAndExeDir) {
  qortest::ScratchDir dir("mkdir");
  const std::string deep = dir.path() + "/one/two/three";
  EXPECT_EQ(MakeDirTree(deep.c_str()), 0);
  struct stat st;
  EXPECT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_EQ(MakeDirTree(deep.c_str()), 0);
  // A path without any separator is refused with -1.
  EXPECT_EQ(MakeDirTree("no-separator-here"), -1);

  char buf[4096];
  uint32_t len = sizeof buf;
  ASSERT_EQ(GetExeDir(buf, &len), 1);
  const uint32_t folder_len = len;
  ASSERT_GT(folder_len, 0u);
  EXPECT_EQ(buf[folder_len - 1], '/');
  // len goes in as the buffer size and comes out as the folder length without its terminator; a
  // buffer exactly that long fails with 0 and still reports the length needed.
  len = folder_len;  // no room for the terminator
  EXPECT_EQ(GetExeDir(buf, &len), 0);
  EXPECT_EQ(len, folder_len);
  len = folder_len + 1;
  EXPECT_EQ(GetExeDir(buf, &len), 1);
  EXPECT_EQ(len, folder_len);
  char parent[4096];
  uint32_t plen = sizeof parent;
  ASSERT_EQ(GetExeParentDir(parent, &plen), 1);
  // The parent folder must be a prefix of the executable's folder, and shorter than it.
  EXPECT_EQ(std::string(buf).rfind(parent, 0), 0u);
  EXPECT_LT(plen, folder_len);
}

void Capture(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }

TEST(Utility, DebugPrintLevelsAndLength) {
  std::vector<std::string> out;
  plat::SetDebugSink(&Capture, &out);
  // A negative level is dropped before it reaches the sink.
  DebugPrint(-1, "hidden %d", 1);
  EXPECT_TRUE(out.empty());
  DebugPrint(0, "shown %d", 2);
  // A shown print reaches the sink as two calls, the text and then a separate newline.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], "shown 2");
  EXPECT_EQ(out[1], "\n");
  const std::string long_text(3000, 'x');
  DebugPrint(1, "%s", long_text.c_str());
  // Text from a single print is cut at 1023 characters.
  EXPECT_EQ(out[2].size(), 1023u);
  // Removing the sink keeps later output from being written into out after it is gone.
  plat::SetDebugSink(nullptr, nullptr);
}

}  // namespace
