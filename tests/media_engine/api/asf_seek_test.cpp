// Seeks in a recording written through the writer exports, as the download writes one (a
// channel's pictures, sound and side data in the order the disk delivers them): ffprobe
// reads it cleanly, every picture plays as ffmpeg decodes it, and a seek while paused holds
// the picture due then, decoded from the key frame before it and captured as ffmpeg
// decodes it. The same pictures in an ASF file that ffmpeg wrote and in a QOR recording
// are played the same way for comparison. Around event records (which the writer keeps in
// the video stream of an ASF file) the same holds for ASF, QOR and ".264" recordings, and
// each event reaches the side-data callback once, just before the picture after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/le_bytes.h"
#include "media_engine/api/Vorpex.h"
#include "tests/media_engine/asf/asf_fixture.h"
#include "tests/media_engine/rfile/bsd_fixture.h"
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

// The kind a container stores a disk frame type as: key picture 0, other picture 1, sound
// 2, side data 3.
int32_t ContainerKind(uint32_t type) { return type == 1 ? 0 : type == 0 || type == 2 ? 1 : type == 3 ? 2 : 3; }

// A recorder's IO event record for an event frame: the frame's alarm code as the event
// type, and its state.
std::vector<uint8_t> QorEventRecord(const std::vector<uint8_t>& event_frame) {
  IoEventInfo_t event{};
  event.type = le::I32(event_frame.data() + 20);
  event.state = le::I32(event_frame.data() + 24);
  return qorsample::QorSideRecord(nullptr, nullptr, nullptr, &event);
}

// Key pictures as "ifrm", the others as "pfrm", sound as "afrm"; an event frame becomes an
// IO event record, any other side data a G-sensor record. `events` (optional) receives the
// event records as stored.
bool WriteQor(const std::string& path, const std::vector<qorsample::FramePlan>& frames,
              std::vector<std::vector<uint8_t>>* events = nullptr) {
  qorsample::QorRecording rec;
  rec.channel_mask = 1;
  rec.start_time = kFirstPts / 1000000;
  for (const qorsample::FramePlan& f : frames) {
    const int32_t kind = ContainerKind(f.type);
    std::vector<uint8_t> payload = f.payload;
    if (f.type == 4) {
      payload = QorEventRecord(f.payload);
      if (events) events->push_back(payload);
    } else if (kind == 3) {
      const qorsample::VehicleSample none;
      const GSensorInfo_t g = qorsample::GSensorOf(none);
      payload = qorsample::QorSideRecord(&g, nullptr, nullptr, nullptr);
    }
    rec.frames.push_back(qorsample::QorFrame{0, kind, static_cast<uint64_t>(f.pts_us), payload});
  }
  return qorsample::WriteQorFile(path, rec);
}

