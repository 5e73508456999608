// Calendar times for test tables.
#pragma once
#include "platform/win_types.h"

namespace qortest {

// Each value is cast to WORD without a range check. Omitted time fields are zero, and wDayOfWeek
// stays zero from the value initialization.
inline SYSTEMTIME MakeSystemTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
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

}  // namespace qortest
