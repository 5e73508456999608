// What the folder scan reads from file names: the date and time a recording's name
// carries, the start number and channel of an ".asf" channel file, the kind a name's
// suffix gives, and the file-search patterns. Plain C++ (no Qt, no engine), so the parsers
// can be fuzzed on their own. Names are UTF-8 bytes; comparisons ignore the case of ASCII
// letters, as a Windows file search does.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

// Days of the month; February has 29 in leap years (divisible by 400, or by 4 and not by
// 100). 0 outside months 1 to 12.
int32_t DaysInMonth(int32_t year, int32_t month);

// The date and time in a file name: the name after the path's last '/' (or, when there is
// none, its last '\\'), its first character skipped, then year (4 digits), month, day (2
// each), one character skipped, hour, minute and second (2 each): "A20230115_083010.avi" is
// 15 January 2023 08:30:10. Writes year to second into *st and leaves its other fields;
// false, with *st untouched, when the path has no separator, the name is too short, a field
// is not all digits or the date or time does not exist.
bool TimeFromFileName(const char* path, SYSTEMTIME* st);

// An ".asf" channel file named "<start>_<channel>.asf": the decimal start number and the
// channel. A part that does not read as a number stays 0 (as does everything after it).
void ReadAsfGroupName(const char* name, uint32_t* start, int32_t* channel);

// What the scan does with a file, by the last four characters of its name.
enum class ScanNameKind {
  kOther,   // ignored
  kSingle,  // ".avi", ".264", ".qor", "qorx": one file holds the recording
  kAsf,     // ".asf": one channel of a group
};
ScanNameKind ScanKindOfName(const char* name);

// A file-search pattern of '*' (any run) and '?' (one byte) over a name.
bool PatternMatches(const char* pattern, const char* name);

// True for well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(const char* text, size_t length);
