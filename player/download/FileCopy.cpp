/*
 * Copies one recording file into the output folder. The copy is written to a fresh ".part" file,
 * flushed to disk, closed, and then published under the target name, with each failure turned into
 * an ExportOutcome.
 */
#include "player/download/FileCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/utility.h"
#include "player/download/OutputFiles.h"

namespace {

// Owns one descriptor and closes it on scope exit, so every early return closes both files.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; false (errno set) when the close reports a failed write.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Loops until every byte is written, because write may accept only part of a buffer. EINTR
// retries; a zero-byte write is reported as EIO, so callers always have an errno to classify.
bool WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    len -= size_t(n);
  }
  return true;
}

}  // namespace

ExportOutcome CopyRecordingFile(const std::string& source, const std::string& folder, const std::atomic<bool>& running,
                                const std::function<void(int percent)>& on_percent) {
  const std::string target = folder + exportfile::BaseName(source);
  // The target name is checked before the folder. Either failure ends the copy before the source
  // is opened.
  ExportOutcome checked = exportfile::CheckTarget(target);
  if (checked == ExportOutcome::kSucceeded) checked = exportfile::CheckFolder(folder);
  if (checked != ExportOutcome::kSucceeded) return checked;

  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // Only a regular file that opens and can be stat'ed is copied. Its size at this moment is the
  // base for the percent.
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    DebugPrint(0, "export: %s cannot be read", source.c_str());
    return ExportOutcome::kFailed;
  }
  const std::string part = exportfile::PartName(target);
  exportfile::RemoveStalePart(part);
  // O_EXCL with O_NOFOLLOW makes the create fail rather than reuse, or write through a link to, a
  // file left at the ".part" name.
  Fd out(::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.get() < 0) return OutcomeOfError(errno, folder.c_str());

  std::vector<char> buf(1 << 20);
  uint64_t copied = 0;
  const uint64_t size = uint64_t(st.st_size);
  for (;;) {
    // The stop flag is checked before each 1 MiB read. A stopped copy leaves its ".part" behind.
    if (!running.load(std::memory_order_relaxed)) return ExportOutcome::kStopped;
    const ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      DebugPrint(0, "export: reading %s failed (errno %d)", source.c_str(), errno);
      return ExportOutcome::kFailed;
    }
    if (n == 0) break;
    if (!WriteAll(out.get(), buf.data(), size_t(n))) return OutcomeOfError(errno, folder.c_str());
    copied += uint64_t(n);
    // The percent is capped at 100 in case the source grew after fstat. For example, 3 MiB copied
    // of 2 MiB reports 100.
    if (on_percent && size > 0) on_percent(int(copied * 100 / size > 100 ? 100 : copied * 100 / size));
  }
  // Data must be on disk and the close must succeed before the part is published. A failure in
  // either is classified by errno.
  if (::fsync(out.get()) != 0 || !out.Close()) return OutcomeOfError(errno, folder.c_str());
  return exportfile::Publish(part, target, folder);
}
