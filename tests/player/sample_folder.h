// Sample folders of recordings for the player's tests and benchmarks: four-channel QOR
// recordings (other channel counts on request) named and timed as the folder scan reads
// them, over several days, with real H.264 pictures (a different moving picture and size
// per channel) and A-law sound on channel 0, so they also play.
//
// Use from a test (link player_sample_folder; the media fixtures come from
// tests/fixtures/make_media.sh on first use):
//
//   qortest::ScratchDir dir("e2e");
//   const auto made = sampletest::MakeSampleFolder(dir.path(), sampletest::StandardSample());
//   ASSERT_FALSE(made.empty());             // empty: fixtures missing or a write failed
//   // made[i].start, .duration_sec, .channels, .alarm: what the day list should show.
//
// The recordings are written by the sample maker's folder writer (tools/sample/), in the
// order given, named "R%04d%02d%02d_%02d%02d%02d" of the start, then the recording's suffix
// (if any) and ".qor", unless the recording names its file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "tests/support/system_time.h"
#include "tools/sample/SampleFolder.h"

namespace sampletest {

using qorsample::SampleFileName;
using qorsample::SampleRecording;
using qorsample::SampleRecordingSpec;
using qorsample::SampleSpec;
using qorsample::SideDataAt;

// The standard sample: 1 June 2024 (08:00:00 normal, 08:05:00 alarm, 23:59:30 normal),
// 2 June 2024 (12:00:00 one channel, 12:30:00 six channels) and 5 June 2024 (07:05:09
// alarm), each 4 s long unless said otherwise.
SampleSpec StandardSample();

// `count` one-minute recordings of four channels spread evenly over `days` days from
// 1 June 2024, key pictures only every `interval_ms`: a large folder to scan.
SampleSpec LargeSample(int count, int days, int interval_ms);

// Writes the requested recordings into `folder` (which must exist) with the fixtures' streams
// (tools/sample/SampleFolder.h). Empty when the media fixtures are missing or a file could
// not be written.
std::vector<SampleRecording> MakeSampleFolder(const std::string& folder, const SampleSpec& spec);

// The fixtures' streams and A-law tone the folders above are made of, loaded once; no
// channels when a fixture is missing. A test that needs other pictures (a damaged channel)
// alters a copy and writes it with qorsample::MakeSampleFolder.
const qorsample::SampleStreams& FixtureStreams();

}  // namespace sampletest
