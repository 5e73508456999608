/*
 * Builds the synthetic content of QOR test recordings from fixture media: GPS side-data records,
 * G.726 voice cut into fixed blocks, and a two-channel recording. MakeFixtureRecording gathers
 * H.264 frames on channel 0, HEVC frames on channel 2, GPS records after some frames and voice on
 * channel 0 into one list. It then orders the whole list by pts.
 */
#include "tests/media_engine/rfile/qor_fixture.h"

#include <algorithm>

#include "common/BFrameInfo.h"
#include "tests/support/test_support.h"

namespace qortest {

// Every field is fixed except the status and the latitude degrees, so records differ only where a
// test wants them to. The record carries only the GPS part, with no other side data.
std::vector<uint8_t> GpsRecord(uint8_t status, uint8_t lat_deg) {
  GpsInfo_t g{};
  g.status = status;
  g.speed = 5000;
  g.lat_deg = lat_deg;
  g.lat_min = 30;
  g.lon_deg = 13;
  g.lon_min = 15;
  g.lat_sec = 123456789;
  g.lon_sec = -5;
  g.heading = 9000;
  g.ns = 'N';
  g.ew = 'E';
  return qorsample::QorSideRecord(nullptr, nullptr, &g, nullptr);
}

// Cuts the stream into 100-byte payloads; a tail shorter than 100 bytes is dropped. Each block
// gets a 4-byte head whose third byte is half the payload, here 50.
std::vector<std::vector<uint8_t>> VoiceBlocks(const std::vector<uint8_t>& g726) {
  constexpr size_t kPayload = 100;
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t off = 0; off + kPayload <= g726.size(); off += kPayload) {
    std::vector<uint8_t> block = {0x00, 0x01, static_cast<uint8_t>(kPayload / 2), 0x00};
    block.insert(block.end(), g726.begin() + static_cast<long>(off), g726.begin() + static_cast<long>(off + kPayload));
    blocks.push_back(std::move(block));
  }
  return blocks;
}

QorRecording MakeFixtureRecording() {
  QorRecording rec;
  rec.channel_mask = 0x5;  // channels 0 and 2
  rec.record_type = 1;
  rec.start_time = kFixtureStart;
  const std::vector<AccessUnit> h264 = SplitAnnexB(ReadFixture("h264_352x288.264"), false);
  const std::vector<AccessUnit> hevc = SplitAnnexB(ReadFixture("hevc_352x288.265"), true);
  const std::vector<uint8_t> g726 = ReadFixture("tone40.g726");
  // When any fixture file is missing, the recording comes back with no frames, which callers can
  // detect.
  if (h264.empty() || hevc.empty() || g726.empty()) return rec;

  std::vector<QorFrame> all;
  auto video = [&all](const std::vector<AccessUnit>& units, uint32_t chn, uint64_t pts0) {
    for (size_t i = 0; i < units.size(); ++i) {
      const uint64_t pts = pts0 + i * 40000u;
      all.push_back(QorFrame{chn, units[i].key ? 0 : 1, pts, units[i].bytes});
      // A GPS record follows frames 12, 37, 62 and so on, 1 µs after its frame; only the first has
      // status 'V'.
      if (i % 25 == 12) all.push_back(QorFrame{chn, 3, pts + 1, GpsRecord(i == 12 ? 'V' : 'A', static_cast<uint8_t>(40 + chn))});
    }
  };
  video(h264, 0, kFixturePts0);
  video(hevc, 2, kFixturePts0 + 20000);
  // The recorder's 40 kbit/s G.726, one 20 ms block per frame, for channel 0 only.
  const std::vector<std::vector<uint8_t>> blocks = VoiceBlocks(g726);
  for (size_t i = 0; i < blocks.size(); ++i) all.push_back(QorFrame{0, 2, kFixturePts0 + 10000 + i * 20000u, blocks[i]});
  // A stable sort keeps frames with equal pts in the order they were added.
  std::stable_sort(all.begin(), all.end(), [](const QorFrame& a, const QorFrame& b) { return a.pts < b.pts; });
  rec.frames = std::move(all);
  return rec;
}

}  // namespace qortest
