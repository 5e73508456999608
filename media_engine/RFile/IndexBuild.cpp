#include "media_engine/RFile/IndexBuild.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <strings.h>

#include "common/le_bytes.h"
#include "media_engine/play/EngineThread.h"

namespace {

bool PathUsable(const char* path) { return path && path[0] && std::strlen(path) <= index_file::kMaxPath; }

// True when both paths name the same file (the same text, or the same file on disk).
bool SameFile(const char* a, const char* b) {
  if (std::strcmp(a, b) == 0) return true;
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool EndsWith(const char* path, const char* suffix) {
  const size_t n = std::strlen(path), m = std::strlen(suffix);
  return n >= m && strcasecmp(path + n - m, suffix) == 0;
}

}  // namespace

CIndexBuildBase::~CIndexBuildBase() {
  // The worker uses the object: it ends before anything it reads is released. (Each
  // derived destructor has stopped it already; this covers a base-only object.)
  Stop(kInfinite);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int32_t CIndexBuildBase::Open(const char* source, const char* index) {
  if (!PathUsable(source) || !PathUsable(index)) return 1;
  // Creating the index truncates it: it must never be the source.
  if (SameFile(source, index)) return 1;
  if (!OpenSource(source)) return 1;
  file_ = std::fopen(index, "wb");
  if (!file_) {
    CloseSource();
    return 1;
  }
  source_ = source;
  index_ = index;
  have_first_ = false;
  first_pts_ = 0;
  return 0;
}

void CIndexBuildBase::SetCallBack(void* user, BuildCallBack callback) {
  user_ = user;
  callback_ = callback;
}

void CIndexBuildBase::Notify(int32_t code, int32_t value) {
  if (callback_) callback_(code, value, user_);
}

bool CIndexBuildBase::WriteRecord(const SourceFrame& f) {
  uint8_t head[index_file::kRecordHeaderSize];
  std::memcpy(head, index_file::kRecordTag, 4);
  le::Put64(head + 4, static_cast<uint64_t>(f.time));
  le::Put32(head + 12, f.length);
  return std::fwrite(head, 1, sizeof head, file_) == sizeof head &&
         (f.length == 0 || std::fwrite(f.payload, 1, f.length, file_) == f.length);
}

uint32_t CIndexBuildBase::Run() {
  EngineThreadMark mark;
  if (!file_) return 1;
  static const uint8_t kZero[index_file::kRecordsOffset] = {};
  if (std::fwrite(kZero, 1, sizeof kZero, file_) != sizeof kZero) return 1;
  if (StopRequested()) return 0;
  for (int64_t frames = 1;; ++frames) {
    SourceFrame f;
    const int32_t r = NextFrame(&f);
    if (r < 0) return 1;  // the source could not be read: the index stays incomplete
    if (r == 0) break;
    if (f.side_data) {
      if (!WriteRecord(f)) return 1;
      if (!have_first_) {
        have_first_ = true;
        first_pts_ = f.pts;
      }
      Notify(0, index_file::SecondsBetween(first_pts_, f.pts));
    }
    // Between the pauses the stop is only polled: a timed wait, even of 0 ms, gives up the
    // core and would cost a context switch per frame.
    if (frames % kFramesPerPause == 0 ? WaitStop(5) : StopRequested()) return 0;
  }
  uint8_t header[index_file::kHeaderSize];
  index_file::BuildHeader(header, TotalSeconds());
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(header, 1, sizeof header, file_) != sizeof header ||
      std::fflush(file_) != 0)
    return 1;
  Notify(1, 0);
  return 0;
}

CIndexBuild::~CIndexBuild() {
  Stop(kInfinite);
  CloseSource();
}

bool CIndexBuild::OpenSource(const char* path) {
  if (ASF_CreateReader(&reader_, path) != 0) return false;
  ASF_ReadFileInfo(reader_, &info_);
  return true;
}

void CIndexBuild::CloseSource() {
  if (reader_) ASF_DestroyReader(reader_);
  reader_ = nullptr;
}

int32_t CIndexBuild::TotalSeconds() const {
  const int64_t total = int64_t{info_.hours} * 3600 + int64_t{info_.minutes} * 60 + info_.seconds;
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t CIndexBuild::NextFrame(SourceFrame* f) {
  ASF_FreeFrame(&frame_);
  const int32_t r = ASF_ReadFrame(reader_, &frame_);
  if (r == 1) return 0;
  if (r != 0) return -1;
  f->side_data = info_.binary_stream != 0 && frame_.stream == info_.binary_stream;
  f->time = frame_.timestamp;
  f->pts = AsfTimestampToPts(frame_.timestamp);
  f->payload = frame_.data;
  f->length = static_cast<uint32_t>(frame_.length);
  return 1;
}

CQORIndexBuild::~CQORIndexBuild() {
  Stop(kInfinite);
  CloseSource();
}

bool CQORIndexBuild::OpenSource(const char* path) {
  if (qor_open(&handle_, path, kQorModeRead) != 0) {
    handle_ = nullptr;
    return false;
  }
  buffer_.reset(new (std::nothrow) uint8_t[kBufferBytes]);
  buffer_size_ = buffer_ ? kBufferBytes : 0;
  return buffer_ != nullptr;
}

void CQORIndexBuild::CloseSource() {
  if (handle_) qor_close(handle_);
  handle_ = nullptr;
}

int32_t CQORIndexBuild::NextFrame(SourceFrame* f) {
  for (;;) {
    int32_t length = 0, kind = 0;
    uint32_t channel = 0;
    uint64_t pts = 0;
    if (qor_read_frame(handle_, buffer_.get(), buffer_size_, &length, &channel, &kind, &pts) == 0) {
      f->side_data = kind == kQorSideFrame;
      f->time = static_cast<int64_t>(pts);
      f->pts = static_cast<int64_t>(pts);
      f->payload = buffer_.get();
      f->length = static_cast<uint32_t>(length);
      return 1;
    }
    // A frame longer than the buffer reports its length: grow and read it again. Every
    // other failure is the end of what can be read.
    if (length <= buffer_size_) return 0;
    if (length > kBufferMaxBytes) return -1;
    uint8_t* grown = new (std::nothrow) uint8_t[static_cast<size_t>(length)];
    if (!grown) return -1;
    buffer_.reset(grown);
    buffer_size_ = length;
  }
}

CIndexBuildBase* CreateIndexBuild(const char* source) {
  if (!source) return nullptr;
  if (EndsWith(source, ".264")) return new (std::nothrow) CIndexBuild();
  if (EndsWith(source, ".qor")) return new (std::nothrow) CQORIndexBuild();
  return nullptr;
}
