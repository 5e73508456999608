#include "tests/player/sample_folder.h"

#include <mutex>

#include "common/utility.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"

namespace sampletest {
namespace {

struct FixtureStream {
  const char* file;
  int32_t width, height;
};

// One stream per channel, repeated from channel 4 on (see tests/fixtures/make_media.sh).
const FixtureStream kStreams[] = {
    {"sample_ch0.264", 352, 288},
    {"sample_ch1.264", 320, 240},
    {"sample_ch2.264", 384, 288},
    {"sample_ch3.264", 256, 192},
};

}  // namespace

const qorsample::SampleStreams& FixtureStreams() {
  static qorsample::SampleStreams s;
  static std::once_flag once;
  std::call_once(once, [] {
    for (const FixtureStream& f : kStreams) {
      qorsample::ChannelStream c;
      c.units = qortest::SplitAnnexB(qortest::ReadFixture(f.file), false);
      c.width = f.width;
      c.height = f.height;
      s.channels.push_back(std::move(c));
    }
    s.alaw = qortest::ReadFixture("tone.alaw");
    bool ok = s.alaw.size() >= 320;
    for (const auto& c : s.channels) ok = ok && !c.units.empty() && c.units[0].key;
    if (!ok) s.channels.clear();
  });
  return s;
}

namespace {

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

std::vector<SampleRecording> MakeSampleFolder(const std::string& folder, const SampleSpec& spec) {
  const qorsample::SampleStreams& s = FixtureStreams();
  if (s.channels.empty()) return {};
  return qorsample::MakeSampleFolder(folder, spec, s);
}

}  // namespace sampletest
