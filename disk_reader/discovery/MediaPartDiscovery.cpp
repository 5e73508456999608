/*
 * Looks for recorder partitions in two passes. The first collects up to 20 partitions from the
 * tables of the first 10 drives. The second probes each one with a single read-only 512-byte read
 * at its start. Partitions whose first four bytes, read little-endian, equal the partition flag
 * are written to the caller's array in drive and table order.
 */
#include "disk_reader/discovery/MediaPartDiscovery.h"

#include <string>
#include <vector>

#include "common/le_bytes.h"
#include "disk_reader/device/DrivePath.h"
#include "disk_reader/device/RawDevice.h"
#include "disk_reader/discovery/PartitionTable.h"
#include "disk_reader/format/MediaPart.h"

namespace trevask {

bool ProbeMediaPart(const char* device_path, uint64_t offset) {
  RawDevice dev;
  // Looking is reading: the probe never asks for write access.
  if (!device_path || offset > uint64_t(INT64_MAX) || !dev.Open(device_path, RawDevice::Access::kReadOnly)) {
    return false;
  }
  uint8_t sector[512];
  if (dev.ReadAt(sector, sizeof(sector), int64_t(offset)) != int64_t(sizeof(sector))) return false;
  return le::U32(sector) == kMediaPartFlag;
}

int32_t GetMediaPartInfo(MediaPartInfo_t* out) {
  if (!out) return 0;
  struct Candidate {
    uint32_t drive;
    std::string path;
    DrivePartition part;
  };
  std::vector<Candidate> candidates;
  const std::vector<std::string> drives = ListDrives();
  for (size_t d = 0; d < drives.size() && d < size_t(kMaxDrives); ++d) {
    // The cap is checked before each drive and inside its partitions, so found never exceeds
    // kMaxCandidates entries of out.
    if (candidates.size() >= size_t(kMaxCandidates)) break;
    std::vector<DrivePartition> parts;
    // The drive number stays the list index even when drives are skipped, so it matches the
    // numbering that ResolveDevicePath uses.
    if (drives[d].empty() || !ListDrivePartitions(drives[d].c_str(), &parts)) continue;
    for (const DrivePartition& p : parts) {
      if (candidates.size() >= size_t(kMaxCandidates)) break;
      candidates.push_back({uint32_t(d), drives[d], p});
    }
  }
  int32_t found = 0;
  for (const Candidate& c : candidates) {
    if (!ProbeMediaPart(c.path.c_str(), c.part.offset)) continue;
    // Value-initialising zeros every field that is not set below.
    MediaPartInfo_t info{};
    info.DriveNo = c.drive;
    info.PartOffset = c.part.offset;
    info.PartLength = c.part.length;
    out[found++] = info;
  }
  return found;
}

}  // namespace trevask
