/*
 * Scans one folder with opendir/readdir for names that match a search pattern and turns recording
 * files into SearchFile_t items. ScanFolder takes single files directly and buckets ".asf" channel
 * files by start number in a map, then emits one item per group. SearchFolder runs the fixed
 * pattern list through it until a pattern adds an item or cancel is set.
 */
#include "player/search/FolderScan.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

#include "common/utility.h"
#include "player/search/FileNameParse.h"

// The order matters: SearchFolder stops at the first pattern that adds an item, so ".264" files
// win over ".asf" groups in the same folder.
const char* const kScanPatterns[4] = {"*.264*", "*.asf*", "*.qor*", "*.avi*"};

namespace {

// Room for the path text in a kPathChars buffer, one byte being kept for the terminator.
constexpr size_t kMaxPathBytes = kPathChars - 1;

// A relaxed load is enough: the flag only asks the loops to stop and guards no other data.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// The folder's entries that are not folders, sorted by name so every run (and every file
// system) lists them in the same order.
std::vector<std::string> ListFiles(const std::string& folder, const char* pattern) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* e = readdir(dir)) {
    if (!PatternMatches(pattern, e->d_name)) continue;
    bool is_dir = e->d_type == DT_DIR;
    // File systems that report no type, and symbolic links, need stat. stat follows the link, so a
    // link to a folder is left out and a link to a file is kept.
    if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      is_dir = stat((folder + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (!is_dir) names.emplace_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void CopyPath(char (&dst)[kPathChars], const std::string& src) {
  std::memcpy(dst, src.c_str(), src.size() + 1);  // callers checked src.size() <= 259
}

}  // namespace

int ScanFolder(const std::string& folder, const char* pattern, std::vector<SearchFile_t>* results,
               const std::atomic<bool>* cancel) {
  if (!results || !pattern || folder.empty() || folder.size() > kMaxPathBytes) return 0;
  // The answer is the growth of *results, so callers may collect several patterns into one vector.
  const size_t before = results->size();
  bool group_mode = false;
  // Start number -> the group's files by channel.
  std::map<uint32_t, std::vector<std::string>> groups;
  for (const std::string& name : ListFiles(folder, pattern)) {
    if (Cancelled(cancel)) break;
    const ScanNameKind kind = ScanKindOfName(name.c_str());
    // Once an ".asf" file has been seen, later single files are skipped. Single files sorted
    // before it stay in the results.
    if (kind == ScanNameKind::kOther || (kind == ScanNameKind::kSingle && group_mode)) continue;
    const std::string path = folder + name;
    if (!IsValidUtf8(name.data(), name.size())) {
      DebugPrint(0, "folder scan: %s: name is not UTF-8, left out", folder.c_str());
      continue;
    }
    if (path.size() > kMaxPathBytes) {
      DebugPrint(0, "folder scan: %s: path longer than %zu bytes, left out", path.c_str(), kMaxPathBytes);
      continue;
    }
    if (kind == ScanNameKind::kSingle) {
      SearchFile_t item{};
      CopyPath(item.path, path);
      results->push_back(item);
      continue;
    }
    group_mode = true;
    uint32_t start = 0;
    int32_t channel = 0;
    ReadAsfGroupName(name.c_str(), &start, &channel);
    // A name that does not parse gets channel 0 and start 0, so it lands in slot 0 of the group of
    // start 0.
    if (channel < 0 || channel >= kMaxChannels) {
      DebugPrint(0, "folder scan: %s: channel %d outside 0-%d, left out", path.c_str(), channel, kMaxChannels - 1);
      continue;
    }
    std::vector<std::string>& files = groups[start];
    files.resize(kMaxChannels);
    files[static_cast<size_t>(channel)] = path;
  }
  // std::map iterates in ascending start, which gives the group order.
  for (const auto& group : groups) {
    SearchFile_t item{};
    // Only the suffix is read. The start's digits begin every name of the group, so the
    // text fits whenever the files' paths do; a file named just ".asf" is the exception.
    std::string group_path = folder + std::to_string(group.first) + ".asf";
    // Example: folder "/x/" and start 123 give "/x/123.asf".
    if (group_path.size() > kMaxPathBytes) group_path = folder + ".asf";
    CopyPath(item.path, group_path);
    for (int c = 0; c < kMaxChannels; ++c) CopyPath(item.channelPaths[c], group.second[static_cast<size_t>(c)]);
    results->push_back(item);
  }
  return static_cast<int>(results->size() - before);
}

bool SearchFolder(bool alarm_only, const PatternScan& scan, const std::atomic<bool>* cancel) {
  for (const char* pattern : kScanPatterns) {
    // The alarm-only search finds ".qor" by the pattern's text, so changing that entry of
    // kScanPatterns changes this test too.
    if (alarm_only && std::strcmp(pattern, "*.qor*") == 0) continue;
    if (Cancelled(cancel)) return false;
    // A pattern whose names were all left out (bad channel, not UTF-8, too long) answers 0, and
    // the next pattern is tried.
    if (scan(pattern) > 0) return true;
  }
  return false;
}

bool SearchFolder(const std::string& folder, bool alarm_only, std::vector<SearchFile_t>* results,
                  const std::atomic<bool>* cancel) {
  return SearchFolder(
      alarm_only, [&](const char* pattern) { return ScanFolder(folder, pattern, results, cancel); }, cancel);
}
