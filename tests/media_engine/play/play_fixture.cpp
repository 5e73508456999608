#include "tests/media_engine/play/play_fixture.h"

#include <algorithm>
#include <cstring>

#include "common/BFrameRecord.h"
#include "tests/media_engine/rfile/bsd_fixture.h"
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

// One packet of either container before it is written.
struct Packet {
  int channel;
  int kind;  // 0 key, 1 other video, 2 audio, 3 side data, 4 alarm
  int64_t pts;
  std::vector<uint8_t> payload;
  int32_t number;  // of a GPS record; -1 for other packets
};

// The side-data payload number k of a run: a numbered GPS record (QOR) or, in ".264"
// files, the container's GPS fix and G-sensor sample in turn.
Packet SidePacket(const PlayRecordingSpec& spec, int channel, int64_t pts, int run_index, int32_t* number) {
  const Container c = spec.container;
  if (c == Container::kQor) {
    const char status = spec.only_first_fix && *number > 0 ? 'V' : 'A';
    return Packet{channel, 3, pts, NumberedRecord(*number, status), (*number)++};
  }
  if (run_index % 2 == 1)
    return Packet{channel, 3, pts, bsdtest::GSensorPayload(static_cast<int16_t>(channel * 100 + run_index), -20, 981), -1};
  return Packet{channel, 3, pts, bsdtest::GpsPayload(*number), (*number)++};
}

bool WriteRecording(Container c, const std::string& path, const std::vector<Packet>& all, int channels) {
  if (c == Container::kQor) {
    qortest::QorRecording rec;
    rec.channel_mask = (1u << channels) - 1u;
    rec.start_time = kStartSeconds;
    for (const Packet& p : all)
      rec.frames.push_back(qortest::QorFrame{static_cast<uint32_t>(p.channel), p.kind, static_cast<uint64_t>(p.pts),
                                             p.payload});
    return qortest::WriteQorFile(path, rec);
  }
  bsdtest::BsdRecording rec;
  rec.vchn_mask = (1u << channels) - 1u;
  for (int ch = 0; ch < channels; ++ch) rec.channels.push_back(static_cast<uint8_t>(ch));
  uint64_t bytes = 0;
  for (const Packet& p : all) {
    rec.packets.push_back(bsdtest::BsdPacket{static_cast<uint8_t>(p.channel), p.kind, p.pts, p.payload});
    bytes += 28 + p.payload.size();
  }
  rec.total_size = static_cast<uint32_t>(std::max<uint64_t>(10u << 20, 0x500000 + bytes + (1 << 20)));
  return bsdtest::WriteBsdFile(path, rec);
}

}  // namespace

const char* SuffixOf(Container c) { return c == Container::kQor ? ".qor" : ".264"; }
const char* NameOf(Container c) { return c == Container::kQor ? "Qor" : "Bsd"; }

int32_t SideNumber(const uint8_t* record, int32_t length) {
  GpsInfo_t gps;
  if (!record || length < 0 || !BFrameGetGps(record, static_cast<size_t>(length), &gps)) return -1;
  return gps.lat_sec;
}

PlayRecording MakePlayRecording(const std::string& folder, const std::string& name, const PlayRecordingSpec& spec) {
  PlayRecording out;
  std::vector<qortest::AccessUnit> units = qortest::SplitAnnexB(qortest::ReadFixture(spec.stream), spec.hevc);
  if (spec.pictures > 0 && units.size() > static_cast<size_t>(spec.pictures))
    units.resize(static_cast<size_t>(spec.pictures));
  const std::vector<uint8_t> alaw = qortest::ReadFixture("tone.alaw");
  if (units.empty() || (spec.audio && alaw.empty())) return out;

  const int64_t pts0 = kStartSeconds * 1000000 + spec.start_offset_us;
  out.first_pts = pts0;
  out.channels.resize(static_cast<size_t>(spec.channels));
  int32_t number = 0;
  std::vector<Packet> all;
  for (int c = 0; c < spec.channels; ++c) {
    ChannelFrames& ch = out.channels[static_cast<size_t>(c)];
    const int64_t first = pts0 + c * spec.stagger_us;
    for (size_t i = 0; i < units.size(); ++i) {
      const int64_t pts = first + static_cast<int64_t>(i) * kFrameUs;
      all.push_back(Packet{c, units[i].key ? 0 : 1, pts, units[i].bytes, -1});
      ch.picture_pts.push_back(pts);
      if (units[i].key) ch.key_pts.push_back(pts);
      const bool last = i + 1 == units.size();
      const int run = last ? spec.trailing_side
                           : (spec.side_run_every > 0 && i % static_cast<size_t>(spec.side_run_every) == 0
                                  ? spec.side_run_length
                                  : 0);
      // Just after the picture, so the records follow it in file order.
      for (int r = 0; r < run; ++r) all.push_back(SidePacket(spec, c, pts + 1 + r, r, &number));
      if (spec.container == Container::kBsd && i % 25 == 12) {
        // Alarm codes 7 to 12 of the container; flags bit 0 or bit 12.
        const int32_t k = static_cast<int32_t>(i / 25);
        all.push_back(Packet{c, 4, pts + 10,
                             bsdtest::AlarmPayload(k % 2 ? 0x1000u : 0x1u, 7 + (c + k) % 6, k % 2), -1});
      }
    }
  }
  if (spec.audio) {
    // A-law: 320 bytes per 40 ms on channel 0.
    for (size_t off = 0, i = 0; off + 320 <= alaw.size(); off += 320, ++i) {
      all.push_back(Packet{0, 2, pts0 + 5000 + static_cast<int64_t>(i) * kFrameUs,
                           std::vector<uint8_t>(alaw.begin() + static_cast<long>(off),
                                                alaw.begin() + static_cast<long>(off + 320)),
                           -1});
    }
  }
  std::stable_sort(all.begin(), all.end(), [](const Packet& a, const Packet& b) { return a.pts < b.pts; });

  // What each player hands on, in file order.
  int64_t largest = pts0;
  for (const Packet& p : all) {
    largest = std::max(largest, p.pts);
    if (p.kind != 3 && p.kind != 4) continue;
    const std::vector<uint8_t> record =
        spec.container == Container::kQor
            ? p.payload
            : bsdtest::DeliveredPayload(bsdtest::BsdPacket{static_cast<uint8_t>(p.channel), p.kind, p.pts, p.payload});
    ChannelFrames& own = out.channels[static_cast<size_t>(p.channel)];
    own.side_records.push_back(record);
    if (p.number >= 0) own.side_numbers.push_back(p.number);
    if (p.kind == 4) {
      out.alarm = 1;
      if (p.channel != 0) out.channels[0].side_records.push_back(record);
    }
  }
  // A QOR channel lasts from its first to its last key frame, a ".264" file from its first
  // packet to its last; the later channels start less than a second after channel 0.
  const std::vector<int64_t>& keys = out.channels[0].key_pts;
  out.total_seconds = static_cast<int32_t>(
      spec.container == Container::kQor ? (keys.back() - keys.front()) / 1000000 : (largest - pts0) / 1000000);

  out.path = folder + "/" + name;
  if (!WriteRecording(spec.container, out.path, all, spec.channels)) out.path.clear();
  return out;
}

}  // namespace playtest
