// Times of the conversion window. Date-times are zone-free: a recording's own time as it
// stores it, counted in seconds from 1970-01-01 00:00:00 of the same calendar, so no zone
// or summer-time change shifts them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace convert_times {

// The seconds of a date and time; false for a field out of range.
bool ToSeconds(const SYSTEMTIME& t, int64_t* seconds);
SYSTEMTIME FromSeconds(int64_t seconds);

// "YYYY-MM-DD HH:MM:SS" exactly (digits only, whatever the locale); false for any other
// text and for a date or time that does not exist.
bool ParseDateTime(const std::string& text, int64_t* seconds);

// The date-time of a time of day entered for a recording from file_start to file_end: of
// the recording's dates (its end's, then its start's, which differ when it runs over
// midnight), the one that puts the time inside the recording; neither: the end's date.
// False when the time of day itself is not a time ("25", "61").
bool PlaceTimeOfDay(const std::string& hms, int64_t file_start, int64_t file_end, int64_t* out);

// True when file_start <= start <= end <= file_end (whole seconds).
bool SpanInsideRecording(int64_t start, int64_t end, int64_t file_start, int64_t file_end);

// The bar's percentage for a progress report: (position - start) of span, 0 for an empty
// span, held to 0..100.
int ProgressPercent(int64_t position_ms, int64_t start_ms, int64_t span_ms);

// "%02d" of each number a number-only edit holds (0 for no digits), as "HH:MM:SS".
std::string TimeOfDayText(const std::string& hours, const std::string& minutes, const std::string& seconds);

}  // namespace convert_times
