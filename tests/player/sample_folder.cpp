#include "tests/player/sample_folder.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "common/utility.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"

namespace sampletest {
namespace {

struct ChannelStream {
  const char* file;
  int32_t width, height;
};

// One stream per channel, repeated from channel 4 on (see tests/fixtures/make_media.sh).
const ChannelStream kStreams[] = {
    {"sample_ch0.264", 352, 288},
    {"sample_ch1.264", 320, 240},
    {"sample_ch2.264", 384, 288},
    {"sample_ch3.264", 256, 192},
};
constexpr int kStreamCount = 4;
constexpr int64_t kPictureUs = 40000;

struct LoadedStreams {
  std::vector<qortest::AccessUnit> units[kStreamCount];
  std::vector<size_t> keys[kStreamCount];  // indexes of the key pictures
  std::vector<uint8_t> alaw;
  bool ok = false;
};

const LoadedStreams& Streams() {
  static LoadedStreams s;
  static std::once_flag once;
  std::call_once(once, [] {
    s.ok = true;
    for (int i = 0; i < kStreamCount; ++i) {
      s.units[i] = qortest::SplitAnnexB(qortest::ReadFixture(kStreams[i].file), false);
      for (size_t k = 0; k < s.units[i].size(); ++k)
        if (s.units[i][k].key) s.keys[i].push_back(k);
      if (s.units[i].empty() || s.keys[i].empty() || !s.units[i][0].key) s.ok = false;
    }
    s.alaw = qortest::ReadFixture("tone.alaw");
    if (s.alaw.size() < 320) s.ok = false;
  });
  return s;
}

int64_t UnixOf(const SYSTEMTIME& st) {
  uint64_t secs = 0;
  SystemTimeToUnix(st, &secs);
  return static_cast<int64_t>(secs);
}

}  // namespace

SampleSpec StandardSample() {
  SampleSpec spec;
  auto add = [&spec](SYSTEMTIME start, int channels, bool alarm) {
    SampleRecordingSpec r;
    r.start = start;
    r.channels = channels;
    r.alarm = alarm;
    spec.recordings.push_back(r);
  };
  add(qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 4, false);
  add(qortest::MakeSystemTime(2024, 6, 1, 8, 5, 0), 4, true);
  add(qortest::MakeSystemTime(2024, 6, 1, 23, 59, 30), 4, false);
  add(qortest::MakeSystemTime(2024, 6, 2, 12, 0, 0), 1, false);
  add(qortest::MakeSystemTime(2024, 6, 2, 12, 30, 0), 6, false);
  add(qortest::MakeSystemTime(2024, 6, 5, 7, 5, 9), 4, true);
  return spec;
}

SampleSpec LargeSample(int count, int days, int interval_ms) {
  SampleSpec spec;
  spec.picture_interval_ms = interval_ms;
  spec.audio = false;
  const int64_t first = UnixOf(qortest::MakeSystemTime(2024, 6, 1, 0, 0, 0));
  const int per_day = days > 0 ? (count + days - 1) / days : count;
  // Recordings of one day follow each other from midnight, one minute apart.
  for (int i = 0; i < count; ++i) {
    SampleRecordingSpec r;
    const int64_t t = first + static_cast<int64_t>(i / per_day) * 86400 + static_cast<int64_t>(i % per_day) * 60;
    UnixToSystemTime(t, &r.start);
    r.start.wDayOfWeek = 0;
    r.seconds = 60;
    r.alarm = i % 10 == 9;
    spec.recordings.push_back(r);
  }
  return spec;
}

std::string SampleFileName(const SampleRecordingSpec& rec) {
  if (!rec.name.empty()) return rec.name;
  char name[64];
  std::snprintf(name, sizeof(name), "R%04u%02u%02u_%02u%02u%02u", rec.start.wYear, rec.start.wMonth, rec.start.wDay,
                rec.start.wHour, rec.start.wMinute, rec.start.wSecond);
  return std::string(name) + rec.suffix + ".qor";
}

std::vector<SampleRecording> MakeSampleFolder(const std::string& folder, const SampleSpec& spec) {
  const LoadedStreams& s = Streams();
  if (!s.ok) return {};
  const bool every_picture = spec.picture_interval_ms == 40;
  const int64_t interval_us = std::max(spec.picture_interval_ms, 40) * 1000LL;
  std::vector<SampleRecording> made;
  for (const SampleRecordingSpec& r : spec.recordings) {
    if (r.channels < 1 || r.channels > 8 || r.seconds < 1) return {};
    qortest::QorRecording rec;
    rec.channel_mask = (1u << r.channels) - 1u;
    rec.record_type = r.alarm ? 1u : 0u;
    rec.start_time = UnixOf(r.start);
    const int64_t pts0 = rec.start_time * 1000000;
    const int64_t span_us = static_cast<int64_t>(r.seconds) * 1000000;
    SampleRecording out;
    std::vector<qortest::QorFrame> all;
    for (int c = 0; c < r.channels; ++c) {
      const int k = spec.one_picture_size ? 0 : c % kStreamCount;
      const auto& units = s.units[k];
      const auto& keys = s.keys[k];
      // Pictures from 0 to the span inclusive, so the last one is a key picture exactly
      // at the span's end (the engine measures a channel from its first to its last key).
      size_t j = 0;
      for (int64_t t = 0;; t += interval_us, ++j) {
        if (t > span_us) t = span_us;
        const qortest::AccessUnit& au = every_picture ? units[j % units.size()] : units[keys[j % keys.size()]];
        all.push_back(qortest::QorFrame{static_cast<uint32_t>(c), au.key ? 0 : 1, static_cast<uint64_t>(pts0 + t),
                                        au.bytes});
        if (t == span_us) break;
      }
      out.widths.push_back(kStreams[k].width);
      out.heights.push_back(kStreams[k].height);
    }
    if (spec.audio) {
      const size_t chunks = s.alaw.size() / 320;
      for (int64_t i = 0; i * kPictureUs < span_us; ++i) {
        const size_t off = static_cast<size_t>(i) % chunks * 320;
        all.push_back(qortest::QorFrame{0, 2, static_cast<uint64_t>(pts0 + 5000 + i * kPictureUs),
                                        std::vector<uint8_t>(s.alaw.begin() + static_cast<long>(off),
                                                             s.alaw.begin() + static_cast<long>(off + 320))});
      }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const qortest::QorFrame& a, const qortest::QorFrame& b) { return a.pts < b.pts; });
    rec.frames = std::move(all);
    out.path = folder + "/" + SampleFileName(r);
    if (!qortest::WriteQorFile(out.path, rec)) return {};
    out.start = r.start;
    out.start.wDayOfWeek = 0;
    out.start.wMilliseconds = 0;
    out.duration_sec = r.seconds;
    out.channels = r.channels;
    out.alarm = r.alarm;
    made.push_back(std::move(out));
  }
  return made;
}

}  // namespace sampletest
