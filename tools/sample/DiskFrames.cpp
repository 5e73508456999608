/*
 * Builds the FramePlan lists a recorder block holds. VideoFrames turns access units into timed
 * picture frames, the payload builders lay out info and event bytes little-endian at fixed
 * offsets, and ByPts merges several per-channel lists into one timeline for a block.
 */
#include "tools/sample/DiskFrames.h"

#include <algorithm>

#include "common/le_bytes.h"
#include "common/BFrameRecord.h"

namespace qorsample {

std::vector<FramePlan> VideoFrames(const std::vector<AccessUnit>& units, size_t first, size_t count,
                                   uint32_t channel, int64_t t0_us, int64_t step_us) {
  std::vector<FramePlan> frames;
  // The loop stops at the end of units, so a count past it yields fewer frames; first 2, t0 1000
  // and step 40000 give pts 1000, 41000 and 81000.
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

std::vector<uint8_t> GpsInfoPayload(const GpsInfo_t& fix) {
  std::vector<uint8_t> p(32, 0);
  le::Put32(p.data(), 0);  // sub-kind 0
  uint8_t bytes[24];
  GpsInfoToBytes(fix, bytes);
  // Only the fix's first 20 of its 24 bytes are kept, and bytes 4-7 and 28-31 stay zero.
  std::copy(bytes, bytes + 20, p.begin() + 8);
  return p;
}

std::vector<uint8_t> GSensorInfoPayload(int16_t x, int16_t y, int16_t z, int16_t scale) {
  std::vector<uint8_t> p(28, 0);
  le::Put32(p.data(), 1);  // sub-kind 1
  le::Put16(p.data() + 10, uint16_t(x));
  le::Put16(p.data() + 12, uint16_t(y));
  le::Put16(p.data() + 14, uint16_t(z));
  le::Put16(p.data() + 24, uint16_t(scale));
  return p;
}

std::vector<uint8_t> EventPayload(uint64_t mask, int32_t code, int32_t state, uint32_t word16) {
  std::vector<uint8_t> p(32, 0);
  // The low word goes first, so payload bytes 0-7 hold the 64-bit mask little-endian.
  le::Put32(p.data(), uint32_t(mask));
  le::Put32(p.data() + 4, uint32_t(mask >> 32));
  p[9] = 1;
  le::Put32(p.data() + 16, word16);
  le::Put32(p.data() + 20, uint32_t(code));
  le::Put32(p.data() + 24, uint32_t(state));
  return p;
}

std::vector<FramePlan> ByPts(const std::vector<std::vector<FramePlan>>& lists) {
  std::vector<FramePlan> all;
  for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
  std::stable_sort(all.begin(), all.end(), [](const FramePlan& a, const FramePlan& b) { return a.pts_us < b.pts_us; });
  return all;
}

}  // namespace qorsample
