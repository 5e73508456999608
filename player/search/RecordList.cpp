#include "player/search/RecordList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/utility.h"
#include "player/search/FileNameParse.h"

namespace {

// The length an ".avi" file is listed with: it is not opened.
constexpr uint32_t kAviSeconds = 50;

void AllSlots(const char* path, VideoItem_t* entry) {
  for (int c = 0; c < kMaxChannels; ++c) std::memcpy(entry->paths[c], path, kPathChars);
}

}  // namespace

bool ReadsInfoFromRecording(const char* path) { return !EndsWith(path, ".3521", 1) && !EndsWith(path, ".avi", 1); }

void EntryFromSearchItem(SearchFile_t* item, SYSTEMTIME* working, VideoItem_t* entry) {
  *entry = VideoItem_t{};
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
      std::memcpy(entry->paths[slot], item->channelPaths[c], kPathChars);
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
    std::memcpy(entry->paths[0], path, kPathChars);
  }
  UnixToSystemTime(item->startSec, &entry->start);
  entry->durationSec = static_cast<int32_t>(item->endSec - item->startSec);
  entry->alarm = item->alarm;
  entry->channelCount = item->channelCount;
  entry->hevc = item->hevc;
}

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
  for (SearchFile_t& item : *items) {
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      result.cancelled = true;
      break;
    }
    VideoItem_t entry;
    EntryFromSearchItem(&item, &result.working, &entry);
    if (ReadsInfoFromRecording(item.path) && read_info(&entry) == 0) continue;
    // A negative length (an end before the start) is as unplayable as none.
    if (entry.durationSec <= 0 || (alarm_only && entry.alarm == 0)) continue;
    InsertByStart(&result.entries, entry);
    result.working = entry.start;
  }
  return result;
}
