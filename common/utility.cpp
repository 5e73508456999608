/*
 * Small helpers covering folder creation, the program's folder and its parent (taken once from
 * /proc/self/exe), microsecond and tick intervals, SYSTEMTIME/FILETIME/UNIX-second conversions
 * through the platform layer, a debug trace and path text tests. The only shared state is the two
 * cached folder strings. They are filled under std::call_once before GetExeDir or GetExeParentDir
 * copies them out.
 */
#include "common/utility.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/debug_output.h"
#include "platform/tick.h"
#include "platform/time_convert.h"

namespace {

bool PathExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

// The program's folder and its parent, filled once on first use: the engine's log may ask
// from its own threads while the player asks at start-up.
char g_exe_dir[PATH_MAX + 2];
char g_exe_parent_dir[PATH_MAX + 2];
// The once-flag makes FillExeDirs run a single time even when threads ask at the same moment; if
// readlink fails, both strings stay empty.
std::once_flag g_exe_dirs_once;

void FillExeDirs() {
  char path[PATH_MAX + 1] = {0};
  // readlink does not terminate its text, hence the explicit '\0' at n; reading at most PATH_MAX
  // keeps that index inside path.
  const ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
  if (n <= 0) return;
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return;
  // Example: /opt/app/bin/player gives /opt/app/bin/ here, and once the trailing '/' is cut,
  // /opt/app/ as the parent.
  slash[1] = '\0';
  std::strcpy(g_exe_dir, path);
  // Parent: drop the trailing '/' and the last component.
  slash[0] = '\0';
  char* parent = std::strrchr(path, '/');
  if (parent) {
    parent[1] = '\0';
    std::strcpy(g_exe_parent_dir, path);
  } else {
    std::strcpy(g_exe_parent_dir, g_exe_dir);
  }
}

int32_t CopyCached(const char* cached, char* buf, uint32_t* len) {
  if (!buf || !len) return 0;
  const size_t n = std::strlen(cached);
  // The buffer must hold the text plus its terminator, so *len has to be greater than the text's
  // length.
  if (*len <= n) return 0;
  std::memcpy(buf, cached, n + 1);
  *len = static_cast<uint32_t>(n);
  return 1;
}

}  // namespace

int32_t MakeDirTree(const char* path) {
  if (!path) return -1;
  // An existing path, whether file or folder, ends the recursion.
  if (PathExists(path)) return 0;
  const char* slash = std::strrchr(path, '/');
  if (!slash) return -1;
  const size_t n = static_cast<size_t>(slash - path);
  // The parent is created first by recursion; a path whose only '/' is the leading one gives n =
  // 0, and the recursion stops there.
  if (n > 0 && n < PATH_MAX) {
    char parent[PATH_MAX + 1] = {0};
    std::memcpy(parent, path, n);
    MakeDirTree(parent);
  }
  mkdir(path, 0777);
  return 0;
}

int32_t GetExeDir(char* buf, uint32_t* len) {
  std::call_once(g_exe_dirs_once, FillExeDirs);
  return CopyCached(g_exe_dir, buf, len);
}

int32_t GetExeParentDir(char* buf, uint32_t* len) {
  std::call_once(g_exe_dirs_once, FillExeDirs);
  return CopyCached(g_exe_parent_dir, buf, len);
}

uint32_t UsDiffToMs(uint64_t earlier, uint64_t later) { return static_cast<uint32_t>((later - earlier) / 1000u); }

uint32_t UsDiffToSec(uint64_t earlier, uint64_t later) { return static_cast<uint32_t>((later - earlier) / 1000000u); }

bool TickElapsedAt(uint32_t* start, uint32_t now, uint32_t interval) {
  if (!start) return false;
  // A start later than now is treated as a wrapped or reset tick. Restarting the interval here
  // avoids the huge unsigned difference that now - *start would otherwise give.
  if (now < *start) {
    *start = now;
    return false;
  }
  // Example: start 1000 with interval 500 gives true at now 1500 and false at now 1499.
  return now - *start >= interval;
}

