#include "tests/disk_reader/support/RecorderScene.h"

#include <algorithm>
#include <cstdlib>

#include "tests/disk_reader/search/search_image.h"

namespace trevask_test {

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

}  // namespace

std::vector<FramePlan> VideoFrames(const std::vector<qortest::AccessUnit>& units, size_t first, size_t count,
                                   uint32_t channel, int64_t t0_us, int64_t step_us) {
  std::vector<FramePlan> frames;
  for (size_t i = first; i < first + count && i < units.size(); ++i) {
    frames.push_back(PayloadFrame(t0_us + int64_t(i - first) * step_us, units[i].key ? 1 : 0, channel, units[i].bytes));
  }
  return frames;
}

FramePlan PayloadFrame(int64_t pts_us, uint32_t type, uint32_t channel, std::vector<uint8_t> payload) {
  FramePlan f;
  f.pts_us = pts_us;
  f.type = type;
  f.channel = channel;
  f.payload = std::move(payload);
  return f;
}

std::vector<uint8_t> GpsInfoPayload(uint8_t lat_deg) {
  std::vector<uint8_t> p(32, 0);
  Put32(p, 0, 0);  // sub-kind 0
  p[8] = 'A';
  p[9] = 0;
  Put16(p, 10, 6000);  // 60 km/h
  p[12] = lat_deg;
  p[13] = 12;
  p[14] = 13;
  p[15] = 24;
  Put32(p, 16, 123456789);
  Put32(p, 20, uint32_t(-42));
  Put16(p, 24, 27000);
  p[26] = 'N';
  p[27] = 'E';
  p[28] = 0xEE;  // beyond the fix: not carried into the record
  return p;
}

std::vector<uint8_t> GSensorInfoPayload(int16_t x, int16_t y, int16_t z, int16_t scale) {
  std::vector<uint8_t> p(28, 0);
  Put32(p, 0, 1);  // sub-kind 1
  Put16(p, 10, uint16_t(x));
  Put16(p, 12, uint16_t(y));
  Put16(p, 14, uint16_t(z));
  Put16(p, 24, uint16_t(scale));
  return p;
}

std::vector<uint8_t> EventPayload(uint64_t mask, int32_t code, int32_t state, uint32_t word16) {
  std::vector<uint8_t> p(32, 0);
  Put32(p, 0, uint32_t(mask));
  Put32(p, 4, uint32_t(mask >> 32));
  p[9] = 1;
  Put32(p, 16, word16);
  Put32(p, 20, uint32_t(code));
  Put32(p, 24, uint32_t(state));
  return p;
}

std::vector<FramePlan> ByPts(const std::vector<std::vector<FramePlan>>& lists) {
  std::vector<FramePlan> all;
  for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
  std::stable_sort(all.begin(), all.end(), [](const FramePlan& a, const FramePlan& b) { return a.pts_us < b.pts_us; });
  return all;
}

bool WriteTableDisk(const std::string& path, uint64_t part_offset, const PartPlan& part,
                    const std::vector<BlockPlan>& blocks, std::vector<BlockLayout>* layouts) {
  constexpr uint64_t kForeignOffset = 1 << 20;
  if (part_offset < kForeignOffset + (2 << 20)) return false;
  {
    FileSink sink(path);
    if (!sink.ok()) return false;
    ImageWriter writer(&sink, part, part_offset);
    if (!writer.WriteHead()) return false;
    if (layouts) layouts->clear();
    for (size_t i = 0; i < blocks.size(); ++i) {
      BlockLayout layout;
      if (!writer.WriteBlock(uint32_t(i), blocks[i], &layout)) return false;
      if (layouts) layouts->push_back(layout);
    }
    // The foreign partition starts with the flag of another part kind.
    const uint8_t other[4] = {0x55, 0xAA, 0x55, 0xAA};
    if (!sink.WriteAt(other, sizeof other, kForeignOffset)) return false;
    ImageWriter probe(&sink, part, part_offset);
    const uint64_t end = part_offset + probe.PartLength();
    if (!searchtest::WriteMbrDisk(path, end,
                                  {{kForeignOffset, part_offset - kForeignOffset - (1 << 20), 0x83, false, ""},
                                   {part_offset, probe.PartLength(), 0x07, false, ""}}))
      return false;
  }
  return true;
}

DriveZero::DriveZero(const std::string& path) { setenv("TREVASK_DISKS", path.c_str(), 1); }
DriveZero::~DriveZero() { unsetenv("TREVASK_DISKS"); }

}  // namespace trevask_test
