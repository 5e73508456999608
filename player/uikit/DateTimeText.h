// The date-and-time text the conversion, download and settings windows show:
// "YYYY-MM-DD HH:MM:SS", digits only, whatever the locale.
#pragma once
#include <QString>

#include "platform/win_types.h"

namespace uikit {

// The text of `time` as it stands (no zone conversion), or of the local time now when
// `time` is null.
QString FormatDateTimeText(const SYSTEMTIME* time);

}  // namespace uikit
