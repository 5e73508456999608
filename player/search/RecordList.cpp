#include "player/search/RecordList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/utility.h"
#include "player/search/FileNameParse.h"

namespace {

// The length an ".avi" file is listed with: it is not opened.
constexpr uint32_t kAviSeconds = 50;

// A terminated path into a slot that is all zero: only the text is written, the slot's
// zeros terminate it (a path slot is 260 bytes, the text usually a quarter of that).
void CopyPath(char (&slot)[kPathChars], const char* path) { std::memcpy(slot, path, strnlen(path, kPathChars - 1)); }

void AllSlots(const char* path, VideoItem_t* entry) {
  const size_t len = strnlen(path, kPathChars - 1);
  for (int c = 0; c < kMaxChannels; ++c) std::memcpy(entry->paths[c], path, len);
}

// EntryFromSearchItem into an entry that is all zero already.
void FillEntry(SearchFile_t* item, SYSTEMTIME* working, VideoItem_t* entry) {
  item->path[kPathChars - 1] = '\0';
  const char* path = item->path;
  if (EndsWith(path, ".qor", 1) || EndsWith(path, ".qorx", 1) || EndsWith(path, ".264", 1)) {
    AllSlots(path, entry);
    for (int c = 0; c < kMaxChannels; ++c) entry->channelIds[c] = c;
  } else if (EndsWith(path, ".3521", 1)) {
    AllSlots(path, entry);
    std::memcpy(entry->channelIds, item->channelIds, sizeof(entry->channelIds));
  } else if (EndsWith(path, ".asf", 1)) {
    int slot = 0;
    for (int c = 0; c < kMaxChannels; ++c) {
      item->channelPaths[c][kPathChars - 1] = '\0';
      if (item->channelPaths[c][0] == '\0') continue;
      CopyPath(entry->paths[slot], item->channelPaths[c]);
      entry->channelIds[slot++] = c;
    }
    for (; slot < kMaxChannels; ++slot) entry->channelIds[slot] = slot;
  } else if (EndsWith(path, ".avi", 1)) {
    AllSlots(path, entry);
    for (int c = 0; c < kMaxChannels; ++c) entry->channelIds[c] = c;
    TimeFromFileName(path, working);
    uint64_t seconds = 0;
    SystemTimeToUnix(*working, &seconds);
    item->startSec = static_cast<uint32_t>(seconds);
    item->endSec = item->startSec + kAviSeconds;
    item->channelCount = 1;
  } else {
    CopyPath(entry->paths[0], path);
  }
  UnixToSystemTime(item->startSec, &entry->start);
  entry->durationSec = static_cast<int32_t>(item->endSec - item->startSec);
  entry->alarm = item->alarm;
  entry->channelCount = item->channelCount;
  entry->hevc = item->hevc;
}

// The entries in order of start, in whole seconds, equal starts in the order they came:
// what inserting each by InsertByStart gives, with each 3.4 KB entry moved once.
void SortByStart(std::vector<VideoItem_t>* entries) {
  std::vector<std::pair<uint64_t, size_t>> keys;
  keys.reserve(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) keys.emplace_back(SystemTimeToSeconds(&(*entries)[i].start), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const std::pair<uint64_t, size_t>& a, const std::pair<uint64_t, size_t>& b) {
                     return a.first < b.first;
                   });
  std::vector<VideoItem_t> sorted;
  sorted.reserve(entries->size());
  for (const auto& key : keys) sorted.push_back((*entries)[key.second]);
  entries->swap(sorted);
}

}  // namespace

void EntryFromSearchItem(SearchFile_t* item, SYSTEMTIME* working, VideoItem_t* entry) {
  *entry = VideoItem_t{};
  FillEntry(item, working, entry);
}

bool ReadsInfoFromRecording(const char* path) { return !EndsWith(path, ".3521", 1) && !EndsWith(path, ".avi", 1); }

void InsertByStart(std::vector<VideoItem_t>* list, const VideoItem_t& entry) {
  auto later = std::upper_bound(list->begin(), list->end(), entry, [](const VideoItem_t& a, const VideoItem_t& b) {
    return SystemTimeCompare(&a.start, &b.start) < 0;
  });
  list->insert(later, entry);
}

void SetDefaultIoNames(IoNames_t* names) {
  for (int i = 0; i < 8; ++i) std::snprintf(names->names[i], sizeof(names->names[i]), "IO_%d", i);
}

void ReadIoNames(ASF_HANDLE handle, VideoItem_t* entry) {
  if (ASF_GetIOName(handle, &entry->ioNames) != 0) SetDefaultIoNames(&entry->ioNames);
}

RecordListResult BuildEntries(std::vector<SearchFile_t>* items, bool alarm_only, const SYSTEMTIME& now,
                              const EntryInfoReader& read_info, const std::atomic<bool>* cancel) {
  RecordListResult result;
  result.working = now;
  std::vector<VideoItem_t>& entries = result.entries;
  // Each entry is built once, in place (3.4 KB each); searches mostly find recordings in
  // order of start, so the list is sorted only when one came early.
  entries.reserve(items->size());
  bool in_order = true;
  uint64_t last_start = 0;
  for (SearchFile_t& item : *items) {
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      result.cancelled = true;
      break;
    }
    VideoItem_t& entry = entries.emplace_back();  // value-initialised: all zero
    FillEntry(&item, &result.working, &entry);
    // A negative length (an end before the start) is as unplayable as none.
    if ((ReadsInfoFromRecording(item.path) && read_info(&entry) == 0) || entry.durationSec <= 0 ||
        (alarm_only && entry.alarm == 0)) {
      entries.pop_back();
      continue;
    }
    const uint64_t start = SystemTimeToSeconds(&entry.start);
    if (entries.size() > 1 && start < last_start) in_order = false;
    last_start = start;
    result.working = entry.start;
  }
  if (!in_order) SortByStart(&entries);
  return result;
}
