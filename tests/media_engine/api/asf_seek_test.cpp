// Seeks in a recording written through the writer exports, as the download writes one (a
// channel's pictures, sound and side data in the order the disk delivers them): ffprobe
// reads it cleanly, every picture plays as ffmpeg decodes it, and a seek while paused holds
// the picture due then, decoded from the key frame before it and captured as ffmpeg
// decodes it. The same pictures in an ASF file that ffmpeg wrote and in a QOR recording
// are played the same way for comparison.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/api/Vorpex.h"
#include "tests/media_engine/asf/asf_fixture.h"
#include "tests/support/picture_compare.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"
#include "tools/sample/DiskFrames.h"
#include "tools/sample/QorFile.h"
#include "tools/sample/TestPattern.h"
#include "tools/sample/VehicleTrack.h"

namespace {

constexpr int kWidth = 176, kHeight = 144, kPictures = 100;
constexpr int64_t kFirstPts = 1700000000000000;  // the recorder's clock, microseconds
constexpr int32_t kSlot = 3;
constexpr size_t kYuvBytes = size_t(kWidth) * kHeight * 3 / 2;
constexpr size_t kBgrBytes = size_t(kWidth) * kHeight * 3;

// One channel as a recorder disk delivers it: pictures every 40 ms with a key frame every
// 25, a sound frame after each picture, a G-sensor record every 200 ms and a GPS fix every
// second, in pts order.
std::vector<qorsample::FramePlan> ChannelFrames(const std::vector<qorsample::AccessUnit>& units) {
  std::vector<qorsample::FramePlan> video, side;
  for (size_t i = 0; i < units.size(); ++i) {
    const int64_t pts = kFirstPts + int64_t(i) * qorsample::kPictureUs;
    video.push_back(qorsample::PayloadFrame(pts, units[i].key ? 1 : 0, kSlot, units[i].bytes));
    const int64_t sound = pts + 5000;
    side.push_back(qorsample::PayloadFrame(sound, 3, kSlot, qorsample::SampleSound(sound, qorsample::kPictureUs)));
  }
  const int64_t span = int64_t(units.size()) * qorsample::kPictureUs;
  for (const qorsample::VehicleSample& v : qorsample::DriveSamples(qorsample::DriveSpec(), span)) {
    const int64_t pts = kFirstPts + v.offset_us + 1;
    side.push_back(qorsample::PayloadFrame(
        pts, 5, kSlot, qorsample::GSensorInfoPayload(v.gx, v.gy, v.gz, qorsample::kGSensorScale)));
    if (v.offset_us % 1000000 == 0)
      side.push_back(qorsample::PayloadFrame(pts, 5, kSlot, qorsample::GpsInfoPayload(qorsample::GpsOf(v))));
  }
  return qorsample::ByPts({video, side});
}

// Through the writer exports; "" when written, else what failed.
std::string WriteAsf(const std::string& path, const std::vector<qorsample::FramePlan>& frames) {
  const std::vector<uint8_t> user = asftest::UserData(108, kSlot, 1);
  const AsfVideoParam_t v{0, kWidth, kHeight, 16, 512, 25, 1, 0};
  const AsfAudioParam_t a = asftest::AudioParams(3);
  if (ASF_WriteOpenFile(kSlot, path.c_str(), &v, &a, user.data(), static_cast<int32_t>(user.size())) != 0)
    return "the slot does not open";
  for (const qorsample::FramePlan& f : frames) {
    const FrameInfo_t info{f.pts_us, f.type, f.channel, static_cast<uint32_t>(f.payload.size())};
    if (ASF_WriteFrameToFile(&info, f.payload.data()) != 0) {
      ASF_WriteCloseFile(kSlot);
      return "a frame was refused";
    }
  }
  return ASF_WriteCloseFile(kSlot) == 0 ? "" : "the file was not finished";
}

bool WriteQor(const std::string& path, const std::vector<qorsample::FramePlan>& frames) {
  qorsample::QorRecording rec;
  rec.channel_mask = 1;
  rec.start_time = kFirstPts / 1000000;
  for (const qorsample::FramePlan& f : frames) {
    const int32_t kind = f.type == 1 ? 0 : f.type == 0 ? 1 : f.type == 3 ? 2 : 3;
    std::vector<uint8_t> payload = f.payload;
    if (kind == 3) {
      const qorsample::VehicleSample none;
      const GSensorInfo_t g = qorsample::GSensorOf(none);
      payload = qorsample::QorSideRecord(&g, nullptr, nullptr, nullptr);
    }
    rec.frames.push_back(qorsample::QorFrame{0, kind, static_cast<uint64_t>(f.pts_us), payload});
  }
  return qorsample::WriteQorFile(path, rec);
}

std::string Shell(const std::string& command) {
  std::string out;
  qortest::RunCapture(command + " 2>&1", &out);
  return out;
}

// Every picture a play handle drew: its pts and its planes as Y, U, V (from the YV12
// canvas the display callback gets, which stores V before U).
struct Drawn {
  std::mutex mutex;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> pictures;
  int ends = 0;

