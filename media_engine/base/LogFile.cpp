/*
 * A singleton log writer. Write and WriteText drop messages below the threshold, then WriteLine
 * runs under the writer's mutex. It opens a file if none is open, starts a new one when the date
 * changes or the file on disk grows past the size limit, and appends a time-stamped line. Each
 * file is named after the time it was opened, down to the second. The replaceable clock drives
 * both the names and the stamps.
 */
#include "media_engine/base/LogFile.h"

#include <cstdarg>
#include <sys/stat.h>

#include "common/utility.h"
#include "platform/time_convert.h"

namespace {
CLogFile* g_instance = nullptr;
std::mutex g_instance_lock;
// Compared with the file's size on disk before each line is written.
constexpr int64_t kMaxFileBytes = 1024000;
}  // namespace

CLogFile* CLogFile::Instance() {
  std::lock_guard<std::mutex> g(g_instance_lock);
  if (!g_instance) g_instance = new CLogFile();
  return g_instance;
}

void CLogFile::Destroy() {
  std::lock_guard<std::mutex> g(g_instance_lock);
  delete g_instance;
  g_instance = nullptr;
}

CLogFile::CLogFile() = default;

CLogFile::~CLogFile() { CloseFile(); }

void CLogFile::Now(SYSTEMTIME* out) const {
  if (clock_) {
    clock_(out);
  } else {
    plat::GetLocalTimeNow(out);
  }
}

void CLogFile::Write(int32_t level, const char* format, ...) {
  // Messages below the threshold are dropped before any formatting; longer messages are cut to
  // 4095 characters.
  if (level < threshold_ || !format) return;
  char message[4096];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  std::lock_guard<std::mutex> g(lock_);
  WriteLine(message);
}

void CLogFile::WriteText(int32_t level, const char* text) {
  if (level < threshold_ || !text) return;
  std::lock_guard<std::mutex> g(lock_);
  WriteLine(text);
}

bool CLogFile::OpenFile() {
  if (file_) return true;
  Now(&file_time_);
  std::string base = base_dir_;
  if (base.empty()) {
    char dir[4096];
    uint32_t len = sizeof dir;
    // If no base folder is set and the program folder cannot be found, the path starts at "Log/"
    // relative to the working directory.
    if (GetExeDir(dir, &len)) base = dir;
  }
  char folder[4352];
  std::snprintf(folder, sizeof folder, "%sLog/%04d-%02d", base.c_str(), file_time_.wYear, file_time_.wMonth);
  MakeDirTree(folder);
  char path[4608];
  std::snprintf(path, sizeof path, "%s/%s_%02d_%02d_%02d_%02d.log", folder, prefix_.c_str(), file_time_.wDay,
                file_time_.wHour, file_time_.wMinute, file_time_.wSecond);
  path_ = path;
  file_ = std::fopen(path, "ab+");
  if (!file_) return false;
  struct stat st;
  file_size_ = stat(path, &st) == 0 ? st.st_size : 0;
  return true;
}

void CLogFile::CloseFile() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  file_size_ = 0;
}

void CLogFile::WriteLine(const char* text) {
  if (!file_) OpenFile();
  SYSTEMTIME now;
  Now(&now);
  // The first line after midnight closes the day's file. If the month changed too, the new file
  // goes into the new month's folder.
  if (file_ && (now.wYear != file_time_.wYear || now.wMonth != file_time_.wMonth || now.wDay != file_time_.wDay)) {
    CloseFile();
    OpenFile();
  }
  if (!file_) return;
  struct stat st;
  if (stat(path_.c_str(), &st) == 0 && st.st_size > kMaxFileBytes) {
    CloseFile();
    if (!OpenFile()) return;
  }
  char line[4096 + 32];
  const int n = std::snprintf(line, sizeof line, "%02d:%02d:%02d   %s\r\n", now.wHour, now.wMinute, now.wSecond, text);
  // snprintf returns the length it would have written without truncation. For example, 5000 is
  // clamped to 4127, which is sizeof line minus 1 and the number of characters actually in the
  // buffer.
  const size_t len = n < 0 ? 0 : (static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
  std::fseek(file_, 0, SEEK_END);
  file_size_ += static_cast<int64_t>(std::fwrite(line, 1, len, file_));
  std::fflush(file_);
}

int AppendToFile(const char* path, const char* format, ...) {
  if (!path || !format) return 0;
  FILE* f = std::fopen(path, "ab");
  if (!f) return 0;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, format, ap);
  va_end(ap);
  return std::fclose(f);
}

int DumpToFile(const void* data, size_t length, const char* name_format, ...) {
  if (!name_format) return 0;
  char name[128];
  va_list ap;
  va_start(ap, name_format);
  std::vsnprintf(name, sizeof name, name_format, ap);
  va_end(ap);
  FILE* f = std::fopen(name, "ab");
  if (!f) return 0;
  if (data && length) std::fwrite(data, 1, length, f);
  return std::fclose(f);
}
