// Index builders: a worker thread reads a recording's frames and writes its side-data
// frames into an index file (IndexFile.h). CIndexBuild reads ".264" sources through the
// ASF library (a BSD-container ".264" file cannot be opened by it); CQORIndexBuild reads
// ".qor" sources with the QOR container routines.
//
// The callback runs on the worker: code 0 after each record with the whole seconds since
// the first record, code 1 once the header has been written and flushed (the index is
// complete). A build that is stopped or cannot write its file ends without code 1 and
// without the header, so its file (zero at its start) is refused by the reader.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "media_engine/RFile/IndexFile.h"
#include "media_engine/RFile/qor_format.h"
#include "media_engine/asf/asf_lib.h"
#include "media_engine/base/Thread.h"
#include "media_engine/api/Vorpex.h"

class CIndexBuildBase : public CThread {
 public:
  // Frames read between two 5 ms pauses.
  static constexpr int32_t kFramesPerPause = 50;

  // Waits for the worker before the source and the index file are released.
  ~CIndexBuildBase() override;

  // 0, or 1 when a path is missing or longer than 259 characters, the index path names the
  // source, the source cannot be opened or the index file cannot be created.
  int32_t Open(const char* source, const char* index);
  void SetCallBack(void* user, BuildCallBack callback);
  // Hours x 3600 + minutes x 60 + seconds of the source's duration (0 for a QOR source).
  virtual int32_t TotalSeconds() const = 0;

 protected:
  // One side-data frame of the source: its index time, its pts and its payload.
  struct SourceFrame {
    bool side_data = false;
    int64_t time = 0;
    int64_t pts = 0;
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
  };
  virtual bool OpenSource(const char* path) = 0;
  virtual void CloseSource() = 0;
  // 1 with a frame (of any kind), 0 at the end of the source, -1 when it cannot be read.
  virtual int32_t NextFrame(SourceFrame* frame) = 0;

  uint32_t Run() override;

 private:
  bool WriteRecord(const SourceFrame& f);
  void Notify(int32_t code, int32_t value);

  std::string source_, index_;
  void* user_ = nullptr;
  BuildCallBack callback_ = nullptr;
  FILE* file_ = nullptr;
  bool have_first_ = false;
  int64_t first_pts_ = 0;
};

class CIndexBuild : public CIndexBuildBase {
 public:
  ~CIndexBuild() override;
  int32_t TotalSeconds() const override;

 private:
  bool OpenSource(const char* path) override;
  void CloseSource() override;
  int32_t NextFrame(SourceFrame* frame) override;

  AsfReader* reader_ = nullptr;
  AsfFileInfo_t info_{};
  AsfFrame_t frame_{};
};

class CQORIndexBuild : public CIndexBuildBase {
 public:
  // The frame buffer's first size; longer frames grow it (up to the engine's 64 MiB).
  static constexpr int64_t kBufferBytes = 131072;
  static constexpr int64_t kBufferMaxBytes = 64 << 20;

  ~CQORIndexBuild() override;
  int32_t TotalSeconds() const override { return 0; }

 private:
  bool OpenSource(const char* path) override;
  void CloseSource() override;
  int32_t NextFrame(SourceFrame* frame) override;

  qor_handle_t* handle_ = nullptr;
  std::unique_ptr<uint8_t[]> buffer_;
  int64_t buffer_size_ = 0;
};

// A builder for the source's suffix (".264" or ".qor", without regard to case); null for
// any other source.
CIndexBuildBase* CreateIndexBuild(const char* source);
