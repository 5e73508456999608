// Small helpers shared by the media engine and the player: folders, the program's folder,
// time conversions, tick intervals, suffix tests and the debug trace. Texts are UTF-8.
#pragma once
#include <cstdint>
#include "platform/win_types.h"

// Creates the folder and every missing parent. 0, or -1 when the path has no separator.
int32_t MakeDirTree(const char* path);
// The program's folder with a trailing '/'. 1 with *len set to the folder's length, or 0
// (nothing changed) when *len is not greater than that length.
int32_t GetExeDir(char* buf, uint32_t* len);
// The parent of the program's folder with a trailing '/', same protocol.
int32_t GetExeParentDir(char* buf, uint32_t* len);

uint32_t UsDiffToMs(uint64_t earlier, uint64_t later);
uint32_t UsDiffToSec(uint64_t earlier, uint64_t later);
// True when at least `interval` ms passed since *start; a start in the future (or a wrapped
// tick) moves *start to now and gives false.
bool TickElapsed(uint32_t* start, uint32_t interval);
bool TickElapsedAt(uint32_t* start, uint32_t now, uint32_t interval);
uint64_t Add10000(uint64_t value);

uint64_t SystemTimeToSeconds(const SYSTEMTIME* st);
int64_t SystemTimeDiff(const SYSTEMTIME* a, const SYSTEMTIME* b);
int32_t SystemTimeCompare(const SYSTEMTIME* a, const SYSTEMTIME* b);
int32_t SystemTimeToUnix(SYSTEMTIME st, uint64_t* out);
// UNIX seconds (all 64 bits; negative before 1970) to a FILETIME and to a UTC SYSTEMTIME.
// Stored 32-bit times are unsigned: callers widen them without sign, valid to 2106.
uint64_t UnixToFileTime(int64_t seconds, FILETIME* out);
BOOL UnixToSystemTime(int64_t seconds, SYSTEMTIME* out);
uint64_t MsToUsMinus10s(uint64_t value);

// printf-style trace of at most 1023 characters, then a separate "\n"; nothing for level < 0.
void DebugPrint(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

int32_t EndsWith(const char* text, const char* suffix, int32_t ignore_case);
// The part after the last '/' or, when there is none, after the last '\\'; null when neither.
const char* FileNameOfPath(const char* path);
double SecondsOfDay(const SYSTEMTIME* st);
