/*
 * Runs a download's jobs on one worker thread and reports to the window by posted messages. While
 * no run is active, the GUI thread sets the window, folder, entry, jobs and password source. Start
 * copies these into run_, moves the queued jobs out of jobs_, and launches ThreadProc, which
 * exports each job through ExportDiskChannel (key 0 or more) or CopyRecordingFile (key -1).
 * running_ is the stop flag that the copy loops poll; active_ marks a started run and is cleared
 * just before the final message. Progress is counted at 100 per job: total_ is the run's sum, and
 * done_ is the part already finished.
 */
#include "player/download/FileExportMG.h"

#include <chrono>
#include <cstring>
#include <system_error>

#include "common/utility.h"
#include "player/download/FileCopy.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Messages.h"

namespace {

// The worker posts at most one progress message per second while a job runs.
constexpr uint64_t kReportIntervalMs = 1000;

uint64_t NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// Treated as a group when there is more than one channel and the first path ends with ".asf".
bool IsAsfGroup(const VideoItem_t& entry) {
  const char* first = entry.paths[0];
  return entry.channelCount > 1 && EndsWith(first, ".asf", 1);
}

}  // namespace

// The default source reads the settings' password list anew at each Start.
FileExportMG::FileExportMG() : passwords_([] { return GetAppSettings().PasswordList(); }) {}

FileExportMG::~FileExportMG() { StopAndWait(); }

void FileExportMG::StopAndWait() {
  // The join happens under thread_mutex_, so Start cannot launch a new worker while this one is
  // being waited for.
  std::lock_guard<std::mutex> hold(thread_mutex_);
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

void FileExportMG::SetWindow(QObject* window) {
  if (!IsRunning()) window_ = window;
}

void FileExportMG::SetOutputFolder(const std::string& folder) {
  if (!IsRunning()) folder_ = folder;
}

void FileExportMG::SetVideoItem(const VideoItem_t& entry) {
  if (!IsRunning()) entry_ = entry;
}

void FileExportMG::AddJob(int32_t key, const std::string& path) {
  // A second AddJob with the same key replaces the earlier path.
  if (!IsRunning()) jobs_[key] = path;
}

void FileExportMG::SetPasswordSource(std::function<std::vector<PwdItem_t>()> source) {
  if (!IsRunning()) passwords_ = std::move(source);
}

void FileExportMG::SetJobObserver(std::function<void(int32_t key, int percent)> observer) {
  if (!IsRunning()) observer_ = std::move(observer);
}

void FileExportMG::BuildAsfParams(const ChannelInfo_t& info, int32_t key, const VideoItem_t& entry,
                                  AsfVideoParam_t* video, AsfAudioParam_t* audio,
                                  AsfUserData_t* user_data) {
  ::BuildAsfParams(info, key, entry, video, audio, user_data);
}

bool FileExportMG::Start() {
  std::lock_guard<std::mutex> hold(thread_mutex_);
  // A run whose worker has not yet cleared active_ blocks a new start.
  if (active_.load()) return false;
  if (thread_.joinable()) thread_.join();  // the last run's worker has posted its end
  run_ = Run{};
  run_.window = window_;
  run_.entry = entry_;
  run_.folder = folder_;
  run_.jobs.swap(jobs_);  // a run takes its jobs: the next one starts from none
  run_.passwords = passwords_ ? passwords_() : std::vector<PwdItem_t>();
  running_.store(true);
  active_.store(true);
  try {
    // If the thread cannot be created, the flags are reset and the jobs are moved back, so a later
    // Start can retry them.
    thread_ = std::thread([this] { ThreadProc(); });
  } catch (const std::system_error&) {
    running_.store(false);
    active_.store(false);
    jobs_.swap(run_.jobs);
    return false;
  }
  return true;
}

void FileExportMG::Stop() {
  running_.store(false);
  // Jobs added but not started belong to no run: they go. The worker keeps its own.
  if (!IsRunning()) jobs_.clear();
}

void FileExportMG::Post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Without a window, nothing is posted and the run still completes.
  if (run_.window) uikit::PostMessage(run_.window, message, WPARAM(wparam), LPARAM(lparam));
}

