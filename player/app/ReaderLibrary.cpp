#include "player/app/ReaderLibrary.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/utility.h"
#include "player/settings/AppSettings.h"

namespace {

bool WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    len -= size_t(n);
  }
  return true;
}

// Copies the open source into the open target, then makes the target durable.
bool CopyInto(int from, int to) {
  std::vector<char> buf(1 << 20);
  for (;;) {
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    if (!WriteAll(to, buf.data(), size_t(n))) return false;
  }
  return ::fchmod(to, 0755) == 0 && ::fsync(to) == 0;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string ActiveReaderLibrary(const std::string& folder) { return folder + "libTrevask.so"; }
std::string KeptReaderLibrary(const std::string& folder) { return folder + "libTrevask.so1"; }
std::string ReaderLibraryBuild(const std::string& folder, const std::string& type) {
  return folder + (type == "1" ? "lib/libTrevask1.so" : "lib/libTrevask2.so");
}

bool SwapReaderLibraryIn(const std::string& folder, const std::string& type) {
  const std::string build = ReaderLibraryBuild(folder, type);
  const std::string active = ActiveReaderLibrary(folder);
  const std::string kept = KeptReaderLibrary(folder);

  const int from = ::open(build.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (from < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    DebugPrint(0, "reader library: build %s missing, nothing changed", build.c_str());
    if (from >= 0) ::close(from);
    return false;
  }
  std::string temp = folder + ".libTrevask.so.XXXXXX";
  const int to = ::mkostemp(&temp[0], O_CLOEXEC);
  if (to < 0) {
    DebugPrint(0, "reader library: %s cannot be written (errno %d), nothing changed", folder.c_str(), errno);
    ::close(from);
    return false;
  }
  const bool copied = CopyInto(from, to);
  ::close(from);
  if (::close(to) != 0 || !copied) {
    DebugPrint(0, "reader library: copying %s failed, nothing changed", build.c_str());
    ::unlink(temp.c_str());
    return false;
  }
  // The active library is kept under the second name (a link, so the active name never
  // goes missing), then the new build takes the active name in one rename.
  if (::unlink(kept.c_str()) != 0 && errno != ENOENT) {
    DebugPrint(0, "reader library: the kept file %s stays (errno %d)", kept.c_str(), errno);
  }
  if (::link(active.c_str(), kept.c_str()) != 0 && errno != ENOENT) {
    DebugPrint(0, "reader library: %s not kept (errno %d)", active.c_str(), errno);
  }
  if (::rename(temp.c_str(), active.c_str()) != 0) {
    DebugPrint(0, "reader library: %s cannot be replaced (errno %d), nothing changed", active.c_str(), errno);
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

bool SwapReaderLibrary(const std::string& type) { return SwapReaderLibraryIn(GetAppSettings().ProgramFolder(), type); }