bool TickElapsed(uint32_t* start, uint32_t interval) { return TickElapsedAt(start, plat::TickCount(), interval); }

uint64_t Add10000(uint64_t value) { return value + 10000u; }

uint64_t SystemTimeToSeconds(const SYSTEMTIME* st) {
  FILETIME ft = {0, 0};
  plat::SystemTimeToFileTime(st, &ft);
  // FILETIME counts 100-nanosecond units, so dividing by 10,000,000 gives whole seconds since the
  // FILETIME epoch.
  return plat::FileTimeToU64(ft) / 10000000u;
}

int64_t SystemTimeDiff(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  return static_cast<int64_t>(SystemTimeToSeconds(a)) - static_cast<int64_t>(SystemTimeToSeconds(b));
}

int32_t SystemTimeCompare(const SYSTEMTIME* a, const SYSTEMTIME* b) {
  const uint64_t sa = SystemTimeToSeconds(a);
  const uint64_t sb = SystemTimeToSeconds(b);
  return sa == sb ? 0 : (sa < sb ? -1 : 1);
}

int32_t SystemTimeToUnix(SYSTEMTIME st, uint64_t* out) {
  FILETIME ft = {0, 0};
  plat::SystemTimeToFileTime(&st, &ft);
  const int64_t secs =
      (static_cast<int64_t>(plat::FileTimeToU64(ft)) - static_cast<int64_t>(plat::kFileTimeUnixEpoch)) / 10000000;
  // Only the low 32 bits of the seconds are kept, both in the return value and through out.
  const uint32_t low = static_cast<uint32_t>(secs);
  if (out) *out = low;
  return static_cast<int32_t>(low);
}

uint64_t UnixToFileTime(int64_t seconds, FILETIME* out) {
  // The whole 64-bit value counts (recordings are dated past 2038); times before 1970 are
  // negative. Computed modulo 2^64, so no value overflows.
  const uint64_t v = static_cast<uint64_t>(seconds) * 10000000u + plat::kFileTimeUnixEpoch;
  if (out) *out = plat::U64ToFileTime(v);
  return v;
}

BOOL UnixToSystemTime(int64_t seconds, SYSTEMTIME* out) {
  FILETIME ft;
  UnixToFileTime(seconds, &ft);
  return plat::FileTimeToSystemTime(&ft, out) ? TRUE : FALSE;
}

uint64_t MsToUsMinus10s(uint64_t value) {
  const uint64_t us = value * 1000u;
  // Example: 12,000 ms becomes 12,000,000 us minus 10,000,000, which is 2,000,000; any value of
  // 10,000 ms or less gives 0.
  return us > 10000000u ? us - 10000000u : 0;
}

void DebugPrint(int32_t level, const char* format, ...) {
  if (level < 0 || !format) return;
  char buf[1024] = {0};
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  plat::DebugOutput(buf);
  plat::DebugOutput("\n");
}

int32_t EndsWith(const char* text, const char* suffix, int32_t ignore_case) {
  if (!text || !suffix) return 0;
  const size_t tn = std::strlen(text), sn = std::strlen(suffix);
  if (sn > tn) return 0;
  const char* tail = text + (tn - sn);
  // Only the last sn characters are compared, so an empty suffix matches every text.
  return (ignore_case ? strcasecmp(tail, suffix) : std::strcmp(tail, suffix)) == 0 ? 1 : 0;
}

const char* FileNameOfPath(const char* path) {
  if (!path) return nullptr;
  const char* p = std::strrchr(path, '/');
  // The backslash is looked for only when the path has no '/' at all, so a mixed path splits at
  // its last '/'.
  if (!p) p = std::strrchr(path, '\\');
  return p ? p + 1 : nullptr;
}

double SecondsOfDay(const SYSTEMTIME* st) {
  if (!st) return 0.0;
  // Date fields are ignored. For example, 13:45:30 gives 46,800 + 2,700 + 30 = 49,530.
  return st->wHour * 3600.0 + st->wMinute * 60.0 + st->wSecond;
}
