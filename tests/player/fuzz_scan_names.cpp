// The folder scan's file-name parsers over arbitrary bytes: the date and time of a name,
// the start and channel of an ".asf" channel file, the kind of a suffix, the search
// patterns and the UTF-8 check. Input: "<pattern>\n<path>" (no newline: the whole input is
// the path and also the pattern). Every time that reads must be a real date.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/utility.h"
#include "player/search/FileNameParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string pattern = newline == std::string::npos ? input : input.substr(0, newline);
  const std::string path = newline == std::string::npos ? input : input.substr(newline + 1);

  SYSTEMTIME st{};
  st.wDayOfWeek = 7;
  st.wMilliseconds = 999;
  if (TimeFromFileName(path.c_str(), &st)) {
    if (st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > DaysInMonth(st.wYear, st.wMonth) ||
        st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 || st.wDayOfWeek != 7 || st.wMilliseconds != 999)
      std::abort();
  } else if (st.wYear != 0 || st.wMonth != 0 || st.wDay != 0) {
    std::abort();  // a name without a time leaves the time alone
  }
  const char* name = FileNameOfPath(path.c_str());
  uint32_t start = 1;
  int32_t channel = 1;
  ReadAsfGroupName(name ? name : path.c_str(), &start, &channel);
  ScanKindOfName(path.c_str());
  PatternMatches(pattern.c_str(), path.c_str());
  if (!PatternMatches("*", path.c_str())) std::abort();
  IsValidUtf8(input.data(), input.size());
  for (int month = -1; month <= 13; ++month) DaysInMonth(static_cast<int32_t>(size), month);
  return 0;
}
