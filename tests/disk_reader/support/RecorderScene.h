// Building blocks of test recorder disks with real pictures: frames from the H.264 media
// fixtures, side-data frames as a recorder stores them (tools/sample/DiskFrames.h), and
// whole disks with a partition table in front of the recorder partition.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tools/sample/DiskFrames.h"

namespace trevask_test {

constexpr int64_t kUsPerSecond = 1000000;

using qorsample::ByPts;
using qorsample::EventPayload;
using qorsample::GSensorInfoPayload;
using qorsample::PayloadFrame;
using qorsample::VideoFrames;

// An info frame payload of sub-kind 0: a valid GPS fix at the given latitude degrees (and
// fixed minutes, seconds, longitude, 60 km/h, heading 270), with a marker byte after the fix
// that must not be carried into the record.
std::vector<uint8_t> GpsInfoPayload(uint8_t lat_deg);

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
