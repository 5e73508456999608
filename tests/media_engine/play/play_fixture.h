// Recordings for the play tests, as QOR or ".264" files: several channels of the same
// picture stream (H.264 unless told) with staggered first frames, A-law sound on channel
// 0, numbered side-data records (runs of several without a picture between them, and a run
// after the last picture). A ".264" file carries its side data as the container's GPS
// fixes and G-sensor samples, in turn, and an alarm of each channel in every group of
// pictures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace playtest {

enum class Container { kQor, kBsd };

struct PlayRecordingSpec {
  Container container = Container::kQor;
  int channels = 4;
  const char* stream = "h264_352x288.264";
  bool hevc = false;            // the stream is HEVC
  int64_t stagger_us = 120000;  // channel k starts k x stagger after channel 0
  int side_run_every = 10;      // a run of side-data records after every n-th picture
  int side_run_length = 3;
  int trailing_side = 2;        // records after the last picture of each channel
  bool audio = true;
  int64_t start_offset_us = 0;  // added to every pts
  int pictures = 0;             // pictures per channel; 0: the whole stream
  bool only_first_fix = false;  // QOR: GPS records after the first hold void fixes ('V')
};

struct ChannelFrames {
  std::vector<int64_t> picture_pts;
  std::vector<int64_t> key_pts;
  std::vector<int32_t> side_numbers;  // of the GPS records, in file order
  // The records player k (showing channel k) hands to the side-data callback, in order:
  // its channel's side data and alarms and, for channel 0, every channel's alarms.
  std::vector<std::vector<uint8_t>> side_records;
};

struct PlayRecording {
  std::string path;
  int64_t first_pts = 0;  // of channel 0
  std::vector<ChannelFrames> channels;
  int32_t total_seconds = 0;  // what the play handle reports for all channels
  int32_t alarm = 0;          // the alarm flag of the file information
};

// The path suffix of a container's files.
const char* SuffixOf(Container c);
const char* NameOf(Container c);

constexpr int64_t kStartSeconds = 1700000000;
constexpr int64_t kFrameUs = 40000;

// Writes the recording into `folder`; an empty path when the fixtures are missing.
PlayRecording MakePlayRecording(const std::string& folder, const std::string& name,
                                const PlayRecordingSpec& spec = PlayRecordingSpec());

// The number a side-data record of MakePlayRecording carries; -1 for another record.
int32_t SideNumber(const uint8_t* record, int32_t length);

}  // namespace playtest
