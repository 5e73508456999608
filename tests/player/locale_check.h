// The text tests run once more under a locale whose decimal point is a comma: the test
// command sets LC_ALL=de_DE.UTF-8 and QOR_EXPECT_COMMA_LOCALE=1, and the test program takes
// the environment's locale. When that locale is missing the run fails instead of proving
// nothing.
#pragma once
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace localetest {

// Empty when all is well, else what is wrong.
inline const char* CommaLocaleProblem() {
  if (!std::getenv("QOR_EXPECT_COMMA_LOCALE")) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 1.5);
  if (std::strcmp(text, "1,5") != 0) return "the comma locale is not in force (is de_DE.UTF-8 generated?)";
  return "";
}

// Takes the environment's locale, as a program does at start; aborts the run when a comma
// locale was asked for and is not there.
inline void UseEnvironmentLocale() {
  std::setlocale(LC_ALL, "");
  const char* problem = CommaLocaleProblem();
  if (problem[0]) {
    std::fprintf(stderr, "FATAL: %s\n", problem);
    std::exit(1);
  }
}

}  // namespace localetest
