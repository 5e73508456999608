/*
 * Checks that numtext writes and reads numbers with a point as the decimal separator even while
 * the process locale uses a comma. Both tests switch every category to a comma locale and first
 * prove it is in force. Fixed is compared with fixed expected texts and with printf output whose
 * commas are turned into points, so it must round the way printf does. ParseDecimal is run against
 * a table of accepted and refused texts.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// Switches every category to a locale whose decimal separator is a comma, for one test.
class CommaLocale {
 public:
  // The name returned by a query is copied at once, because a later setlocale call may overwrite
  // that string; the destructor restores it.
  CommaLocale() {
    const char* old = std::setlocale(LC_ALL, nullptr);
    saved_ = old ? old : "C";
    ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

struct FixedCase {
  double value;
  int decimals;
  const char* text;
};

TEST(NumberText, FixedWritesAPointWhateverTheLocale) {
  CommaLocale comma;
  // The test command generates this locale; without it the test proves nothing.
  ASSERT_TRUE(comma.ok()) << "de_DE.UTF-8 is not installed";
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.2f", 22.5);
  ASSERT_STREQ(printed, "22,50") << "the locale is not in force";

  const FixedCase cases[] = {
      {22.5533388, 7, "22.5533388"}, {113.9342805, 7, "113.9342805"}, {-0.125, 2, "-0.12"},
      {0.375, 2, "0.38"},             {270.0, 0, "270"},               {1e6, 1, "1000000.0"},
      {-3.0, 3, "-3.000"},            {0.0, 2, "0.00"},                {2.5, 0, "2"},
      {1.0, -4, "1"},                 {1.0 / 3, 40, "0.33333333333333331"},
  };
  for (const FixedCase& c : cases) {
    // The printf reference clamps decimals to 0..17, the range Fixed is expected to keep: -4
    // prints with no decimals as "1", and 40 prints with 17 decimals as "0.33333333333333331".
    std::snprintf(printed, sizeof printed, "%.*f", c.decimals < 0 ? 0 : (c.decimals > 17 ? 17 : c.decimals), c.value);
    std::string expected = printed;
    for (char& ch : expected)
      if (ch == ',') ch = '.';
    EXPECT_EQ(numtext::Fixed(c.value, c.decimals), c.text) << c.value;
    EXPECT_EQ(numtext::Fixed(c.value, c.decimals), expected) << "rounds unlike printf: " << c.value;
  }
  EXPECT_EQ(numtext::Fixed(std::nan(""), 2), "nan");
  EXPECT_EQ(numtext::Fixed(-std::numeric_limits<double>::infinity(), 2), "-inf");
  // 1e300 prints as 301 integer digits, a point and two decimals, which makes 304 characters.
  EXPECT_EQ(numtext::Fixed(1e300, 2).size(), 301u + 3u);
  EXPECT_EQ(numtext::Integer(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(NumberText, ParseDecimalTakesOnlyPointNumbers) {
  CommaLocale comma;
  ASSERT_TRUE(comma.ok()) << "de_DE.UTF-8 is not installed";
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"22.5", true, 22.5}, {"-0.25", true, -0.25}, {"+3", true, 3.0},  {"7.", true, 7.0},
      {".5", true, 0.5},    {"22,5", false, 0},     {"", false, 0},     {"-", false, 0},
      {".", false, 0},      {" 1", false, 0},       {"1 ", false, 0},   {"1e3", false, 0},
      {"1.2.3", false, 0},  {"0x10", false, 0},     {"nan", false, 0},  {"+-1", false, 0},
  };
  for (const Case& c : cases) {
    // The sentinel 42 shows that a refused text leaves out untouched, while an accepted text
    // overwrites it.
    double out = 42;
    EXPECT_EQ(numtext::ParseDecimal(c.text, &out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? c.value : 42) << c.text;
  }
  EXPECT_FALSE(numtext::ParseDecimal("1", nullptr));
}

}  // namespace