  static int32_t OnDisplay(int32_t, HDC canvas, int32_t, int32_t, uint32_t lo, uint32_t hi, int32_t, int32_t,
                           void* user) {
    std::vector<uint8_t> planes;
    if (canvas && canvas->format == QOR_PIXEL_YV12 && canvas->width == kWidth && canvas->height == kHeight) {
      const int cs = canvas->stride / 2, cw = kWidth / 2, ch = kHeight / 2;
      const uint8_t* y = canvas->pixels;
      const uint8_t* v = y + canvas->stride * kHeight;
      const uint8_t* u = v + cs * ch;
      for (int r = 0; r < kHeight; ++r)
        planes.insert(planes.end(), y + r * canvas->stride, y + r * canvas->stride + kWidth);
      for (const uint8_t* plane : {u, v})
        for (int r = 0; r < ch; ++r) planes.insert(planes.end(), plane + r * cs, plane + r * cs + cw);
    }
    Drawn* d = static_cast<Drawn*>(user);
    std::lock_guard<std::mutex> g(d->mutex);
    d->pictures.emplace_back(static_cast<int64_t>((uint64_t{hi} << 32) | lo), std::move(planes));
    return 0;
  }
  static int32_t OnEnd(int32_t, void* user) {
    Drawn* d = static_cast<Drawn*>(user);
    std::lock_guard<std::mutex> g(d->mutex);
    ++d->ends;
    return 0;
  }
  // Waits at most `seconds` for `done` to hold over what was drawn.
  template <class Fn>
  ::testing::AssertionResult Until(Fn done, int seconds) {
    return qortest::WaitFor(
        [&] {
          std::lock_guard<std::mutex> g(mutex);
          return done(*this);
        },
        qortest::Seconds(seconds));
  }
  // The pictures drawn since the last call, by number (pts 0, a redraw, left out), with
  // the first mismatch against ffmpeg's planes noted in `wrong`.
  std::vector<int> Take(int64_t base_pts, const std::vector<std::vector<uint8_t>>& reference, std::string* wrong) {
    std::lock_guard<std::mutex> g(mutex);
    std::vector<int> numbers;
    for (const auto& [pts, planes] : pictures) {
      if (pts == 0) continue;
      const int64_t n = (pts - base_pts) / qorsample::kPictureUs;
      numbers.push_back(static_cast<int>(n));
      if (wrong->empty() && (n < 0 || n >= int64_t(reference.size()) || planes != reference[size_t(n)]))
        *wrong = "picture " + std::to_string(n) + " differs from ffmpeg's";
    }
    pictures.clear();
    return numbers;
  }
};

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

class AsfSeek : public ::testing::Test {
 protected:
  void SetUp() override {
    ASF_WriteReset();
    qorsample::PatternSpec pattern;
    pattern.width = kWidth;
    pattern.height = kHeight;
    pattern.pictures = kPictures;
    std::vector<qorsample::AccessUnit> units;
    std::string error;
    ASSERT_TRUE(qorsample::EncodePattern(pattern, &units, &error)) << error;
    frames_ = ChannelFrames(units);
    ASSERT_EQ(WriteAsf(written_, frames_), "");
  }

  qortest::ScratchDir dir_{"asf_seek"};
  const std::string written_ = dir_.File("written.asf");
  std::vector<qorsample::FramePlan> frames_;
};

TEST_F(AsfSeek, WrittenRecordingReadsCleanlyWithItsKeyFramesOnWholeSeconds) {
  EXPECT_EQ(Shell("ffprobe -v error -show_format -show_streams -show_packets '" + written_ + "' >/dev/null"), "");
  EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                  "-of csv=p=0 '" + written_ + "'"),
            "100\n");
  std::istringstream packets(
      Shell("ffprobe -v error -select_streams v:0 -show_entries packet=dts_time,flags -of csv=p=0 '" + written_ + "'"));
  std::string keys;
  for (std::string line; std::getline(packets, line);)
    if (line.find(",K") != std::string::npos) keys += line.substr(0, line.find(',')) + " ";
  EXPECT_EQ(keys, "0.000000 1.000000 2.000000 3.000000 ");
  EXPECT_EQ(Shell("ffmpeg -v error -i '" + written_ + "' -f null -"), "");
}

