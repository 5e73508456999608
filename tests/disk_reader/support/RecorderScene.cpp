#include "tests/disk_reader/support/RecorderScene.h"

#include <cstdlib>

#include "common/BFrameInfo.h"

namespace trevask_test {

std::vector<uint8_t> GpsInfoPayload(uint8_t lat_deg) {
  GpsInfo_t fix{};
  fix.status = 'A';
  fix.unit = 0;
  fix.speed = 6000;  // 60 km/h
  fix.lat_deg = lat_deg;
  fix.lat_min = 12;
  fix.lon_deg = 13;
  fix.lon_min = 24;
  fix.lat_sec = 123456789;
  fix.lon_sec = -42;
  fix.heading = 27000;
  fix.ns = 'N';
  fix.ew = 'E';
  std::vector<uint8_t> p = qorsample::GpsInfoPayload(fix);
  p[28] = 0xEE;  // beyond the fix: not carried into the record
  return p;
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
    if (!qorsample::WriteMbr(&sink, {{kForeignOffset, part_offset - kForeignOffset - (1 << 20), 0x83},
                                     {part_offset, writer.PartLength(), 0x07}}))
      return false;
  }
  return true;
}

DriveZero::DriveZero(const std::string& path) { setenv("TREVASK_DISKS", path.c_str(), 1); }
DriveZero::~DriveZero() { unsetenv("TREVASK_DISKS"); }

}  // namespace trevask_test
