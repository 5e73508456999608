// What the folder scan reads from file names.
#include <gtest/gtest.h>

#include <string>

#include "player/search/FileNameParse.h"

namespace {

// Leap years follow the Gregorian rule. 2000 is divisible by 400 and gets 29 February; 1900 is a
// century not divisible by 400 and gets 28. A month outside 1 to 12 gives 0 rather than failing.
TEST(ScanNamesTest, DaysInMonth) {
  struct Case {
    int year, month, days;
  } cases[] = {
      {2024, 2, 29}, {2023, 2, 28}, {2000, 2, 29}, {1900, 2, 28}, {2024, 1, 31}, {2024, 4, 30},
      {2024, 12, 31}, {2024, 0, 0}, {2024, 13, 0}, {2024, -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

// The time is read after the last '/' or '\\'. One leading character is skipped, then come eight
// date digits, one separator of any kind and six time digits. For "/f/A20230115_083010.avi" that
// gives 2023, 01, 15 and then 08:30:10. Every field is checked against the calendar before
// anything is written.
TEST(ScanNamesTest, TimeFromFileName) {
  struct Case {
    const char* path;
    bool ok;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  } cases[] = {
      {"/media/A20230115_083010.avi", true, 2023, 1, 15, 8, 30, 10},
      {"C:\\rec\\R20240229_235930.qor", true, 2024, 2, 29, 23, 59, 30},  // backslash, leap day
      {"/a\\b/X20240601-000000rest.qorx", true, 2024, 6, 1, 0, 0, 0},    // last '/' wins; any separator char
      {"A20230115_083010.avi", false},                                   // no separator: no time
      {"/f/A20230115_08301", false},                                     // short: reads only within the name
      {"/f/A2023011", false},
      {"/f/", false},
      {"/f/A2023O115_083010.avi", false},   // a letter O for a zero
      {"/f/A20230229_120000.avi", false},   // no 29 February in 2023
      {"/f/A20231301_120000.avi", false},   // month 13
      {"/f/A20230100_120000.avi", false},   // day 0
      {"/f/A20230115_240000.avi", false},   // hour 24
      {"/f/A20230115_086000.avi", false},   // minute 60
      {"/f/A20230115_083060.avi", false},   // second 60
      {"/f/A00000115_083010.avi", false},   // year 0
      {"/f/A2023-1-5_083010.avi", false},   // a sign where digits belong
      {"/f/1600000000_0.asf", false},       // an ".asf" channel file carries no date
  };
  for (const Case& c : cases) {
    SYSTEMTIME st{};
    // Sentinels in these fields show which ones the parser writes: on success only the six date
    // and time fields change, on failure none.
    st.wDayOfWeek = 3;
    st.wMilliseconds = 123;
    st.wYear = 1999;
    EXPECT_EQ(TimeFromFileName(c.path, &st), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(st.wYear, c.y) << c.path;
      EXPECT_EQ(st.wMonth, c.mo) << c.path;
      EXPECT_EQ(st.wDay, c.d) << c.path;
      EXPECT_EQ(st.wHour, c.h) << c.path;
      EXPECT_EQ(st.wMinute, c.mi) << c.path;
      EXPECT_EQ(st.wSecond, c.s) << c.path;
    } else {
      EXPECT_EQ(st.wYear, 1999) << c.path;  // untouched
    }
    // The other fields keep their values.
    EXPECT_EQ(st.wDayOfWeek, 3);
    EXPECT_EQ(st.wMilliseconds, 123);
  }
}

// A name is read as "<start>_<channel>". Each number saturates at its type's maximum (99999999999
// gives 4294967295 and 2147483647), the channel may be negative, and a missing or non-numeric part
// reads as 0.
TEST(ScanNamesTest, AsfGroupNames) {
  struct Case {
    const char* name;
    uint32_t start;
    int32_t channel;
  } cases[] = {
      {"1600000000_0.asf", 1600000000u, 0}, {"1600000000_11.asf", 1600000000u, 11},
      {"1600000060_3.ASF", 1600000060u, 3}, {"clip.asf", 0, 0},
      {"other.asf", 0, 0},                   {"1600000000.asf", 1600000000u, 0},
      {"1600000000_x.asf", 1600000000u, 0},  {"7_-1.asf", 7u, -1},
      {"7_12.asf", 7u, 12},                  {"99999999999_2.asf", 4294967295u, 2},
      {"5_99999999999.asf", 5u, 2147483647}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    // Both outputs start at 9, so the cases prove they are always overwritten, even with 0 when
    // the name has no digits.
    uint32_t start = 9;
    int32_t channel = 9;
    ReadAsfGroupName(c.name, &start, &channel);
    EXPECT_EQ(start, c.start) << c.name;
    EXPECT_EQ(channel, c.channel) << c.name;
  }
}

// Only the last four characters count, compared without case: "xqorx" ends in "qorx" and is a
// single file, while "qor" is too short to match any kind.
TEST(ScanNamesTest, SuffixKindsIgnoreCase) {
  struct Case {
    const char* name;
    ScanNameKind kind;
  } cases[] = {
      {"a.264", ScanNameKind::kSingle}, {"a.QOR", ScanNameKind::kSingle}, {"a.qorx", ScanNameKind::kSingle},
      {"a.QorX", ScanNameKind::kSingle}, {"a.Avi", ScanNameKind::kSingle}, {"a.asf", ScanNameKind::kAsf},
      {"a.ASF", ScanNameKind::kAsf},    {"a.264.bak", ScanNameKind::kOther}, {"a.mp4", ScanNameKind::kOther},
      {"qor", ScanNameKind::kOther},    {"xqorx", ScanNameKind::kSingle},  // the last four characters decide
  };
  for (const Case& c : cases) EXPECT_EQ(ScanKindOfName(c.name), c.kind) << c.name;
}

// '*' matches any run, '?' matches exactly one character, and letters match in either case.
TEST(ScanNamesTest, PatternsMatchWithoutCase) {
  EXPECT_TRUE(PatternMatches("*.264*", "R1.264"));
  EXPECT_TRUE(PatternMatches("*.264*", "R1.264.bak"));
  EXPECT_TRUE(PatternMatches("*.qor*", "R1.QORX"));
  EXPECT_TRUE(PatternMatches("*.asf*", "1600000000_0.Asf"));
  EXPECT_TRUE(PatternMatches("a?c", "abc"));
  EXPECT_TRUE(PatternMatches("*", ""));
  EXPECT_FALSE(PatternMatches("*.qor*", "R1.qo"));
  EXPECT_FALSE(PatternMatches("*.avi*", "R1.264"));
  EXPECT_FALSE(PatternMatches("a?c", "ac"));
  // Many stars over a long name stay fast (no back-tracking blow-up).
  EXPECT_FALSE(PatternMatches("*a*a*a*a*a*a*a*b", std::string(5000, 'a').c_str()));
}

// Lengths are passed explicitly, so the checks see exactly these bytes and no terminator.
TEST(ScanNamesTest, Utf8) {
  EXPECT_TRUE(IsValidUtf8("plain", 5));
  EXPECT_TRUE(IsValidUtf8("\xE6\x92\xAD", 3));
  EXPECT_TRUE(IsValidUtf8("\xF0\x9F\x98\x80", 4));
  EXPECT_FALSE(IsValidUtf8("\xFF", 1));
  EXPECT_FALSE(IsValidUtf8("\xE6\x92", 2));          // cut short
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF", 2));          // overlong '/'
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80", 3));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80", 4));  // past U+10FFFF
}

}  // namespace
