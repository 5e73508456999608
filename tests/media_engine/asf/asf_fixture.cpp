/*
 * Records ASF files through the writer's open, write and close slot calls and keeps what was
 * written, so tests can compare it with what a reader gives back. WriteAsfRecording reads the
 * picture and sound fixtures and opens the slot with the video and audio params and user data
 * built here. It then writes each access unit followed by its sound frames and, at set intervals,
 * an info frame, working out each frame's expected timestamp as it goes. The path is set only when
 * every call succeeded.
 */
#include "tests/media_engine/asf/asf_fixture.h"

#include <cstring>

#include "media_engine/writer/AsfWriter.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"

namespace asftest {

// Each call goes to the writer's single instance, so all slots share it.
SlotCalls TableCalls() {
  SlotCalls c;
  c.open = [](int32_t slot, const char* path, const AsfVideoParam_t* v, const AsfAudioParam_t* a, const void* u,
              int32_t n) { return CAsfWriter::Instance()->Open(slot, path, v, a, u, n); };
  c.write = [](const FrameInfo_t* f, const uint8_t* p) { return CAsfWriter::Instance()->WriteFrame(f, p); };
  c.close = [](int32_t slot) { return CAsfWriter::Instance()->Close(slot); };
  return c;
}

std::vector<uint8_t> UserData(size_t size, int8_t channel, uint8_t channel_count) {
  std::vector<uint8_t> u(size, 0);
  const uint8_t head[] = {static_cast<uint8_t>(channel), 23, 11, 14, 22, 13, 20, channel_count};
  // Blocks shorter than 8 bytes get a truncated head; the driver name with its terminator lands at
  // 68 only when size is at least 75, which the default 108 meets.
  std::memcpy(u.data(), head, std::min(size, sizeof head));
  const char driver[] = "driver";
  if (size >= 8 + 60 + sizeof driver) std::memcpy(u.data() + 8 + 60, driver, sizeof driver);
  return u;
}

AsfVideoParam_t VideoParams(bool hevc) { return AsfVideoParam_t{hevc ? 2 : 0, 352, 288, 16, 1024, 25, 1, 0}; }

AsfAudioParam_t AudioParams(int32_t audio_type) {
  AsfAudioParam_t a{};
  a.channels = 1;
  a.audio_type = audio_type;
  a.sample_rate = 8000;
  a.byte_rate = 2000;
  a.block_align = 1;
  return a;
}

AsfRecording WriteAsfRecording(const std::string& path, const AsfRecordingSpec& spec, const SlotCalls& calls) {
  AsfRecording rec;
  const std::vector<uint8_t> stream = qortest::ReadFixture(spec.stream);
  // Audio type 3 takes the A-law tone, any other the mu-law one.
  const std::vector<uint8_t> sound = qortest::ReadFixture(spec.audio_type == 3 ? "tone.alaw" : "tone.mulaw");
  if (stream.empty() || sound.empty()) return rec;
  const std::vector<qortest::AccessUnit> units = qortest::SplitAnnexB(stream, spec.hevc);
  const std::vector<uint8_t> user = spec.user_data.empty() ? UserData(108) : spec.user_data;
  const AsfVideoParam_t video = VideoParams(spec.hevc);
  const AsfAudioParam_t audio = AudioParams(spec.audio_type);
  // A failed open returns the recording with an empty path and no frames.
  if (calls.open(spec.slot, path.c_str(), &video, &audio, user.data(), static_cast<int32_t>(user.size())) != 0)
    return rec;

  int64_t last = 0;
  size_t sound_pos = 0;
  bool ok = true;
  auto write = [&](int32_t type, int64_t pts, std::vector<uint8_t> bytes) {
    WrittenFrame f;
    f.type = type;
    f.pts = pts;
    f.bytes = std::move(bytes);
    const bool video_type = type <= 2;
    const int64_t own = (pts - spec.first_pts) / 1000;
    // Pictures (types up to 2) take their own milliseconds from first_pts while these move
    // forward; other frames come 5 ms after the last timestamp. Picture 0 gets 0, its two sound
    // frames 5 and 10, the info frame 15; picture 1 at 40000 µs gets 40.
    f.timestamp = video_type && (own > last || (own == 0 && last == 0)) ? own : last + 5;
    last = f.timestamp;
    const FrameInfo_t info{pts, static_cast<uint32_t>(type), static_cast<uint32_t>(spec.slot),
                           static_cast<uint32_t>(f.bytes.size())};
    // A failed write is remembered, but the frame is still recorded and writing goes on.
    ok = ok && calls.write(&info, f.bytes.data()) == 0;
    rec.frames.push_back(std::move(f));
  };
  for (size_t i = 0; i < units.size(); ++i) {
    // 40000 microseconds between pictures gives 25 per second.
    const int64_t pts = spec.first_pts + static_cast<int64_t>(i) * 40000;
    std::vector<uint8_t> picture = units[i].bytes;
    if (units[i].key && spec.scramble) spec.scramble(&picture);
    write(units[i].key ? 1 : 0, pts, picture);
    for (int k = 0; k < spec.audio_per_picture; ++k) {
      // The sound fixture restarts from its beginning when fewer than 160 bytes remain.
      if (sound_pos + 160 > sound.size()) sound_pos = 0;
      write(3, pts + 5000, std::vector<uint8_t>(sound.begin() + static_cast<long>(sound_pos),
                                                 sound.begin() + static_cast<long>(sound_pos) + 160));
      sound_pos += 160;
    }
    if (spec.info_every > 0 && i % static_cast<size_t>(spec.info_every) == 0) {
      std::vector<uint8_t> info = qortest::GpsRecord('A', static_cast<uint8_t>(40 + i / 25));
      write(5, pts + 7000, info);
    }
  }
  rec.content_ms = static_cast<int64_t>(units.size()) * 40;
  // Close runs even after a failed write; either failure leaves the path empty.
  if (calls.close(spec.slot) != 0 || !ok) return rec;
  rec.path = path;
  return rec;
}

}  // namespace asftest
