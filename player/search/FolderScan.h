// The folder half of a recording search: the files of one folder (not its subfolders)
// that hold recordings, as search items. Plain C++ over POSIX directory calls, so the
// worker, the tests and the benchmark use it without a window.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "player/search/SearchTypes.h"

// The patterns a folder search tries, in order; the first that yields an item wins.
// ".qor" files are skipped by a search for alarm recordings only.
extern const char* const kScanPatterns[4];

// Appends the items of one pattern of `folder` (which ends with '/') to *results and
// answers how many it added:
// - single files (".avi", ".264", ".qor", "qorx" in the last four characters of the name)
//   give an item each, in name order, until the first ".asf" file of the scan;
// - ".asf" files turn the scan into group mode: "<start>_<channel>.asf" puts the file at
//   its channel's slot of the group of that start, a later file of the same start and
//   channel replacing an earlier one; at the end one item per group follows, in ascending
//   order of start, whose `path` is "<folder><start>.asf". Single files met in group mode
//   are ignored.
// Folders, channels outside 0-11, paths longer than 259 bytes and names that are not
// UTF-8 (they would not reopen unchanged) are left out; the last three with a trace.
// Stops early, between names, when *cancel is set.
int ScanFolder(const std::string& folder, const char* pattern, std::vector<SearchFile_t>* results,
               const std::atomic<bool>* cancel = nullptr);

// One pattern of the folder a search looks at: the items it added.
using PatternScan = std::function<int(const char* pattern)>;

// Tries the patterns in order, each through `scan`, until one yields an item; false when
// none did (nothing found). Stops between patterns when *cancel is set.
bool SearchFolder(bool alarm_only, const PatternScan& scan, const std::atomic<bool>* cancel = nullptr);
// The same over `folder` with ScanFolder.
bool SearchFolder(const std::string& folder, bool alarm_only, std::vector<SearchFile_t>* results,
                  const std::atomic<bool>* cancel = nullptr);
