// The device access of the partition-management calls, the only ones that write. Writing
// asks for exclusive use of a block device (the kernel refuses it while a file system on
// the drive is mounted or another program holds it exclusively), and changes are flushed
// to the device before a call reports success.
#pragma once
#include <cstddef>
#include <cstdint>

#include "disk_reader/api/Trevask.h"

namespace trevask {

class ManagedDevice {
 public:
  enum class Mode { kRead, kWriteExclusive, kWrite };

  ManagedDevice() = default;
  ~ManagedDevice();
  ManagedDevice(const ManagedDevice&) = delete;
  ManagedDevice& operator=(const ManagedDevice&) = delete;

  // Opens the drive of the record and checks that the partition lies inside it.
  bool Open(const MediaPartInfo_t& part, Mode mode);

  // Partition-relative transfers; false for a range outside the partition or a short
  // or failed transfer.
  bool Read(uint64_t pos, void* dst, size_t count) const;
  bool Write(uint64_t pos, const void* src, size_t count) const;
  // Flushes written data to the device.
  bool Sync() const;

  uint64_t length() const { return length_; }

 private:
  bool InPart(uint64_t pos, size_t count) const { return pos <= length_ && count <= length_ - pos; }

  int fd_ = -1;
  bool writable_ = false;
  uint64_t offset_ = 0;
  uint64_t length_ = 0;
};

}  // namespace trevask
