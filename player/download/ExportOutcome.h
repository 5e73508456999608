// How one export job, or a whole download run, ended, and the messages the export worker
// posts to the download window.
#pragma once
#include <cstdint>

enum class ExportOutcome : int32_t {
  kSucceeded = 0,   // the whole recording is in its file under its own name
  kStopped,         // the person stopped it; what was written is kept
  kFailed,          // a read, write or reader failure; what was written is kept as ".part"
  kFolderUnusable,  // the output folder is missing or cannot be written
  kNoSpace,         // the output's file system is full (or the quota reached)
  kTargetExists,    // a file of the output's name exists: it is not overwritten
  kLocked,          // the channel is locked and no stored password opens it
  kPathTooLong,     // the output path would exceed 260 bytes: refused, never cut
};

// The language-table id of the status text of an outcome.
const char* ExportOutcomeText(ExportOutcome outcome);
// The outcome of a file operation that failed with errno `error` in the output folder.
ExportOutcome OutcomeOfError(int error, const char* folder);

// Messages to the download window (numbers fixed by the window).
constexpr uint32_t WM_DOWNLOAD_DONE = 21025;      // wParam: the run's percent; lParam: the run's ExportOutcome
constexpr uint32_t WM_DOWNLOAD_PROGRESS = 21026;  // wParam: the run's percent
constexpr uint32_t WM_DOWNLOAD_JOB_END = 21027;   // wParam: the job's key; lParam: its ExportOutcome
