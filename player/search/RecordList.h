// Turning search items into the recording entries of the main window's full list: the
// entry each kind of find gives, the information read from the recording itself, and the
// list kept in order of start. Runs on the search worker; touches no window.
#pragma once
#include <atomic>
#include <functional>
#include <vector>

#include "player/search/SearchTypes.h"

// Reads what the recording says about itself into the entry (start, duration, alarm,
// channel count, IO names): 1, or 0 when it cannot be opened (durationSec is then 0).
using EntryInfoReader = std::function<int32_t(VideoItem_t* entry)>;

// The entry of one search item, by the suffix of its path (case ignored):
// ".qor", ".qorx", ".264" and ".avi": the path in all twelve slots, channel ids 0-11;
// ".3521" (a disk recording): the path in all slots, the item's channel ids;
// ".asf" (a group of channel files): the files in ascending channel order from slot 0, each
//   slot's id its channel, so a group without channel 0 still opens from its lowest
//   channel (a complete group keeps file c at slot c);
// anything else: the path in the first slot only.
// An ".avi" item takes its start from the file name into *working (kept when the name has
// none), lasts 50 s and has one channel. Start, duration, alarm, channel count and H.265
// flag then come from the item.
void EntryFromSearchItem(SearchFile_t* item, SYSTEMTIME* working, VideoItem_t* entry);

// Whether entries of that path are opened to read their information: all but disk
// recordings (".3521") and ".avi" files.
bool ReadsInfoFromRecording(const char* path);

// Inserts before the first entry that starts later, in whole seconds: entries of equal
// start keep the order in which they came.
void InsertByStart(std::vector<VideoItem_t>* list, const VideoItem_t& entry);

// "IO_0" to "IO_7" in the first eight names, for recordings that carry none.
void SetDefaultIoNames(IoNames_t* names);
// The recording's IO names, or the defaults when it carries none.
void ReadIoNames(ASF_HANDLE handle, VideoItem_t* entry);

struct RecordListResult {
  std::vector<VideoItem_t> entries;  // ascending by start
  // The start of the last entry added, in search order; the time given when none was.
  SYSTEMTIME working{};
  bool cancelled = false;
};

// Builds the full list from the items in their order: each item's entry, its information
// read through `read_info` where the kind calls for it; entries that cannot be opened, that
// last no time, or (with alarm_only) that are not alarm recordings are left out. Checks
// *cancel between items.
RecordListResult BuildEntries(std::vector<SearchFile_t>* items, bool alarm_only, const SYSTEMTIME& now,
                              const EntryInfoReader& read_info, const std::atomic<bool>* cancel = nullptr);
