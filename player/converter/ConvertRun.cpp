#include "player/converter/ConvertRun.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "common/utility.h"

namespace {

constexpr int kMaxNameTries = 100000;

// A slot's path ends within the engine's slot; one that fills it is refused, never cut.
bool FitsSlot(const char* path) { return std::memchr(path, '\0', MAX_PATH) != nullptr; }

}  // namespace

std::string OutputBaseName(const std::string& source_path) {
  const char* name = FileNameOfPath(source_path.c_str());
  std::string base = name ? name : source_path;
  // Five characters off the end, never inside a character.
  size_t end = base.size();
  for (int dropped = 0; dropped < 5 && end > 0; ++dropped) {
    do {
      --end;
    } while (end > 0 && (static_cast<unsigned char>(base[end]) & 0xC0) == 0x80);
  }
  return end > 0 ? base.substr(0, end) : base;
}

std::string ReserveOutputFile(const std::string& folder, const std::string& base, int row) {
  const char* ending = row < 0 ? ".mp4" : ".avi";
  for (int k = 0; k < kMaxNameTries; ++k) {
    std::string path = folder + base;
    if (k > 0) {
      path += "_" + std::to_string(k);
    } else if (row >= 0) {
      path += "_" + std::to_string(row);
    }
    path += ending;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) {
      DebugPrint(0, "conversion: no output file in %s (errno %d)", folder.c_str(), errno);
      return std::string();
    }
  }
  return std::string();
}

CConvertRun::CConvertRun(IConvertEngine& engine, IConvertRunSink& sink, ConvertRequest request)
    : engine_(engine), sink_(sink), request_(std::move(request)) {}

void CConvertRun::RequestStop() {
  std::lock_guard<std::mutex> lock(mutex_);
  stop_ = true;
  changed_.notify_all();
}

bool CConvertRun::StopRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

int32_t CConvertRun::ConvertCallBackProc(int32_t kind, int32_t position_ms, void* user) {
  auto* run = static_cast<CConvertRun*>(user);
  if (!run) return 0;
  run->sink_.OnConvertReport(kind, position_ms);
  run->OnReport(kind);
  return 0;
}

void CConvertRun::OnReport(int32_t kind) {
  if (kind != 1 && kind != 2) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (report_ < 0) report_ = kind;
  changed_.notify_all();
}

void CConvertRun::Run() {
  bool all_finished = !request_.files.empty();
  bool stopped = false;
  for (const ConvertFile& file : request_.files) {
    if (StopRequested()) {
      stopped = true;
      break;
    }
    const FileEnd end = ConvertOne(file);
    if (end == FileEnd::kStopped) {
      stopped = true;
      break;
    }
    if (end != FileEnd::kFinished) {
      all_finished = false;
      // The one-file run ends with its file; a per-channel run goes on with the next row.
      if (file.row < 0) break;
    }
  }
  sink_.OnConvertFinished(stopped ? ConvertOutcome::kStopped
                                  : all_finished ? ConvertOutcome::kSucceeded : ConvertOutcome::kFailed);
}

CConvertRun::FileEnd CConvertRun::ConvertOne(const ConvertFile& file) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    report_ = -1;
  }
  for (int h = 0; h < kMaxChannels; ++h) {
    if ((file.mask & (1u << h)) && !FitsSlot(file.paths[h])) {
      sink_.OnConvertMessage("11081");
      return FileEnd::kNotStarted;
    }
  }
  // Room for every source the engine may answer for, and more.
  int32_t widths[kMaxChannels + 4] = {};
  int32_t heights[kMaxChannels + 4] = {};
  ASF_HANDLE handle = nullptr;
  const int32_t opened =
      engine_.OpenConvert(file.paths, file.count, file.reencode, file.audio_row, request_.passwords.data(),
                          static_cast<int32_t>(request_.passwords.size()), widths, heights, &handle, file.mask);
  sink_.OnConvertSizes(file.mask, widths, heights);
  if (opened != 0 || !handle) {
    if (handle) engine_.CloseConvert(handle);
    // A recording none of the stored passwords opens (3) ends its part without a message.
    if (opened != 3) sink_.OnConvertMessage("11081");
    return FileEnd::kNotStarted;
  }
  engine_.SetConvertCallBack(handle, this, &CConvertRun::ConvertCallBackProc);

  const std::string out = ReserveOutputFile(request_.output_folder, OutputBaseName(file.source_path), file.row);
  if (out.empty() || engine_.StartConvert(handle, request_.start_ms, request_.end_ms, out.c_str(), kConvertMaxGapMs) != 0) {
    engine_.CloseConvert(handle);
    // The name was taken for this file alone; nothing was written into it.
    if (!out.empty()) unlink(out.c_str());
    sink_.OnConvertMessage("18006");
    return FileEnd::kNotStarted;
  }

  int32_t report;
  bool stop;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || report_ > 0; });
    report = report_;
    stop = stop_;
  }
  // Stopping a conversion that ended by itself only waits for its thread; one still going
  // is stopped here and its file finished as far as it got.
  engine_.StopConvert(handle);
  engine_.CloseConvert(handle);
  if (report == 1) return FileEnd::kFinished;
  if (stop) return FileEnd::kStopped;
  sink_.OnConvertMessage("18005");
  return FileEnd::kUnfinished;
}