// Played to the end, then paused: each seek shows the pictures from the key frame at or
// before its time up to the one due, each as ffmpeg decodes it, and holds that one. The
// seek to 2,000 ms follows one to 1,980 ms, after which the key frame at 2,000 ms has been
// decoded ahead of its time but not shown.
TEST_F(AsfSeek, PausedSeeksHoldThePictureDueAsFfmpegDecodesIt) {
  const std::string remuxed = dir_.File("ffmpeg.asf"), qor = dir_.File("same.qor");
  ASSERT_EQ(Shell("ffmpeg -v error -i '" + written_ + "' -map 0:v -map 0:a -c copy -f asf '" + remuxed + "'"), "");
  ASSERT_TRUE(WriteQor(qor, frames_));
  const std::vector<std::vector<uint8_t>> yuv = qortest::FfmpegPictures("-i '" + written_ + "'", "yuv420p", kYuvBytes);
  const std::vector<std::vector<uint8_t>> bgr = qortest::FfmpegPictures("-i '" + written_ + "'", "bgr24", kBgrBytes);
  ASSERT_EQ(yuv.size(), size_t(kPictures));
  ASSERT_EQ(bgr.size(), size_t(kPictures));

  const struct {
    std::string path;
    int64_t base_pts;  // picture 0's pts
  } files[] = {{written_, 0}, {remuxed, 0}, {qor, kFirstPts}};
  const struct {
    int32_t ms;
    int key, due;
  } seeks[] = {{2500, 50, 62}, {1980, 25, 49}, {2000, 50, 50}, {3990, 75, 99}, {1020, 25, 25}};

  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    QorWindow window{};
    window.formats = QOR_PIXEL_BIT(QOR_PIXEL_YV12) | QOR_PIXEL_BIT(QOR_PIXEL_BGRX32);
    window.present = [](QorWindow*, const QorCanvas*, const QorRect*) -> int32_t { return 0; };
    window.post_message = [](QorWindow*, uint32_t, WPARAM, LPARAM) -> int32_t { return 0; };
    window.get_size = [](QorWindow*, int32_t* w, int32_t* h) -> int32_t {
      *w = kWidth;
      *h = kHeight;
      return 0;
    };
    char paths[1][MAX_PATH] = {};
    std::strncpy(paths[0], file.path.c_str(), MAX_PATH - 1);
    const HWND windows[1] = {&window};
    ASF_HANDLE h = nullptr;
    ASSERT_EQ(ASF_OpenFile(paths, windows, 1, nullptr, 0, 0, &h, 3, 0), 0);
    Drawn drawn;
    ASF_SetDisplayCallBack(h, &drawn, &Drawn::OnDisplay);
    ASF_SetEndCallBack(h, &drawn, &Drawn::OnEnd);

    ASSERT_EQ(ASF_Play(h), 0);
    ASSERT_TRUE(drawn.Until([](const Drawn& d) { return d.ends > 0; }, 30));
    ASF_Pause(h, 1);
    std::string wrong;
    const std::vector<int> played = drawn.Take(file.base_pts, yuv, &wrong);
    EXPECT_EQ(wrong, "");
    // Picture 0 of an ASF file has pts 0, which the check cannot tell from a redraw.
    EXPECT_EQ(played, Range(file.base_pts == 0 ? 1 : 0, kPictures - 1));

    for (const auto& seek : seeks) {
      SCOPED_TRACE("seek to " + std::to_string(seek.ms) + " ms");
      ASSERT_EQ(ASF_SetPlayTime(h, seek.ms), 0);
      const int64_t due_pts = file.base_pts + seek.due * qorsample::kPictureUs;
      const bool held = drawn.Until(
          [due_pts](const Drawn& d) {
            for (const auto& p : d.pictures)
              if (p.first == due_pts) return true;
            return false;
          },
          10);
      const std::string bmp = dir_.File("held.bmp");
      EXPECT_EQ(ASF_CaptureBMP(h, 0, bmp.c_str()), 0);
      wrong.clear();
      const std::vector<int> shown = drawn.Take(file.base_pts, yuv, &wrong);
      EXPECT_TRUE(held);
      EXPECT_EQ(wrong, "");
      EXPECT_EQ(shown, Range(seek.key, seek.due));
      // The capture against ffmpeg's colour conversion: within 2 on average, and closer to
      // the picture due than to any other.
      const std::vector<uint8_t> captured = qortest::ReadBmpAsBgr24(bmp);
      ASSERT_EQ(captured.size(), kBgrBytes) << "no snapshot of the picture's size";
      EXPECT_LE(qortest::MeanAbsoluteDifference(captured, bgr[size_t(seek.due)]), 2.0);
      int closest = -1;
      for (int n = 0; n < kPictures; ++n)
        if (closest < 0 || qortest::MeanAbsoluteDifference(captured, bgr[size_t(n)]) <
                               qortest::MeanAbsoluteDifference(captured, bgr[size_t(closest)]))
          closest = n;
      EXPECT_EQ(closest, seek.due);
    }
    ASF_Stop(h);
    ASF_CloseFile(h);
  }
}

}  // namespace
