/*
 * Formats a SYSTEMTIME as fixed-width digit text with zero-padded fields, using the local time now
 * when given null.
 */
#include "player/uikit/DateTimeText.h"

#include <cstdio>

#include "platform/time_convert.h"

namespace uikit {

QString FormatDateTimeText(const SYSTEMTIME* time) {
  SYSTEMTIME now{};
  if (!time) {
    plat::GetLocalTimeNow(&now);
    time = &now;
  }
  // 64 bytes hold the 19 characters with room for oversized field values.
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", time->wYear, time->wMonth, time->wDay,
                time->wHour, time->wMinute, time->wSecond);
  return QString::fromLatin1(text);
}

}  // namespace uikit
