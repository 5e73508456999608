/*
 * Turns drive texts into device paths. ParseDriveNumber matches the "\\.\PhysicalDrive<N>" prefix
 * without regard to case and reads N. ResolveDevicePath then looks N up in ListDrives, which takes
 * the TREVASK_DISKS list when it is set and otherwise scans /sys/block. Text without the prefix
 * passes through as a path. The drive list is rebuilt on every call, so the numbering follows
 * disks as they come and go.
 */
#include "disk_reader/device/DrivePath.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>

namespace trevask {

namespace {

constexpr char kDrivePrefix[] = "\\\\.\\PhysicalDrive";

// Names starting loop, ram or zram get no drive number, so they never shift the numbers of real
// disks.
bool IsLeftOut(const std::string& name) {
  return name.compare(0, 4, "loop") == 0 || name.compare(0, 3, "ram") == 0 ||
         name.compare(0, 4, "zram") == 0;
}

// A colon ends an item, and so does the end of the text: "a::b" gives "a", "" and "b", and an
// empty text gives one empty item. An empty item keeps its number, but ResolveDevicePath refuses
// it.
std::vector<std::string> SplitDiskList(const char* list) {
  std::vector<std::string> out;
  std::string item;
  for (const char* p = list;; ++p) {
    if (*p == ':' || *p == '\0') {
      out.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item.push_back(*p);
    }
  }
  return out;
}

std::vector<std::string> WholeDisks() {
  std::vector<std::string> names;
  DIR* dir = opendir("/sys/block");
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string name(e->d_name);
    if (!IsLeftOut(name)) names.push_back(name);
  }
  closedir(dir);
  // sda ... sdz before sdaa: shorter names first, then by name.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (auto& n : names) n = "/dev/" + n;
  return names;
}

}  // namespace

bool ParseDriveNumber(const char* text, uint32_t* drive) {
  const size_t prefix_len = sizeof(kDrivePrefix) - 1;
  if (!text || strncasecmp(text, kDrivePrefix, prefix_len) != 0) return false;
  const char* digits = text + prefix_len;
  // The prefix alone names no drive. "...PhysicalDrive12" gives 12, while "...PhysicalDrive1a" or
  // a value above 4294967295 is refused here and then taken as a plain path by ResolveDevicePath.
  if (*digits == '\0') return false;
  uint64_t value = 0;
  for (const char* p = digits; *p; ++p) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    value = value * 10 + uint64_t(*p - '0');
    // The check after each digit keeps value below 2^32 before it is multiplied again, so the
    // uint64_t never overflows.
    if (value > 0xFFFFFFFFu) return false;
  }
  *drive = uint32_t(value);
  return true;
}

std::vector<std::string> ListDrives() {
  const char* list = std::getenv("TREVASK_DISKS");
  if (list) return SplitDiskList(list);
  return WholeDisks();
}

bool ResolveDevicePath(const char* text, std::string* out) {
  if (!text || !*text) return false;
  uint32_t drive = 0;
  if (!ParseDriveNumber(text, &drive)) {
    *out = text;
    return true;
  }
  const std::vector<std::string> drives = ListDrives();
  // A number past the end of the list, or one naming an empty list item, is no drive.
  if (drive >= drives.size() || drives[drive].empty()) return false;
  *out = drives[drive];
  return true;
}

std::string DriveText(uint32_t drive) { return std::string(kDrivePrefix) + std::to_string(drive); }

}  // namespace trevask
