// Positional access to a block device or an image file. Reading opens read-only; only the
// partition-management calls ask for write access. Short transfers and EINTR are retried,
// so a short result always means the end of the device (or, for writes, an error).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace trevask {

class RawDevice {
 public:
  enum class Access { kReadOnly, kReadWrite };

  RawDevice() = default;
  ~RawDevice();
  RawDevice(const RawDevice&) = delete;
  RawDevice& operator=(const RawDevice&) = delete;

  // Opens a file or device path as it stands (no drive naming, see DrivePath.h).
  bool Open(const std::string& path, Access access);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Bytes read at the offset (fewer only at the end of the device), or -1 on an error.
  int64_t ReadAt(void* dst, size_t count, int64_t offset) const;
  // Bytes written (all of them), or -1 on an error or on a read-only device.
  int64_t WriteAt(const void* src, size_t count, int64_t offset) const;

  // Size in bytes (block devices through the kernel, files from their length); -1 unknown.
  int64_t Size() const;
  // Logical sector size: the kernel's for block devices, 512 for files.
  uint32_t SectorSize() const;
  bool IsBlockDevice() const { return block_device_; }

 private:
  int fd_ = -1;
  bool block_device_ = false;
  bool writable_ = false;
};

}  // namespace trevask
