// The index reader: a worker thread reads an index file (IndexFile.h) record by record and
// hands each to the callback, on the worker: code 0 with the address of an IndexRecord_t
// (valid during the call), code 1 with the whole seconds since the first record, and code
// 2 at the end. A record cut short, one whose payload's rest does not fit the 2,048-byte
// buffer, or an index path that names neither a ".264" nor a ".qor" index (the four
// characters ten before its end) ends the reading with code 2 and no callback for it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "media_engine/RFile/IndexFile.h"
#include "media_engine/base/Thread.h"
#include "media_engine/api/Vorpex.h"

class CIndexReader : public CThread {
 public:
  static constexpr int32_t kRecordsPerPause = 50;

  ~CIndexReader() override;
  // 0, or 1 when the path is missing or longer than 259 characters, the file cannot be
  // opened or does not begin with the index header.
  int32_t Open(const char* path);
  void SetCallBack(void* user, ReaderCallBack callback);
  // Start and end dates of the header; either pointer may be null.
  void GetFileInfo(SYSTEMTIME* start, SYSTEMTIME* end) const;

 protected:
  uint32_t Run() override;

 private:
  enum class TimeKind { kNone, kAsf, kQor };
  TimeKind Kind() const;
  bool ReadRecord(TimeKind kind, IndexRecord_t* record);
  void Notify(int32_t code, intptr_t value);

  std::string path_;
  void* user_ = nullptr;
  ReaderCallBack callback_ = nullptr;
  FILE* file_ = nullptr;
  uint8_t header_[index_file::kHeaderSize] = {};
  bool have_first_ = false;
  int64_t first_pts_ = 0;
  uint8_t buffer_[index_file::kReaderBuffer] = {};
};