void FileExportMG::OnJobPercent(int job_percent) {
  // The job percent is clamped to 0-100. The observer hears every update, unthrottled.
  job_percent_ = job_percent < 0 ? 0 : job_percent > 100 ? 100 : job_percent;
  if (observer_) observer_(job_key_, job_percent_);
  const uint64_t now = NowMs();
  if (job_reported_ && now - last_report_ms_ <= kReportIntervalMs) return;
  job_reported_ = true;
  last_report_ms_ = now;
  // With 2 jobs, total_ is 200. One job done and the second at 50% gives (100 + 50) * 100 / 200 =
  // 75.
  if (total_ > 0) percent_ = (done_ + job_percent_) * 100 / total_;
  Post(WM_DOWNLOAD_PROGRESS, uintptr_t(percent_), 0);
}

ExportOutcome FileExportMG::ExportOne(int32_t key, const std::string& path) {
  const auto on_percent = [this](int percent) { OnJobPercent(percent); };
  if (key >= 0) {
    DiskChannelJob job;
    job.channel = key;
    job.block_path = path;
    job.entry = &run_.entry;
    job.folder = run_.folder;
    job.passwords = run_.passwords;
    // A disk channel job carries the run's passwords and shares the run's stop flag.
    return ExportDiskChannel(job, running_, on_percent);
  }
  // A recording of files: every file of an ".asf" channel group, else the one file.
  std::vector<std::string> files;
  if (IsAsfGroup(run_.entry)) {
    for (int32_t i = 0; i < run_.entry.channelCount && i < kMaxChannels; ++i) {
      const std::string file(run_.entry.paths[i], strnlen(run_.entry.paths[i], kPathChars));
      if (!file.empty()) files.push_back(file);
    }
  } else {
    files.push_back(path);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const size_t n = files.size();
    const ExportOutcome outcome = CopyRecordingFile(files[i], run_.folder, running_, [&](int percent) {
      // The file's percent is scaled into the job's: with 3 files, file index 1 at 50% gives (100
      // + 50) / 3 = 50.
      on_percent(int((i * 100 + size_t(percent)) / n));
    });
    // The first file that fails ends the job, and the files after it are not copied.
    if (outcome != ExportOutcome::kSucceeded) return outcome;
  }
  return ExportOutcome::kSucceeded;
}

void FileExportMG::ThreadProc() {
  percent_ = total_ = done_ = 0;
  ASF_WriteReset();
  ExportOutcome run_outcome = ExportOutcome::kSucceeded;
  total_ = int32_t(run_.jobs.size()) * 100;
  for (const auto& job : run_.jobs) {
    ExportOutcome outcome = ExportOutcome::kStopped;
    // After a stop no further job starts: its row hears that it was stopped.
    if (running_.load()) {
      job_key_ = job.first;
      job_percent_ = 0;
      job_reported_ = false;
      outcome = ExportOne(job.first, job.second);
      // A job that fails still counts the part it reached. For example, one stopped at 40% adds 40
      // toward total_.
      done_ += outcome == ExportOutcome::kSucceeded ? 100 : job_percent_;
      percent_ = total_ > 0 ? done_ * 100 / total_ : 0;
      Post(WM_DOWNLOAD_PROGRESS, uintptr_t(percent_), 0);
    }
    DebugPrint(0, "export: job %d ended: %s", job.first, ExportOutcomeText(outcome));
    Post(WM_DOWNLOAD_JOB_END, uintptr_t(uint32_t(job.first)), intptr_t(outcome));
    // A stop overrides any outcome. Otherwise the first failure stays the run's outcome.
    if (outcome == ExportOutcome::kStopped) {
      run_outcome = ExportOutcome::kStopped;
    } else if (outcome != ExportOutcome::kSucceeded && run_outcome == ExportOutcome::kSucceeded) {
      run_outcome = outcome;
    }
  }
  // The final percent is kept for the done message, and the counter is reset.
  const int32_t percent = percent_;
  percent_ = 0;
  // No longer running when the window hears the end: it may start the next run at once.
  active_.store(false);
  Post(WM_DOWNLOAD_DONE, uintptr_t(percent), intptr_t(run_outcome));
}
