/*
 * Both wrappers share one template that calls pread or pwrite repeatedly, each time at the offset
 * plus the bytes already moved, until the whole length has been transferred; the lambda is the
 * only part that differs.
 */
#include "media_engine/RFile/FileIo.h"

#include <cerrno>
#include <unistd.h>

namespace {

template <typename Transfer, typename Buf>
ssize_t TransferAll(int fd, Buf buf, size_t len, int64_t off, Transfer transfer) {
  if (len == 0) return 0;
  if (fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (!buf) {
    errno = EFAULT;
    return -1;
  }
  if (off < 0) {
    errno = EINVAL;
    return -1;
  }
  size_t done = 0;
  while (done < len) {
    const ssize_t n = transfer(fd, buf + done, len - done, static_cast<off_t>(off + static_cast<int64_t>(done)));
    // An interrupted call is tried again. Any other error returns the bytes already moved, so -1
    // comes back only when nothing was transferred.
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    // A zero count ends the loop, which for a read means the end of the file.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t PreadAll(int fd, void* buf, size_t len, int64_t off) {
  return TransferAll(fd, static_cast<uint8_t*>(buf), len, off,
                     [](int f, uint8_t* b, size_t n, off_t o) { return ::pread(f, b, n, o); });
}

ssize_t PwriteAll(int fd, const void* buf, size_t len, int64_t off) {
  return TransferAll(fd, static_cast<const uint8_t*>(buf), len, off,
                     [](int f, const uint8_t* b, size_t n, off_t o) { return ::pwrite(f, b, n, o); });
}
