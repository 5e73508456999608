// The engine's log-file writer: one file per day and size step under "<program folder>Log/
// YYYY-MM/", each line stamped with the local time. Nothing in the engine writes through it
// today; it is kept for diagnostics builds.
#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/win_types.h"

class CLogFile {
 public:
  using ClockFn = void (*)(SYSTEMTIME* out);

  static CLogFile* Instance();
  static void Destroy();

  void SetThreshold(int32_t level) { threshold_ = level; }
  int32_t Threshold() const { return threshold_; }
  void SetPrefix(const std::string& prefix) { prefix_ = prefix; }
  const std::string& Prefix() const { return prefix_; }
  // Folder under which "Log/" is created (with a trailing '/'); the program's folder by default.
  void SetBaseDir(const std::string& dir) { base_dir_ = dir; }
  // Source of the local time (tests replace it).
  void SetClock(ClockFn clock) { clock_ = clock; }

  void Write(int32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void WriteText(int32_t level, const char* text);
  const std::string& CurrentPath() const { return path_; }

  ~CLogFile();

 private:
  CLogFile();
  void WriteLine(const char* text);
  bool OpenFile();
  void CloseFile();
  void Now(SYSTEMTIME* out) const;

  int32_t threshold_ = 0;
  std::string path_;
  SYSTEMTIME file_time_{};
  int64_t file_size_ = 0;
  FILE* file_ = nullptr;
  std::mutex lock_;
  std::string prefix_ = "Media";
  std::string base_dir_;
  ClockFn clock_ = nullptr;
};

// Appends formatted text to a file ("ab"); 0 when it cannot be opened, else fclose's result.
int AppendToFile(const char* path, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends a data block to the file named by the format (at most 127 characters).
int DumpToFile(const void* data, size_t length, const char* name_format, ...) __attribute__((format(printf, 3, 4)));
