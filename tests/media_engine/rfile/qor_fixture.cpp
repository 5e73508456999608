#include "tests/media_engine/rfile/qor_fixture.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "media_engine/RFile/qor_format.h"
#include "common/BFrameRecord.h"
#include "tests/support/test_support.h"

namespace qortest {
namespace {

struct Nal {
  size_t start;  // the start code's first byte
  size_t body;   // the NAL header's first byte
  size_t end;
};

std::vector<Nal> FindNals(const std::vector<uint8_t>& s) {
  std::vector<Nal> nals;
  size_t i = 0;
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      const size_t start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
      if (!nals.empty()) nals.back().end = start;
      nals.push_back(Nal{start, i + 3, s.size()});
      i += 3;
    } else {
      ++i;
    }
  }
  return nals;
}

}  // namespace

std::vector<AccessUnit> SplitAnnexB(const std::vector<uint8_t>& s, bool hevc) {
  std::vector<AccessUnit> units;
  bool has_picture = false;
  for (const Nal& n : FindNals(s)) {
    if (n.body + 2 >= n.end) continue;
    bool vcl, first_slice, key;
    if (hevc) {
      const int type = (s[n.body] >> 1) & 0x3F;
      vcl = type < 32;
      first_slice = vcl && (s[n.body + 2] & 0x80);
      key = type >= 16 && type <= 23;
    } else {
      const int type = s[n.body] & 0x1F;
      vcl = type >= 1 && type <= 5;
      first_slice = vcl && (s[n.body + 1] & 0x80);  // first_mb_in_slice == 0
      key = type == 5;
    }
    // A parameter set, SEI or delimiter after a picture, or a new picture's first slice,
    // opens the next access unit.
    if (units.empty() || (has_picture && (!vcl || first_slice))) {
      units.emplace_back();
      has_picture = false;
    }
    AccessUnit& au = units.back();
    au.bytes.insert(au.bytes.end(), s.begin() + static_cast<long>(n.start), s.begin() + static_cast<long>(n.end));
    if (vcl) has_picture = true;
    if (key) au.key = true;
  }
  return units;
}

bool WriteQorFile(const std::string& path, const QorRecording& rec) {
  uint64_t bytes = 0;
  for (const QorFrame& f : rec.frames) bytes += kQorFrameHeaderSize + f.payload.size();
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, static_cast<off_t>(kQorFrameOffset + bytes + 4096)) == 0;
  ::close(fd);
  if (!sized) return false;

  qor_handle_t* h = nullptr;
  if (qor_open(&h, path.c_str(), kQorModeWrite) != 0) return false;
  bool ok = qor_set_times(h, rec.start_time, rec.start_time) == 0;
  uint8_t priv[kQorPrivateSize] = {0};
  for (int i = 0; i < 4; ++i) {
    priv[8 + i] = static_cast<uint8_t>(rec.record_type >> (8 * i));
    priv[12 + i] = static_cast<uint8_t>(rec.channel_mask >> (8 * i));
  }
  ok = ok && qor_write_private(h, priv) == 0;
  uint8_t media[kQorMediaInfoSize] = {0};
  for (int c = 0; c < kQorMaxChannels; ++c)
    if (rec.channel_mask & (1u << c)) ok = ok && qor_write_media_info(h, media, c) == 0;
  for (const QorFrame& f : rec.frames)
    ok = ok && qor_write_frame(h, f.payload.data(), static_cast<int32_t>(f.payload.size()), f.channel, f.kind,
                               f.pts) == 0;
  ok = qor_close(h) == 0 && ok;
  return ok;
}

std::vector<uint8_t> GpsRecord(uint8_t status, uint8_t lat_deg) {
  std::vector<uint8_t> rec(28, 0);
  rec[0] = 0x08;
  rec[2] = 4;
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
  GpsInfoToBytes(g, rec.data() + 4);
  return rec;
}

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
  if (h264.empty() || hevc.empty() || g726.empty()) return rec;

  std::vector<QorFrame> all;
  auto video = [&all](const std::vector<AccessUnit>& units, uint32_t chn, uint64_t pts0) {
    for (size_t i = 0; i < units.size(); ++i) {
      const uint64_t pts = pts0 + i * 40000u;
      all.push_back(QorFrame{chn, units[i].key ? 0 : 1, pts, units[i].bytes});
      if (i % 25 == 12) all.push_back(QorFrame{chn, 3, pts + 1, GpsRecord(i == 12 ? 'V' : 'A', static_cast<uint8_t>(40 + chn))});
    }
  };
  video(h264, 0, kFixturePts0);
  video(hevc, 2, kFixturePts0 + 20000);
  // The recorder's 40 kbit/s G.726, one 20 ms block per frame, for channel 0 only.
  const std::vector<std::vector<uint8_t>> blocks = VoiceBlocks(g726);
  for (size_t i = 0; i < blocks.size(); ++i) all.push_back(QorFrame{0, 2, kFixturePts0 + 10000 + i * 20000u, blocks[i]});
  std::stable_sort(all.begin(), all.end(), [](const QorFrame& a, const QorFrame& b) { return a.pts < b.pts; });
  rec.frames = std::move(all);
  return rec;
}

}  // namespace qortest
