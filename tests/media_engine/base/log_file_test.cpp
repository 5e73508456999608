/*
 * Checks the logging singleton with an injected clock: a write just before the end of January and
 * one just after it land in separate month folders, each file named from the prefix and the time.
 * Each line holds the time, three spaces, the text and CRLF, and a write at level -1 adds nothing
 * to either file.
 */
#include "media_engine/base/LogFile.h"

#include <gtest/gtest.h>
#include <string>

#include "tests/support/test_support.h"

namespace {

// The time FakeClock hands out; the test sets it before each write.
SYSTEMTIME g_now;
void FakeClock(SYSTEMTIME* out) { *out = g_now; }

TEST(LogFile, NewFileEachDayInTheMonthsFolder) {
  qortest::ScratchDir dir("logfile");
  CLogFile* log = CLogFile::Instance();
  log->SetBaseDir(dir.path() + "/");
  log->SetPrefix("Vorpex");
  log->SetClock(&FakeClock);
  g_now = SYSTEMTIME{2024, 1, 0, 31, 23, 59, 59, 0};
  log->Write(0, "first %d", 1);
  const std::string first = log->CurrentPath();
  EXPECT_EQ(first, dir.path() + "/Log/2024-01/Vorpex_31_23_59_59.log");
  g_now = SYSTEMTIME{2024, 2, 0, 1, 0, 0, 1, 0};
  log->Write(0, "second");
  EXPECT_EQ(log->CurrentPath(), dir.path() + "/Log/2024-02/Vorpex_01_00_00_01.log");
  log->Write(-1, "below the threshold");
  // The singleton is destroyed before the files are read back, so the checks see what it left on
  // disk.
  CLogFile::Destroy();

  const auto a = qortest::ReadFileBytes(first);
  EXPECT_EQ(std::string(a.begin(), a.end()), "23:59:59   first 1\r\n");
  const auto b = qortest::ReadFileBytes(dir.path() + "/Log/2024-02/Vorpex_01_00_00_01.log");
  EXPECT_EQ(std::string(b.begin(), b.end()), "00:00:01   second\r\n");
}

}  // namespace
