#include "tools/sample/SampleMaker.h"

#include <sys/stat.h>
#include <thread>

#include "common/utility.h"
#include "tools/sample/QorFile.h"
#include "tools/sample/SampleDisk.h"
#include "tools/sample/TestPattern.h"
#include "tools/sample/VehicleTrack.h"

namespace qorsample {

const char* const kSampleRecordingsFolder = "recordings";
const char* const kSampleDiskImage = "recorder-disk.img";

namespace {

constexpr int kRecordingSeconds = 30;
constexpr int64_t kUsPerSecond = 1000000;

struct Drive {
  SYSTEMTIME start;
  int recordings;  // back to back, kRecordingSeconds each
  DriveSpec track;
  bool alarm;
};

SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME st{};
  st.wYear = WORD(year);
  st.wMonth = WORD(month);
  st.wDay = WORD(day);
  st.wHour = WORD(hour);
  st.wMinute = WORD(minute);
  st.wSecond = WORD(second);
  return st;
}

int64_t UnixOf(const SYSTEMTIME& st) {
  uint64_t secs = 0;
  SystemTimeToUnix(st, &secs);
  return int64_t(secs);
}

IoEventInfo_t Event(int32_t code, int32_t type, int32_t state) {
  IoEventInfo_t e{};
  e.code = code;
  e.type = type;
  e.state = state;
  return e;
}

// The side-data records of `length_us` of a drive from `from_us` on: the G-sensor every
// sample, the speed and the GPS fix with it on whole seconds; the collision and the brake
// around it when the drive has one.
std::vector<SideDataAt> SideData(const DriveSpec& drive, const std::vector<VehicleSample>& samples, int64_t from_us,
                                 int64_t length_us) {
  std::vector<SideDataAt> out;
  for (const VehicleSample& v : samples) {
    if (v.offset_us < from_us || v.offset_us >= from_us + length_us) continue;
    const GSensorInfo_t g = GSensorOf(v);
    const bool whole_second = v.offset_us % kUsPerSecond == 0;
    const SpeedInfo_t speed = SpeedOf(v);
    const GpsInfo_t fix = GpsOf(v);
    out.push_back(SideDataAt{v.offset_us - from_us + 1, QorSideRecord(&g, whole_second ? &speed : nullptr,
                                                                      whole_second ? &fix : nullptr, nullptr)});
  }
  if (drive.collision_us >= from_us && drive.collision_us < from_us + length_us) {
    const int64_t at = drive.collision_us - from_us;
    const IoEventInfo_t brake_on = Event(kIoCodeByType, kIoTypeBrake, 1),
                        crash = Event(kIoCodeCollision, kIoTypeNone, 1),
                        brake_off = Event(kIoCodeByType, kIoTypeBrake, 0);
    out.push_back(SideDataAt{at - kUsPerSecond / 2, QorSideRecord(nullptr, nullptr, nullptr, &brake_on)});
    out.push_back(SideDataAt{at, QorSideRecord(nullptr, nullptr, nullptr, &crash)});
    out.push_back(SideDataAt{at + 5 * kUsPerSecond, QorSideRecord(nullptr, nullptr, nullptr, &brake_off)});
  }
  return out;
}

SampleSpec FolderSpec() {
  DriveSpec crash;
  crash.start_km = 1.2;
  crash.collision_us = 18 * kUsPerSecond;
  DriveSpec morning, next_day;
  next_day.start_km = 0.5;
  const Drive drives[] = {
      {At(2024, 5, 14, 8, 10, 0), 2, morning, false},
      {At(2024, 5, 14, 17, 45, 0), 1, crash, true},
      {At(2024, 5, 15, 9, 20, 0), 2, next_day, false},
  };
  SampleSpec spec;
  for (const Drive& d : drives) {
    const int64_t length_us = int64_t(d.recordings) * kRecordingSeconds * kUsPerSecond;
    const std::vector<VehicleSample> samples = DriveSamples(d.track, length_us);
    for (int i = 0; i < d.recordings; ++i) {
      SampleRecordingSpec r;
      UnixToSystemTime(UnixOf(d.start) + int64_t(i) * kRecordingSeconds, &r.start);
      r.start.wDayOfWeek = 0;
      r.channels = 4;
      r.seconds = kRecordingSeconds;
      r.alarm = d.alarm;
      const int64_t from = int64_t(i) * kRecordingSeconds * kUsPerSecond;
      r.side_data = SideData(d.track, samples, from, int64_t(kRecordingSeconds) * kUsPerSecond);
      spec.recordings.push_back(std::move(r));
    }
  }
  return spec;
}

std::vector<DiskRecordingSpec> DiskSpec() {
  std::vector<DiskRecordingSpec> out(3);
  out[0].start = UnixOf(At(2024, 5, 14, 12, 0, 0));
  out[0].drive.start_km = 2.0;
  out[1].start = UnixOf(At(2024, 5, 14, 12, 30, 0));
  out[1].drive.start_km = 0.3;
  out[1].panic_us = 8 * kUsPerSecond;
  out[2].start = UnixOf(At(2024, 5, 15, 15, 0, 0));
  out[2].drive.start_km = 1.6;
  return out;
}

}  // namespace

bool MakeSampleStreams(SampleStreams* streams, std::string* error) {
  const PatternSpec specs[] = {
      {640, 360, 250, 1, 0},
      {640, 360, 250, 2, 1},
      {352, 288, 250, 3, 2},
      {352, 288, 250, 4, 3},
  };
  constexpr int kChannels = 4;
  streams->channels.assign(kChannels, ChannelStream{});
  streams->alaw.clear();
  std::string errors[kChannels];
  bool ok[kChannels] = {};
  // One encoder a channel, each on its own thread.
  std::vector<std::thread> threads;
  for (int c = 0; c < kChannels; ++c) {
    threads.emplace_back([&, c] {
      ChannelStream& s = streams->channels[size_t(c)];
      s.width = specs[c].width;
      s.height = specs[c].height;
      ok[c] = EncodePattern(specs[c], &s.units, &errors[c]);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int c = 0; c < kChannels; ++c) {
    if (!ok[c]) {
      if (error) *error = "channel " + std::to_string(c + 1) + ": " + errors[c];
      return false;
    }
  }
  return true;
}

bool MakeSample(const std::string& folder, std::vector<std::string>* written, std::string* error) {
  if (written) written->clear();
  SampleStreams streams;
  if (!MakeSampleStreams(&streams, error)) return false;
  const std::string recordings = folder + "/" + kSampleRecordingsFolder;
  if (::mkdir(recordings.c_str(), 0755) != 0) {
    if (error) *error = "cannot create " + recordings;
    return false;
  }
  const std::vector<SampleRecording> made = MakeSampleFolder(recordings, FolderSpec(), streams);
  if (made.empty()) {
    if (error) *error = "cannot write the recordings into " + recordings;
    return false;
  }
  const std::string disk = folder + "/" + kSampleDiskImage;
  if (!WriteSampleDisk(disk, DiskSpec(), streams, error)) return false;
  if (written) {
    for (const SampleRecording& r : made) written->push_back(r.path);
    written->push_back(disk);
  }
  return true;
}

}  // namespace qorsample
