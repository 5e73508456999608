/*
 * Holds one descriptor on the drive of a partition record plus the partition's window, and maps
 * partition-relative offsets onto the device. Open resolves the drive, checks that the whole
 * partition lies on it and records the window. Read and Write reject ranges outside the window,
 * then loop over pread and pwrite until the full count is moved. The destructor closes the
 * descriptor.
 */
#include "disk_reader/manage/ManagedDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "disk_reader/device/DrivePath.h"

namespace trevask {

ManagedDevice::~ManagedDevice() {
  if (fd_ >= 0) ::close(fd_);
}

bool ManagedDevice::Open(const MediaPartInfo_t& part, Mode mode) {
  std::string path;
  // A second Open on the same object fails rather than replacing the open descriptor.
  if (fd_ >= 0 || !ResolveDevicePath(DriveText(part.DriveNo).c_str(), &path)) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) return false;
  int flags = O_CLOEXEC | (mode == Mode::kRead ? O_RDONLY : O_RDWR);
  // O_EXCL is added only for block devices, where it asks for exclusive use; a regular image file
  // is opened without it.
  if (mode == Mode::kWriteExclusive && S_ISBLK(st.st_mode)) flags |= O_EXCL;
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  uint64_t size = 0;
  if (S_ISBLK(st.st_mode)) {
    // If the size query fails the size stays 0, so any partition with a nonzero offset or length
    // is refused.
    if (ioctl(fd, BLKGETSIZE64, &size) != 0) size = 0;
  } else if (fstat(fd, &st) == 0) {
    size = uint64_t(st.st_size);
  }
  // The whole partition must lie on the device: nothing is ever written past its end.
  if (part.PartOffset > size || part.PartLength > size - part.PartOffset) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  writable_ = mode != Mode::kRead;
  offset_ = part.PartOffset;
  length_ = part.PartLength;
  return true;
}

bool ManagedDevice::Read(uint64_t pos, void* dst, size_t count) const {
  if (fd_ < 0 || !InPart(pos, count)) return false;
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(fd_, out + done, count - done, off_t(offset_ + pos + done));
    if (n < 0 && errno == EINTR) continue;
    // A zero return means end of device; treating it as failure stops the loop from spinning.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool ManagedDevice::Write(uint64_t pos, const void* src, size_t count) const {
  if (fd_ < 0 || !writable_ || !InPart(pos, count)) return false;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd_, in + done, count - done, off_t(offset_ + pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool ManagedDevice::Sync() const {
  if (fd_ < 0) return false;
  int rc;
  do {
    rc = ::fsync(fd_);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace trevask
