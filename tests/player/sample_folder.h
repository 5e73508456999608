// Sample folders of recordings for the player's tests and benchmarks: four-channel QOR
// recordings (other channel counts on request) named and timed as the folder scan reads
// them, over several days, with real H.264 pictures (a different moving picture and size
// per channel) and A-law sound on channel 0, so they also play.
//
// Use from a test (link tests/player/sample_folder.cpp, tests/media_engine/rfile/
// qor_fixture.cpp and qor_test_support; the media fixtures come from
// tests/fixtures/make_media.sh on first use):
//
//   qortest::ScratchDir dir("e2e");
//   const auto made = sampletest::MakeSampleFolder(dir.path(), sampletest::StandardSample());
//   ASSERT_FALSE(made.empty());             // empty: fixtures missing or a write failed
//   // made[i].start, .duration_sec, .channels, .alarm: what the day list should show.
//
// Recordings are written in the order given; file names are "R%04d%02d%02d_%02d%02d%02d"
// of the start, then the spec's suffix (if any) and ".qor", unless the spec names the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "tests/support/system_time.h"

namespace sampletest {

struct SampleRecordingSpec {
  SYSTEMTIME start{};    // the recording's own time (no zone), also the file name's
  int channels = 4;      // 1 to 8
  int seconds = 4;       // span of each channel's pictures, first to last key picture
  bool alarm = false;    // written as the recording's alarm type
  std::string suffix;    // added to the name before ".qor" (two recordings of one second)
  std::string name;      // the whole file name instead of the one made from the start
};

struct SampleSpec {
  std::vector<SampleRecordingSpec> recordings;
  // 40: every picture of 25 per second (plays smoothly). Larger: only key pictures, one per
  // interval, for folders of thousands of recordings that are scanned, not watched.
  int picture_interval_ms = 40;
  bool audio = true;
  // Every channel carries channel 0's pictures (one picture size), as a mosaic needs.
  bool one_picture_size = false;
};

struct SampleRecording {
  std::string path;
  SYSTEMTIME start{};
  int32_t duration_sec = 0;  // as the engine reports it
  int32_t channels = 0;
  bool alarm = false;
  // Picture size of each channel, as the streams carry it.
  std::vector<int32_t> widths, heights;
};

// The standard sample: 1 June 2024 (08:00:00 normal, 08:05:00 alarm, 23:59:30 normal),
// 2 June 2024 (12:00:00 one channel, 12:30:00 six channels) and 5 June 2024 (07:05:09
// alarm), each 4 s long unless said otherwise.
SampleSpec StandardSample();

// `count` one-minute recordings of four channels spread evenly over `days` days from
// 1 June 2024, key pictures only every `interval_ms`: a large folder to scan.
SampleSpec LargeSample(int count, int days, int interval_ms);

// Writes the spec's recordings into `folder` (which must exist). Empty when the media
// fixtures are missing or a file could not be written.
std::vector<SampleRecording> MakeSampleFolder(const std::string& folder, const SampleSpec& spec);

// The file name a recording of that spec gets.
std::string SampleFileName(const SampleRecordingSpec& rec);

}  // namespace sampletest
