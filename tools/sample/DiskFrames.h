// Frames of recorder-disk blocks as a recorder stores them: pictures from access units, any
// payload, the info frames (a GPS fix, a G-sensor sample) and the event frames the block
// index lists.
#pragma once
#include <cstdint>
#include <vector>

#include "common/BFrameInfo.h"
#include "tools/sample/AnnexB.h"
#include "tools/sample/RecorderImage.h"

namespace qorsample {

// One frame per access unit units[first .. first + count) on `channel`: key frames type 1,
// the others type 0; pts from t0_us on in steps of step_us.
std::vector<FramePlan> VideoFrames(const std::vector<AccessUnit>& units, size_t first, size_t count,
                                   uint32_t channel, int64_t t0_us, int64_t step_us);

// A frame with the given payload.
FramePlan PayloadFrame(int64_t pts_us, uint32_t type, uint32_t channel, std::vector<uint8_t> payload);

// Info frame payloads: sub-kind 0, a GPS fix whose bytes 8-27 are the fix's bytes 0-19;
// sub-kind 1, a G-sensor sample (X at 10, Y at 12, Z at 14, scale at 24).
std::vector<uint8_t> GpsInfoPayload(const GpsInfo_t& fix);
std::vector<uint8_t> GSensorInfoPayload(int16_t x, int16_t y, int16_t z, int16_t scale);
// An event frame payload the block index lists (byte 9 = 1) with the type mask at 0, and the
// word the engine reads at 16, the alarm code at 20 and the state at 24.
std::vector<uint8_t> EventPayload(uint64_t mask, int32_t code, int32_t state, uint32_t word16 = 0);

// The frames of several lists in pts order; equal pts keep the order of the lists.
std::vector<FramePlan> ByPts(const std::vector<std::vector<FramePlan>>& lists);

}  // namespace qorsample
