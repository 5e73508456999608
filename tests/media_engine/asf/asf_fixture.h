// ASF recordings for tests, written through the engine's writer slots from the media
// fixtures: one channel of H.264 or HEVC pictures at 25 per second, G.711 sound frames
// after each picture and an info frame every second, each with the timestamp the slot
// rules give it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media_engine/api/Vorpex.h"

namespace asftest {

struct WrittenFrame {
  int32_t type = 0;  // FrameInfo_t type
  int64_t pts = 0;   // as handed to the writer
  std::vector<uint8_t> bytes;
  int64_t timestamp = 0;  // milliseconds from the first key frame, by the slot rules
};

struct AsfRecordingSpec {
  const char* stream = "h264_352x288.264";
  bool hevc = false;
  int32_t audio_type = 3;       // A-law
  int audio_per_picture = 2;    // 160-byte sound frames
  int info_every = 25;          // an info frame after every n-th picture
  int32_t slot = 0;
  int64_t first_pts = 1700000000000000;
  std::vector<uint8_t> user_data;  // empty: UserData() of slot 0
  // Applied to each key frame's bytes as written (a recorder's password scrambling).
  std::function<void(std::vector<uint8_t>*)> scramble;
};

struct AsfRecording {
  std::string path;
  std::vector<WrittenFrame> frames;  // in the order written
  int64_t content_ms = 0;            // last picture's time plus one picture
};

// The slot calls the writer goes through; by default the engine's table.
struct SlotCalls {
  std::function<int32_t(int32_t, const char*, const AsfVideoParam_t*, const AsfAudioParam_t*, const void*, int32_t)>
      open;
  std::function<int32_t(const FrameInfo_t*, const uint8_t*)> write;
  std::function<int32_t(int32_t)> close;
};
SlotCalls TableCalls();

// Writes the recording; an empty path when the media fixtures are missing or a call
// failed.
AsfRecording WriteAsfRecording(const std::string& path, const AsfRecordingSpec& spec = AsfRecordingSpec(),
                               const SlotCalls& calls = TableCalls());

// A user data block of `size` bytes: channel, start 2023-11-14 22:13:20, channel count,
// terminal information with the driver "driver" at 60.
std::vector<uint8_t> UserData(size_t size, int8_t channel = 0, uint8_t channel_count = 1);

// The video params a recorder download hands the writer.
AsfVideoParam_t VideoParams(bool hevc);
AsfAudioParam_t AudioParams(int32_t audio_type);

}  // namespace asftest
