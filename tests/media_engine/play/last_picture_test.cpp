// Play to the end shows every picture of a file once, in order, the last one included, and
// holds the last one when the end is reported: ffmpeg's own AVI files (H.264 and HEVC) and
// QOR and ".264" recordings of an HEVC stream, each ending with P pictures after its last
// key frame. The held picture (the snapshot) is compared with ffmpeg's decode.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "media_engine/play/MulPlay.h"
#include "media_engine/play/Player.h"
#include "tests/media_engine/play/play_fixture.h"
#include "tests/support/test_support.h"

namespace {

using playtest::Container;

// What the callbacks saw: the pts of each picture as it was shown (the decoder's
// per-picture callback: the first picture of an AVI file has pts 0, which the display
// callback also gives redraws), and those shown when the end came.
struct EndWatch {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<int64_t> shown;
  std::vector<int64_t> shown_at_end;
  int ends = 0;

  static void OnPicture(const uint8_t*, int32_t, const uint8_t*, const uint8_t*, int32_t, int32_t, int32_t,
                        uint32_t lo, uint32_t hi, uint32_t, void* user) {
    EndWatch* self = static_cast<EndWatch*>(user);
    std::lock_guard<std::mutex> g(self->mutex);
    self->shown.push_back(static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo));
  }
  static int32_t OnEnd(int32_t, void* user) {
    EndWatch* self = static_cast<EndWatch*>(user);
    std::lock_guard<std::mutex> g(self->mutex);
    if (self->ends++ == 0) self->shown_at_end = self->shown;
    self->ended.notify_all();
    return 0;
  }
  // The pictures shown when the end was reported; false when no end came within `seconds`.
  bool WaitEnd(int seconds, std::vector<int64_t>* shown_then) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return ends > 0; })) return false;
    *shown_then = shown_at_end;
    return true;
  }
};

// ffmpeg's decode of a file as 24-bit pictures (blue, green, red; rows top-down), one after
// the other, converted as the snapshots are (luma at full range); empty when ffmpeg fails.
std::string DecodeBgr24(const std::string& args) {
  std::string raw;
  if (qortest::RunCapture("ffmpeg -hide_banner -v error " + args +
                              " -vf scale=in_range=full:out_range=full,format=bgr24 -f rawvideo -",
                          &raw) != 0)
    return "";
  return raw;
}

// The pixels of a snapshot file (24-bit, rows bottom-up, each padded to 4 bytes or not),
// rows top-down; empty when it is no such file.
std::vector<uint8_t> ReadSnapshot(const std::string& path) {
  const std::vector<uint8_t> bmp = qortest::ReadFileBytes(path);
  if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return {};
  const int64_t w = le::U32(bmp.data() + 18);
  const int64_t h = le::U32(bmp.data() + 22);
  const uint64_t offset = le::U32(bmp.data() + 10);
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || offset > bmp.size()) return {};
  const uint64_t row = static_cast<uint64_t>(w) * 3;
  const uint64_t padded = (row + 3) & ~uint64_t{3};
  const uint64_t stride = bmp.size() - offset >= padded * h ? padded : row;
  if (bmp.size() - offset < stride * h) return {};
  std::vector<uint8_t> bgr(row * h);
  for (int64_t y = 0; y < h; ++y)
    std::memcpy(bgr.data() + row * y, bmp.data() + offset + stride * (h - 1 - y), row);
  return bgr;
}

// The mean absolute difference of the held picture from each of ffmpeg's pictures.
std::vector<double> Differences(const std::vector<uint8_t>& held, const std::string& decoded) {
  std::vector<double> out;
  const size_t bytes = held.size();
  if (bytes == 0) return out;
  for (size_t at = 0; at + bytes <= decoded.size(); at += bytes) {
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i)
      sum += static_cast<uint64_t>(std::abs(int{held[i]} - int{static_cast<uint8_t>(decoded[at + i])}));
    out.push_back(static_cast<double>(sum) / static_cast<double>(bytes));
  }
  return out;
}

