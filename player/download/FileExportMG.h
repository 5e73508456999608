// The export worker of the download window: copies the recording shown there into the
// output folder on a thread of its own, one job per file to produce (key -1 the recording's
// files copied as they are; keys 0 and up the channels of a recording on a recorder disk),
// and reports to the window by posted messages only (ExportOutcome.h): the run's percent,
// each job's outcome, and the end of the run with its outcome.
//
// The window's thread calls every member. A stop never waits: it clears the running flag,
// the current job ends at its next frame read (or 1 MiB piece of a copy) and no further job
// starts; the destructor waits for the worker.
#pragma once
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/download/DiskChannelExport.h"
#include "player/download/ExportOutcome.h"
#include "player/search/SearchTypes.h"

class FileExportMG {
 public:
  FileExportMG();
  virtual ~FileExportMG();
  FileExportMG(const FileExportMG&) = delete;
  FileExportMG& operator=(const FileExportMG&) = delete;

  // The window that hears the run's messages (none: nothing is posted).
  void SetWindow(QObject* window);
  // Ends with '/', or empty for the current folder; the file system's bytes.
  void SetOutputFolder(const std::string& folder);
  void SetVideoItem(const VideoItem_t& entry);
  // Adds a job, or replaces the path of the job with that key. A run takes the jobs added
  // since the last run.
  void AddJob(int32_t key, const std::string& path);
  // The stored passwords offered to locked partitions (default: the settings' list).
  void SetPasswordSource(std::function<std::vector<PwdItem_t>()> source);
  // Hears, on the worker, every progress report of a job: its key and percent.
  void SetJobObserver(std::function<void(int32_t key, int percent)> observer);

  // Starts a run; false (nothing changes) while one runs or no thread can be had.
  bool Start();
  // Asks the run to stop; returns at once.
  void Stop();
  // Stops the run and waits for its worker (the program closing: within a frame read).
  void StopAndWait();
  // From Start until the worker has finished its last job.
  bool IsRunning() const { return active_.load(); }

  // One job of the running run (on the worker): its outcome.
  ExportOutcome ExportOne(int32_t key, const std::string& path);
  // The stream descriptions and user data of a channel file, as the run writes them.
  static void BuildAsfParams(const ChannelInfo_t& info, int32_t key, const VideoItem_t& entry, AsfVideoParam_t* video,
                             AsfAudioParam_t* audio, AsfUserData_t* user_data);

 private:
  struct Run {
    QObject* window = nullptr;
    VideoItem_t entry{};
    std::string folder;
    std::map<int32_t, std::string> jobs;
    std::vector<PwdItem_t> passwords;
  };

  void ThreadProc();
  void Post(uint32_t message, uintptr_t wparam, intptr_t lparam);
  // The job's progress: the run's percent posted at most once a second per job, and at a
  // job's first report.
  void OnJobPercent(int job_percent);

  // Set from the window's thread while no worker runs, read by the worker.
  VideoItem_t entry_{};
  std::string folder_;
  std::map<int32_t, std::string> jobs_;
  QObject* window_ = nullptr;  // outlives the worker: its owner waits for it
  std::function<std::vector<PwdItem_t>()> passwords_;
  std::function<void(int32_t, int)> observer_;

  // The run, owned by the worker while it runs.
  Run run_;
  int32_t percent_ = 0;  // the run's percent, last posted
  int32_t total_ = 0;    // jobs times 100
  int32_t done_ = 0;     // percent the finished jobs reached
  int32_t job_key_ = 0;
  int32_t job_percent_ = 0;
  uint64_t last_report_ms_ = 0;
  bool job_reported_ = false;

  std::mutex thread_mutex_;  // Start, Stop and the destructor against one another
  std::thread thread_;
  std::atomic<bool> running_{false};  // the run may go on
  std::atomic<bool> active_{false};   // a worker exists and has not finished
};
