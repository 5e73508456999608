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

#include "media_engine/play/MulPlay.h"
#include "media_engine/play/Player.h"
#include "tests/media_engine/play/play_fixture.h"
#include "tests/support/picture_compare.h"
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

// Plays `path` (one channel) to its end and checks what was shown and what is held:
// `pictures` pictures one frame interval apart, the last of pts `last_pts` (not checked
// when -1), and a held picture that is ffmpeg's last.
void PlaysToItsLastPicture(const std::string& path, int hevc, size_t pictures, int64_t last_pts,
                           const std::string& ffmpeg_input, const std::string& scratch) {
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
  int width = 0, height = 0;
  const std::vector<uint8_t> held = qortest::ReadBmpAsBgr24(bmp, &width, &height);
  ASSERT_FALSE(held.empty()) << "no snapshot";
  const std::vector<std::vector<uint8_t>> decoded = qortest::FfmpegPictures(ffmpeg_input, "bgr24", held.size());
  std::vector<double> diff;
  for (const auto& picture : decoded) diff.push_back(qortest::MeanAbsoluteDifference(held, picture));
  ASSERT_EQ(diff.size(), pictures) << "ffmpeg's decode of " << ffmpeg_input << " has another size or count";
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
    ASSERT_FALSE(qortest::ReadFixture(std::string(c.name) + ".avi").empty()) << "media fixtures missing";
    qortest::ScratchDir scratch(std::string("last-") + c.name);
    PlaysToItsLastPicture(path, c.hevc, 30, c.last_pts, "-i '" + path + "'", scratch.path());
  }
}

TEST(LastPicture, HevcRecordingsEndOnTheirLastPicture) {
  // 30 pictures with key frames at 0 and 25, as in the AVI files.
  constexpr int kPictures = 30;
  const std::string stream = qortest::FixtureDir() + "/hevc_352x288.265";
  ASSERT_FALSE(qortest::ReadFixture("hevc_352x288.265").empty()) << "media fixtures missing";
  const std::string decoded = "-f hevc -i '" + stream + "' -frames:v " + std::to_string(kPictures);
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