// Plays `path` (one channel) to its end and checks what was shown and what is held:
// `pictures` pictures one frame interval apart, the last of pts `last_pts` (not checked
// when -1), and a held picture that is ffmpeg's last.
void PlaysToItsLastPicture(const std::string& path, int hevc, size_t pictures, int64_t last_pts,
                           const std::string& decoded, const std::string& scratch) {
  EndWatch watch;
  CMulPlay play;
  char paths[1][MAX_PATH] = {};
  std::strncpy(paths[0], path.c_str(), MAX_PATH - 1);
  ASSERT_EQ(play.Open(paths, nullptr, 1, nullptr, 0, 0, 3, hevc), 0);
  play.player(0)->SetDecodeCallback(&watch, &EndWatch::OnPicture);
  play.SetEndCallBack(&watch, &EndWatch::OnEnd);
  ASSERT_EQ(play.Play(), 0);
  std::vector<int64_t> shown;
  ASSERT_TRUE(watch.WaitEnd(30, &shown)) << "no end reported";
  ASSERT_EQ(shown.size(), pictures) << "every picture once before the end";
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_EQ(shown[i] - shown[i - 1], playtest::kFrameUs) << i;
  if (last_pts >= 0) {
    EXPECT_EQ(shown.back(), last_pts);
  }

  const std::string bmp = scratch + "/held.bmp";
  ASSERT_EQ(play.CaptureBMP(0, bmp.c_str()), 0);
  play.Close();
  const std::vector<uint8_t> held = ReadSnapshot(bmp);
  ASSERT_FALSE(held.empty()) << "no snapshot";
  const std::vector<double> diff = Differences(held, decoded);
  ASSERT_EQ(diff.size(), pictures) << "ffmpeg's decode has another size or count";
  size_t nearest = 0;
  for (size_t i = 1; i < diff.size(); ++i)
    if (diff[i] < diff[nearest]) nearest = i;
  EXPECT_EQ(nearest, pictures - 1) << "the held picture is ffmpeg's picture " << nearest;
  EXPECT_LE(diff.back(), 2.0);
}

TEST(LastPicture, FfmpegAviFilesEndOnTheirLastPicture) {
  struct Case {
    const char* name;
    int hevc;
    int64_t last_pts;
  };
  // 30 pictures at 25 a second from 0: H.264; HEVC whose frames after the first begin with
  // three-byte start codes; HEVC with B pictures, which the decoder gives out behind the
  // frames whose pts they are shown with, and the last of them only at the end.
  const Case cases[] = {{"avi_h264_160x120", 0, 29 * playtest::kFrameUs},
                        {"avi_hevc_160x120", 1, 29 * playtest::kFrameUs},
                        {"avi_hevc_b_160x120", 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = qortest::FixtureDir();
    ASSERT_FALSE(dir.empty()) << "media fixtures missing";
    const std::string path = dir + "/" + c.name + ".avi";
    const std::vector<uint8_t> bgr = qortest::ReadFixture(std::string(c.name) + ".bgr24");
    ASSERT_FALSE(bgr.empty()) << "media fixtures missing";
    qortest::ScratchDir scratch(std::string("last-") + c.name);
    PlaysToItsLastPicture(path, c.hevc, 30, c.last_pts, std::string(bgr.begin(), bgr.end()), scratch.path());
  }
}

TEST(LastPicture, HevcRecordingsEndOnTheirLastPicture) {
  // 30 pictures with key frames at 0 and 25, as in the AVI files.
  constexpr int kPictures = 30;
  const std::string decoded = DecodeBgr24("-f hevc -i '" + qortest::FixtureDir() + "/hevc_352x288.265' -frames:v " +
                                          std::to_string(kPictures));
  ASSERT_FALSE(decoded.empty()) << "media fixtures missing";
  for (Container c : {Container::kQor, Container::kBsd}) {
    SCOPED_TRACE(playtest::NameOf(c));
    qortest::ScratchDir scratch(std::string("last-hevc-") + playtest::NameOf(c));
    playtest::PlayRecordingSpec spec;
    spec.container = c;
    spec.channels = 1;
    spec.stream = "hevc_352x288.265";
    spec.hevc = true;
    spec.pictures = kPictures;
    spec.audio = false;
    const playtest::PlayRecording rec =
        playtest::MakePlayRecording(scratch.path(), std::string("hevc") + playtest::SuffixOf(c), spec);
    ASSERT_FALSE(rec.path.empty()) << "media fixtures missing";
    const std::vector<int64_t>& pts = rec.channels[0].picture_pts;
    ASSERT_EQ(pts.size(), static_cast<size_t>(kPictures));
    PlaysToItsLastPicture(rec.path, 1, pts.size(), pts.back(), decoded, scratch.path());
  }
}

}  // namespace