// The same frames as a ".264" file of one channel: an event frame becomes an alarm packet
// of its code and state, an info frame a G-sensor sample. `events` receives the records the
// reader makes of the alarms.
bool WriteBsd(const std::string& path, const std::vector<qorsample::FramePlan>& frames,
              std::vector<std::vector<uint8_t>>* events) {
  bsdtest::BsdRecording rec;
  rec.vchn_mask = 1;
  rec.channels = {0};
  for (const qorsample::FramePlan& f : frames) {
    bsdtest::BsdPacket p{0, f.type == 4 ? 4 : ContainerKind(f.type), f.pts_us, f.payload};
    if (p.type == 4) {
      p.payload = bsdtest::AlarmPayload(1, le::I32(f.payload.data() + 20), le::I32(f.payload.data() + 24));
      events->push_back(bsdtest::DeliveredPayload(p));
    } else if (p.type == 3) {
      p.payload = bsdtest::GSensorPayload(10, -20, 981);
    }
    rec.packets.push_back(p);
  }
  return bsdtest::WriteBsdFile(path, rec);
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
  std::vector<std::vector<uint8_t>> side_data;  // every record, in the order delivered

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
  static int32_t OnSideData(int32_t, const void* record, int32_t length, uint32_t, uint32_t, void* user) {
    Drawn* d = static_cast<Drawn*>(user);
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    std::lock_guard<std::mutex> g(d->mutex);
    d->side_data.emplace_back(bytes, bytes + (record && length > 0 ? length : 0));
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
  // Which of `events` were delivered since the last call, by their place in it, in the
  // order delivered; other side data is passed over.
  std::vector<int> TakeEvents(const std::vector<std::vector<uint8_t>>& events) {
    std::lock_guard<std::mutex> g(mutex);
    std::vector<int> found;
    for (const std::vector<uint8_t>& record : side_data)
      for (size_t k = 0; k < events.size(); ++k)
        if (record == events[k]) found.push_back(static_cast<int>(k));
    side_data.clear();
    return found;
  }
};

// A play handle on one file, drawing into a window of the pictures' size and reporting to
// `drawn`. Closed with the object.
class PlayFile {
 public:
  PlayFile(const std::string& path, Drawn* drawn) {
    window_.formats = QOR_PIXEL_BIT(QOR_PIXEL_YV12) | QOR_PIXEL_BIT(QOR_PIXEL_BGRX32);
    window_.present = [](QorWindow*, const QorCanvas*, const QorRect*) -> int32_t { return 0; };
    window_.post_message = [](QorWindow*, uint32_t, WPARAM, LPARAM) -> int32_t { return 0; };
    window_.get_size = [](QorWindow*, int32_t* w, int32_t* h) -> int32_t {
      *w = kWidth;
      *h = kHeight;
      return 0;
    };
    char paths[1][MAX_PATH] = {};
    std::strncpy(paths[0], path.c_str(), MAX_PATH - 1);
    const HWND windows[1] = {&window_};
    if (ASF_OpenFile(paths, windows, 1, nullptr, 0, 0, &h_, 3, 0) != 0) {
      h_ = nullptr;
      return;
    }
    ASF_SetDisplayCallBack(h_, drawn, &Drawn::OnDisplay);
    ASF_SetEndCallBack(h_, drawn, &Drawn::OnEnd);
    ASF_SetBFrameCallBack(h_, drawn, &Drawn::OnSideData);
  }
  PlayFile(const PlayFile&) = delete;
  PlayFile& operator=(const PlayFile&) = delete;
  ~PlayFile() {
    if (!h_) return;
    ASF_Stop(h_);
    ASF_CloseFile(h_);
  }
  ASF_HANDLE handle() const { return h_; }

 private:
  QorWindow window_{};
  ASF_HANDLE h_ = nullptr;
};

// Whether `captured` (a snapshot) shows picture `due` of `bgr`: within 2 on average of
// ffmpeg's colour conversion, and closer to it than to any other picture.
::testing::AssertionResult ShowsPicture(const std::vector<uint8_t>& captured,
                                        const std::vector<std::vector<uint8_t>>& bgr, int due) {
  if (captured.size() != kBgrBytes) return ::testing::AssertionFailure() << "no snapshot of the picture's size";
  const double mad = qortest::MeanAbsoluteDifference(captured, bgr[size_t(due)]);
  int closest = -1;
  for (int n = 0; n < int(bgr.size()); ++n)
    if (closest < 0 || qortest::MeanAbsoluteDifference(captured, bgr[size_t(n)]) <
                           qortest::MeanAbsoluteDifference(captured, bgr[size_t(closest)]))
      closest = n;
  if (mad <= 2.0 && closest == due) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "mean absolute difference " << mad << " from picture " << due
                                       << ", closest to picture " << closest;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

// The test pattern's pictures, coded: kPictures of kWidth x kHeight. False with `error` set
// when they could not be coded.
bool CodePattern(bool moving_stripes, std::vector<qorsample::AccessUnit>* units, std::string* error) {
  qorsample::PatternSpec pattern;
  pattern.width = kWidth;
  pattern.height = kHeight;
  pattern.pictures = kPictures;
  pattern.moving_stripes = moving_stripes;
  return qorsample::EncodePattern(pattern, units, error);
}

class AsfSeek : public ::testing::Test {
 protected:
  void SetUp() override {
    ASF_WriteReset();
    std::vector<qorsample::AccessUnit> units;
    std::string error;
    ASSERT_TRUE(CodePattern(false, &units, &error)) << error;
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
    Drawn drawn;
    PlayFile play(file.path, &drawn);
    const ASF_HANDLE h = play.handle();
    ASSERT_TRUE(h);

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
      EXPECT_TRUE(ShowsPicture(qortest::ReadBmpAsBgr24(bmp), bgr, seek.due));
    }
  }
}

// The events of the recording below: 2 ms after pictures 20 and 60, each with its own type
// mask, alarm code and state.
struct EventAt {
  int after;  // the picture before it
  uint64_t mask;
  int32_t code, state;
};
constexpr EventAt kEvents[] = {{20, 0x4, 8, 1}, {60, 0x10, 10, 1}};
constexpr int64_t kSoundUs = 12500;

// One channel with events as a recorder disk delivers it: key pictures (type 1) every 25
// and the others alternately type 0 and type 2, G.711 sound every 12.5 ms, an info frame
// 1 ms after pictures 3, 13, ..., 93 and the event frames (type 4), in pts order.
std::vector<qorsample::FramePlan> EventChannelFrames(const std::vector<qorsample::AccessUnit>& units) {
  std::vector<qorsample::FramePlan> video, other;
  uint32_t other_type = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    const int64_t pts = kFirstPts + int64_t(i) * qorsample::kPictureUs;
    uint32_t type = 1;
    if (!units[i].key) {
      type = other_type;
      other_type = 2 - other_type;
    }
    video.push_back(qorsample::PayloadFrame(pts, type, kSlot, units[i].bytes));
    if (i % 10 == 3)
      other.push_back(qorsample::PayloadFrame(pts + 1000, 5, kSlot, qorsample::GSensorInfoPayload(10, -20, 981, 64)));
  }
  for (const EventAt& e : kEvents)
    other.push_back(qorsample::PayloadFrame(kFirstPts + e.after * qorsample::kPictureUs + 2000, 4, kSlot,
                                            qorsample::EventPayload(e.mask, e.code, e.state)));
  for (int64_t t = 0; t < int64_t(units.size()) * qorsample::kPictureUs; t += kSoundUs)
    other.push_back(qorsample::PayloadFrame(kFirstPts + t, 3, kSlot, qorsample::SampleSound(kFirstPts + t, kSoundUs)));
  return qorsample::ByPts({video, other});
}

