// Folders of QOR recordings as a recorder leaves them: several channels each, named and
// timed as the player's folder scan reads them ("R%04d%02d%02d_%02d%02d%02d" of the start,
// then ".qor"), with the pictures of the streams given, A-law sound on channel 0 and
// side-data records. The sample maker and the player's tests and benchmarks write theirs
// with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "tools/sample/AnnexB.h"

namespace qorsample {

// A side-data record (as a recorder stores it in a ".qor" file, see QorSideRecord) written
// on channel 0 at the recording's start plus offset_us.
struct SideDataAt {
  int64_t offset_us = 0;
  std::vector<uint8_t> record;
};

struct SampleRecordingSpec {
  SYSTEMTIME start{};    // the recording's own time (no zone), also the file name's
  int channels = 4;      // 1 to 8
  int seconds = 4;       // span of each channel's pictures, first to last key picture
  bool alarm = false;    // written as the recording's alarm type
  std::string suffix;    // added to the name before ".qor" (two recordings of one second)
  std::string name;      // the whole file name instead of the one made from the start
  std::vector<SideDataAt> side_data;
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

// The pictures of one channel: a stream played in a loop, 25 pictures a second.
struct ChannelStream {
  std::vector<AccessUnit> units;  // the first one a key picture
  int32_t width = 0, height = 0;
};

// What the recordings are made of. Channel c takes stream c modulo their count.
struct SampleStreams {
  std::vector<ChannelStream> channels;
  // A-law sound played in a loop; empty: the sample sound (SampleSound) of the recording's
  // own time.
  std::vector<uint8_t> alaw;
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

// Writes the requested recordings, in the order given, into `folder` (which must exist). Empty
// when a stream has no key picture or a file could not be written.
std::vector<SampleRecording> MakeSampleFolder(const std::string& folder, const SampleSpec& spec,
                                              const SampleStreams& streams);

// The file name a recording of that spec gets.
std::string SampleFileName(const SampleRecordingSpec& rec);

}  // namespace qorsample
