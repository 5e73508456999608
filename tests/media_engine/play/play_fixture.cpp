#include "tests/media_engine/play/play_fixture.h"

#include <algorithm>
#include <cstring>

#include "media_engine/sidedata/BFrameRecord.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"

namespace playtest {
namespace {

// A GPS record whose latitude seconds carry the record's number.
std::vector<uint8_t> NumberedRecord(int32_t number, char status) {
  std::vector<uint8_t> rec(4 + 24, 0);
  rec[0] = kBFrameGps;
  rec[2] = 4;
  GpsInfo_t gps{};
  gps.status = status;
  gps.lat_deg = 52;
  gps.lat_sec = number;
  gps.ns = 'N';
  gps.ew = 'E';
  GpsInfoToBytes(gps, rec.data() + 4);
  return rec;
}

}  // namespace

int32_t SideNumber(const uint8_t* record, int32_t length) {
  GpsInfo_t gps;
  if (!record || length < 0 || !BFrameGetGps(record, static_cast<size_t>(length), &gps)) return -1;
  return gps.lat_sec;
}

PlayRecording MakePlayRecording(const std::string& folder, const std::string& name, const PlayRecordingSpec& spec) {
  PlayRecording out;
  const std::vector<qortest::AccessUnit> units =
      qortest::SplitAnnexB(qortest::ReadFixture(spec.stream), false);
  const std::vector<uint8_t> alaw = qortest::ReadFixture("tone.alaw");
  if (units.empty() || (spec.audio && alaw.empty())) return out;

  qortest::QorRecording rec;
  rec.channel_mask = (1u << spec.channels) - 1u;
  rec.start_time = kStartSeconds;
  const int64_t pts0 = kStartSeconds * 1000000 + spec.start_offset_us;
  out.first_pts = pts0;
  out.channels.resize(static_cast<size_t>(spec.channels));
  int32_t number = 0;
  std::vector<qortest::QorFrame> all;
  for (int c = 0; c < spec.channels; ++c) {
    ChannelFrames& ch = out.channels[static_cast<size_t>(c)];
    const int64_t first = pts0 + c * spec.stagger_us;
    for (size_t i = 0; i < units.size(); ++i) {
      const int64_t pts = first + static_cast<int64_t>(i) * kFrameUs;
      all.push_back(qortest::QorFrame{static_cast<uint32_t>(c), units[i].key ? 0 : 1, static_cast<uint64_t>(pts),
                                      units[i].bytes});
      ch.picture_pts.push_back(pts);
      if (units[i].key) ch.key_pts.push_back(pts);
      const bool last = i + 1 == units.size();
      const int run = last ? spec.trailing_side
                           : (spec.side_run_every > 0 && i % static_cast<size_t>(spec.side_run_every) == 0
                                  ? spec.side_run_length
                                  : 0);
      for (int r = 0; r < run; ++r) {
        // Just after the picture, so the records follow it in file order.
        all.push_back(qortest::QorFrame{static_cast<uint32_t>(c), 3, static_cast<uint64_t>(pts + 1 + r),
                                        NumberedRecord(number, spec.only_first_fix && number > 0 ? 'V' : 'A')});
        ch.side_numbers.push_back(number++);
      }
    }
  }
  if (spec.audio) {
    // A-law: 320 bytes per 40 ms on channel 0.
    for (size_t off = 0, i = 0; off + 320 <= alaw.size(); off += 320, ++i) {
      all.push_back(qortest::QorFrame{0, 2, static_cast<uint64_t>(pts0 + 5000 + static_cast<int64_t>(i) * kFrameUs),
                                      std::vector<uint8_t>(alaw.begin() + static_cast<long>(off),
                                                           alaw.begin() + static_cast<long>(off + 320))});
    }
  }
  std::stable_sort(all.begin(), all.end(),
                   [](const qortest::QorFrame& a, const qortest::QorFrame& b) { return a.pts < b.pts; });
  rec.frames = std::move(all);
  out.path = folder + "/" + name;
  if (!qortest::WriteQorFile(out.path, rec)) out.path.clear();
  return out;
}

}  // namespace playtest
