/*
 * Maps export outcomes to their language-table ids, and turns a failed file operation's errno into
 * an outcome.
 */
#include "player/download/ExportOutcome.h"

#include <cerrno>
#include <sys/statvfs.h>

const char* ExportOutcomeText(ExportOutcome outcome) {
  switch (outcome) {
    case ExportOutcome::kSucceeded:
      return "13002";
    case ExportOutcome::kStopped:
      return "13004";
    case ExportOutcome::kFolderUnusable:
      return "16102";
    case ExportOutcome::kNoSpace:
      return "16103";
    case ExportOutcome::kTargetExists:
      return "16104";
    case ExportOutcome::kLocked:
      return "16105";
    case ExportOutcome::kPathTooLong:
      return "16106";
    case ExportOutcome::kFailed:
      break;
  }
  // kFailed, and any value outside the enumeration, give the generic failure id.
  return "16101";
}

ExportOutcome OutcomeOfError(int error, const char* folder) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return ExportOutcome::kNoSpace;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
      return ExportOutcome::kFolderUnusable;
    case ENAMETOOLONG:
      return ExportOutcome::kPathTooLong;
    default:
      break;
  }
  // A writer that does not pass its error on: a full file system still says so.
  struct statvfs fs {};
  // An empty folder is checked as ".". No free blocks for unprivileged users counts as a full
  // disk.
  if (folder && ::statvfs(*folder ? folder : ".", &fs) == 0 && fs.f_bavail == 0) return ExportOutcome::kNoSpace;
  return ExportOutcome::kFailed;
}