class EventSeek : public ::testing::Test {
 protected:
  void SetUp() override {
    ASF_WriteReset();
    std::vector<qorsample::AccessUnit> units;
    std::string error;
    ASSERT_TRUE(CodePattern(true, &units, &error)) << error;
    frames_ = EventChannelFrames(units);
    // ffmpeg's pictures come from the coded pictures alone, whatever a container adds.
    std::vector<uint8_t> stream;
    for (const qorsample::AccessUnit& u : units) stream.insert(stream.end(), u.bytes.begin(), u.bytes.end());
    ASSERT_TRUE(qortest::WriteFileBytes(dir_.File("pictures.h264"), stream));
    const std::string input = "-f h264 -i '" + dir_.File("pictures.h264") + "'";
    yuv_ = qortest::FfmpegPictures(input, "yuv420p", kYuvBytes);
    bgr_ = qortest::FfmpegPictures(input, "bgr24", kBgrBytes);
    ASSERT_EQ(yuv_.size(), size_t(kPictures));
    ASSERT_EQ(bgr_.size(), size_t(kPictures));
  }

  qortest::ScratchDir dir_{"event_seek"};
  std::vector<qorsample::FramePlan> frames_;
  std::vector<std::vector<uint8_t>> yuv_, bgr_;
};

// Played to the end, every picture is as ffmpeg decodes it and each event reaches the
// side-data callback once. Then, paused, seeks just before and just after each event hold
// the picture due, and the events between the key frame and that picture reach the
// callback once more, those after it not yet: what playing shows and hands out by then.
TEST_F(EventSeek, PausedSeeksAroundEventsHoldThePictureDueAndHandOutEachEventOnce) {
  struct File {
    std::string kind, path;
    int64_t base_pts;  // picture 0's pts
    std::vector<std::vector<uint8_t>> events;  // each event as the side-data callback gets it
  };
  File asf{"ASF", dir_.File("events.asf"), 0, {}};
  for (const qorsample::FramePlan& f : frames_)
    if (f.type == 4) asf.events.push_back(f.payload);  // as the recorder stored it
  ASSERT_EQ(WriteAsf(asf.path, frames_), "");
  File qor{"QOR", dir_.File("events.qor"), kFirstPts, {}};
  ASSERT_TRUE(WriteQor(qor.path, frames_, &qor.events));
  File bsd{"BSD", dir_.File("events.264"), kFirstPts, {}};
  ASSERT_TRUE(WriteBsd(bsd.path, frames_, &bsd.events));

  const struct {
    int32_t ms;
    int key, due;
    std::vector<int> events;  // handed out on the way from the key frame to the picture due
  } seeks[] = {
      {2460, 50, 61, {1}},  // the first picture after the second event
      {2420, 50, 60, {}},   // the picture before it
      {2410, 50, 60, {}},   // past the event's time, before the picture that follows it
      {2500, 50, 62, {1}},
      {840, 0, 21, {0}},    // the first picture after the first event
      {800, 0, 20, {}},
      {1020, 25, 25, {}},   // a key frame after an event
  };

  for (const File& file : {asf, qor, bsd}) {
    SCOPED_TRACE(file.kind);
    ASSERT_EQ(file.events.size(), std::size(kEvents));
    Drawn drawn;
    PlayFile play(file.path, &drawn);
    const ASF_HANDLE h = play.handle();
    ASSERT_TRUE(h);
    // Picture 0 of an ASF file has pts 0, which the check cannot tell from a redraw.
    const int first_told = file.base_pts == 0 ? 1 : 0;

    ASSERT_EQ(ASF_Play(h), 0);
    ASSERT_TRUE(drawn.Until([](const Drawn& d) { return d.ends > 0; }, 30));
    ASF_Pause(h, 1);
    std::string wrong;
    EXPECT_EQ(drawn.Take(file.base_pts, yuv_, &wrong), Range(first_told, kPictures - 1));
    EXPECT_EQ(wrong, "");
    EXPECT_EQ(drawn.TakeEvents(file.events), (std::vector<int>{0, 1}));

    for (const auto& seek : seeks) {
      SCOPED_TRACE("seek to " + std::to_string(seek.ms) + " ms");
      ASSERT_EQ(ASF_SetPlayTime(h, seek.ms), 0);
      const int64_t due_pts = file.base_pts + seek.due * qorsample::kPictureUs;
      EXPECT_TRUE(drawn.Until(
          [due_pts](const Drawn& d) {
            for (const auto& p : d.pictures)
              if (p.first == due_pts) return true;
            return false;
          },
          10));
      const std::string bmp = dir_.File("held.bmp");
      EXPECT_EQ(ASF_CaptureBMP(h, 0, bmp.c_str()), 0);
      EXPECT_TRUE(ShowsPicture(qortest::ReadBmpAsBgr24(bmp), bgr_, seek.due));
      wrong.clear();
      EXPECT_EQ(drawn.Take(file.base_pts, yuv_, &wrong), Range(std::max(seek.key, first_told), seek.due));
      EXPECT_EQ(wrong, "");
      EXPECT_EQ(drawn.TakeEvents(file.events), seek.events);
    }
  }
}

}  // namespace
