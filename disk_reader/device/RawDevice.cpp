/*
 * Wraps one file descriptor for positional I/O. Open accepts only regular files and block devices.
 * ReadAt and WriteAt loop over pread and pwrite until the whole count has moved. Size and
 * SectorSize ask the kernel through ioctl for block devices and fall back to fstat or 512 for
 * files. Each call passes its own offset, so no file position is shared between callers.
 */
#include "disk_reader/device/RawDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trevask {

RawDevice::~RawDevice() { Close(); }

bool RawDevice::Open(const std::string& path, Access access) {
  // Closing first means a reopen leaves no earlier descriptor open and resets both flags.
  Close();
  // O_CLOEXEC keeps the descriptor out of programs started with exec.
  const int flags = (access == Access::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  // Directories, character devices and pipes are refused here, before the descriptor is kept.
  if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  block_device_ = S_ISBLK(st.st_mode);
  writable_ = access == Access::kReadWrite;
  return true;
}

void RawDevice::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  block_device_ = false;
  writable_ = false;
}

int64_t RawDevice::ReadAt(void* dst, size_t count, int64_t offset) const {
  if (fd_ < 0 || offset < 0) return -1;
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, offset + int64_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // Returning the bytes read so far makes a short count the sign of the device's end.
    if (n == 0) break;  // end of the device
    done += size_t(n);
  }
  return int64_t(done);
}

int64_t RawDevice::WriteAt(const void* src, size_t count, int64_t offset) const {
  if (fd_ < 0 || !writable_ || offset < 0) return -1;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, count - done, offset + int64_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A pwrite that moves nothing would loop forever, so it counts as an error.
    if (n == 0) return -1;
    done += size_t(n);
  }
  return int64_t(done);
}

int64_t RawDevice::Size() const {
  if (fd_ < 0) return -1;
  if (block_device_) {
    uint64_t bytes = 0;
    if (ioctl(fd_, BLKGETSIZE64, &bytes) != 0) return -1;
    return int64_t(bytes);
  }
  struct stat st;
  if (fstat(fd_, &st) != 0) return -1;
  return int64_t(st.st_size);
}

uint32_t RawDevice::SectorSize() const {
  if (fd_ >= 0 && block_device_) {
    int size = 0;
    // When the ioctl fails or reports less than 512, the size falls back to 512.
    if (ioctl(fd_, BLKSSZGET, &size) == 0 && size >= 512) return uint32_t(size);
  }
  return 512;
}

}  // namespace trevask
