// Building blocks of test recorder disks with real pictures: frames from the H.264 media
// fixtures, side-data frames as a recorder stores them, and whole disks with a partition
// table in front of the recorder partition.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/media_engine/rfile/qor_fixture.h"

namespace trevask_test {

constexpr int64_t kUsPerSecond = 1000000;

// One frame per access unit units[first .. first + count) on `channel`: key frames type 1,
// the others type 0; pts from t0_us on in steps of step_us.
std::vector<FramePlan> VideoFrames(const std::vector<qortest::AccessUnit>& units, size_t first, size_t count,
                                   uint32_t channel, int64_t t0_us, int64_t step_us);

// A frame with the given payload.
FramePlan PayloadFrame(int64_t pts_us, uint32_t type, uint32_t channel, std::vector<uint8_t> payload);

// Info frame payloads: sub-kind 0, a GPS fix whose bytes 8-27 are GpsInfo_t bytes 0-19
// (status 'A', the given latitude degrees); sub-kind 1, a G-sensor sample.
std::vector<uint8_t> GpsInfoPayload(uint8_t lat_deg);
std::vector<uint8_t> GSensorInfoPayload(int16_t x, int16_t y, int16_t z, int16_t scale);
// An event frame payload the block index lists (byte 9 = 1) with the type mask at 0, and the
// word the engine reads at 16, the alarm code at 20 and the state at 24.
std::vector<uint8_t> EventPayload(uint64_t mask, int32_t code, int32_t state, uint32_t word16 = 0);

// The frames of several lists in pts order; equal pts keep the order of the lists.
std::vector<FramePlan> ByPts(const std::vector<std::vector<FramePlan>>& lists);

// A disk image with an MBR: a partition whose head is not a recorder's first, then the
// recorder partition at part_offset (a multiple of 1 MiB). False on a write failure.
bool WriteTableDisk(const std::string& path, uint64_t part_offset, const PartPlan& part,
                    const std::vector<BlockPlan>& blocks, std::vector<BlockLayout>* layouts = nullptr);

// Points drive 0 (TREVASK_DISKS) at a path for the object's life.
class DriveZero {
 public:
  explicit DriveZero(const std::string& path);
  ~DriveZero();
  DriveZero(const DriveZero&) = delete;
  DriveZero& operator=(const DriveZero&) = delete;
};

}  // namespace trevask_test
