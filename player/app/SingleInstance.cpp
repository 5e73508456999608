#include "player/app/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/utility.h"

const char* const CSingleInstance::kLockName = "ZUZEPlayerMutex";

std::string CSingleInstance::LockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + kLockName + ".lock";
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
  return folder + "/" + kLockName + "-" + std::to_string(static_cast<unsigned>(getuid())) + ".lock";
}

bool CSingleInstance::Acquire() {
  if (fd_ >= 0) return true;
  const std::string path = LockPath();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    DebugPrint(0, "single instance: cannot open %s (errno %d)", path.c_str(), errno);
    return true;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    DebugPrint(0, "single instance: cannot lock %s (errno %d)", path.c_str(), err);
    return true;
  }
  fd_ = fd;
  return true;
}

void CSingleInstance::Release() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}
