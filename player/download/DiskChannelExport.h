// The export of one channel of a recording on a recorder disk: the channel's record found
// again by the recording's block path, its frames read through the disk reader and written
// unchanged, without decoding, as one ASF file through the engine's writer slot of the
// channel's number. The file is named "<start>_<channel>.asf" after the recording's start,
// so the folder scan puts the channels of one recording back together.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "media_engine/api/Vorpex.h"
#include "player/download/ExportOutcome.h"
#include "player/search/SearchTypes.h"

// The stream descriptions and the user data block written for a channel: H.265 for video
// types 1 and 3, the picture size by the resolution code, the recording's start and channel
// count in the user data.
void BuildAsfParams(const ChannelInfo_t& info, int32_t channel, const VideoItem_t& entry, AsfVideoParam_t* video,
                    AsfAudioParam_t* audio, AsfUserData_t* user_data);

// The output file of a channel: "<folder><start>_<channel>.asf".
std::string DiskChannelFileName(const std::string& folder, uint32_t start, int32_t channel);

struct DiskChannelJob {
  int32_t channel = 0;           // disk channel, writer slot and file channel number
  std::string block_path;        // the recording's block path
  const VideoItem_t* entry = nullptr;
  std::string folder;            // ends with '/', or empty
  std::vector<PwdItem_t> passwords;
};

// Reads the channel's record of the recording (the one whose start and end lie within 10 s
// of the block path's) to its end, or until `running` is cleared (checked before every
// frame read). Succeeds only when the record was read to its end and its file closed whole
// and on disk; `on_percent` hears how far the record has come (0-100).
ExportOutcome ExportDiskChannel(const DiskChannelJob& job, const std::atomic<bool>& running,
                                const std::function<void(int percent)>& on_percent);
