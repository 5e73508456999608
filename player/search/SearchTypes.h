// The two records that carry a find through the player: a search item, as the folder scan
// and the disk search produce it, and a recording entry of the main window's lists, which
// the day list, playback, the download window and the export worker copy by value.
#pragma once
#include <cstdint>

#include "media_engine/api/Vorpex.h"
#include "platform/win_types.h"

constexpr int kMaxChannels = 12;
constexpr int kPathChars = 260;

// One find. The folder scan fills `path` (and `channelPaths` for a group of ".asf" channel
// files); the disk search fills every field.
struct SearchFile_t {
  char path[kPathChars];        // recording file, block path, or a group text ending ".asf"
  int32_t channelIds[kMaxChannels];  // disk search: channel numbers in order of appearance
  int32_t channelCount;         // disk search: distinct channels; 0 from the folder scan
  uint32_t startSec;            // disk search: group start, UNIX seconds
  uint32_t endSec;              // disk search: end of the group's first record
  int32_t alarm;                // disk search: low 32 bits of the event-type mask
  char channelPaths[kMaxChannels][kPathChars];  // ".asf" group: file of channel c at slot c
  int32_t hevc;                 // disk search: 1 for H.265 video
};

// One recording of the main window's lists.
struct VideoItem_t {
  char paths[kMaxChannels][kPathChars];  // path opened for each channel slot
  int32_t channelIds[kMaxChannels];      // channel number of each slot
  int32_t channelCount;
  SYSTEMTIME start;                      // as the recording stores it, no zone conversion
  int32_t durationSec;
  IoNames_t ioNames;                     // "IO_%d" defaults when the recording has none
  int32_t alarm;
  int32_t hevc;                          // passed as the H.265 argument of the open call
};
