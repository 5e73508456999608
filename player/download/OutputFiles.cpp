/*
 * Checks the output folder and a job's final name, clears a stale part file, then syncs the
 * finished part and moves it to its final name without replacing a file there. The move tries
 * renameat2 first and falls back to link plus unlink, so either route refuses an existing target
 * with EEXIST.
 */
#include "player/download/OutputFiles.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace exportfile {

namespace {

// An empty folder means the current one, so the checks and the folder sync use ".".
const char* FolderOrCurrent(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// rename(2) that never replaces: renameat2 where the file system has it, else a link that
// fails on an existing name, then the part's name removed.
int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  // Only a kernel or file system that lacks the no-replace flag falls through to linking; any
  // other failure, EEXIST included, is returned as it is.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
#endif
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

ExportOutcome CheckFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(FolderOrCurrent(folder), &st) != 0 || !S_ISDIR(st.st_mode) ||
      ::access(FolderOrCurrent(folder), W_OK | X_OK) != 0)
    return ExportOutcome::kFolderUnusable;
  return ExportOutcome::kSucceeded;
}

ExportOutcome CheckTarget(const std::string& target) {
  if (target.size() > kMaxPathBytes) return ExportOutcome::kPathTooLong;
  struct stat st {};
  // lstat is used, so a link of that name, even one that points nowhere, counts as an existing
  // target.
  if (::lstat(target.c_str(), &st) == 0) return ExportOutcome::kTargetExists;
  return ExportOutcome::kSucceeded;
}

std::string PartName(const std::string& target) { return target + ".part"; }

void RemoveStalePart(const std::string& part) { ::unlink(part.c_str()); }

ExportOutcome Publish(const std::string& part, const std::string& target, const std::string& folder) {
  const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return OutcomeOfError(errno, folder.c_str());
  const bool synced = ::fsync(fd) == 0;
  // errno is saved before close, because close may change it.
  const int sync_error = errno;
  ::close(fd);
  if (!synced) return OutcomeOfError(sync_error, folder.c_str());
  if (RenameNoReplace(part.c_str(), target.c_str()) != 0) {
    return errno == EEXIST ? ExportOutcome::kTargetExists : OutcomeOfError(errno, folder.c_str());
  }
  // Syncing the folder makes the rename itself durable; a failure to open or sync the folder is
  // not reported.
  const int dir = ::open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ExportOutcome::kSucceeded;
}

}  // namespace exportfile
