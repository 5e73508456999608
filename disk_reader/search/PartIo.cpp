/*
 * Checks a drive text and a partition range once at open, then serves reads that are bounded by
 * the partition and counted call by call.
 */
#include "disk_reader/search/PartIo.h"

#include <cstring>
#include <string>

#include "disk_reader/device/DrivePath.h"

namespace trevask {

bool PartIo::Open(const char* path_text, uint64_t part_offset, uint64_t part_length) {
  if (!path_text || std::strlen(path_text) >= kDevicePathSize) return false;
  std::string path;
  if (!ResolveDevicePath(path_text, &path)) return false;
  // The partition must be addressable with signed 64-bit device offsets.
  if (part_offset > uint64_t(INT64_MAX) || part_length > uint64_t(INT64_MAX) - part_offset) return false;
  if (!device_.Open(path, RawDevice::Access::kReadOnly)) return false;
  part_offset_ = part_offset;
  part_length_ = part_length;
  return true;
}

bool PartIo::Read(uint64_t pos, void* dst, size_t count) {
  if (!device_.IsOpen() || !dst) return false;
  // Testing count against length minus pos cannot overflow the way pos + count could. A range that
  // ends exactly at the partition's end is allowed.
  if (pos > part_length_ || count > part_length_ - pos) return false;
  // The counters grow before the device is asked, so failed reads count too.
  ++read_calls_;
  read_bytes_ += count;
  const int64_t got = device_.ReadAt(dst, count, int64_t(part_offset_ + pos));
  return got == int64_t(count);
}

}  // namespace trevask
