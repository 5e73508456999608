// Bounded positional reads inside one recorder partition, for the searchers and the dump.
// Each read asks the device for exactly the bytes the format needs: the searches jump
// from block head to block head across the whole partition, where a read-ahead cache
// would fetch megabytes per block that are never looked at.
#pragma once
#include <cstddef>
#include <cstdint>

#include "disk_reader/device/DrivePath.h"
#include "disk_reader/device/RawDevice.h"

namespace trevask {

class PartIo {
 public:
  // Resolves the drive text (see DrivePath.h) and opens the device read-only. False when
  // the path is missing or too long, names no drive, or cannot be opened.
  bool Open(const char* path_text, uint64_t part_offset, uint64_t part_length);
  void Close() { device_.Close(); }
  bool IsOpen() const { return device_.IsOpen(); }
  uint64_t length() const { return part_length_; }

  // Reads `count` bytes at a partition-relative position; false (and nothing promised in
  // `dst`) when the range leaves the partition or the device gives fewer bytes.
  bool Read(uint64_t pos, void* dst, size_t count);

  // Device reads issued and bytes asked for since opening.
  uint64_t read_calls() const { return read_calls_; }
  uint64_t read_bytes() const { return read_bytes_; }

 private:
  RawDevice device_;
  uint64_t part_offset_ = 0;
  uint64_t part_length_ = 0;
  uint64_t read_calls_ = 0;
  uint64_t read_bytes_ = 0;
};

}  // namespace trevask
