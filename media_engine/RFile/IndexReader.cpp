/*
 * Open validates the header and leaves the file at the first record. Run then reads every record
 * on the worker thread, decoding each into a stack IndexRecord_t whose tail points into the shared
 * buffer_. first_pts_ and have_first_ are reset by each Open, so the seconds of code 1 count from
 * the first record of that file. Callbacks go through Notify, which drops them while no callback
 * is set.
 */
#include "media_engine/RFile/IndexReader.h"

#include <algorithm>
#include <cstring>

#include "common/le_bytes.h"
#include "media_engine/asf/asf_lib.h"
#include "media_engine/play/EngineThread.h"

CIndexReader::~CIndexReader() {
  // The worker reads through the object and its file: it ends first.
  Stop(kInfinite);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int32_t CIndexReader::Open(const char* path) {
  // An empty path fails like a null one; 259 characters is the longest accepted.
  if (!path || !path[0] || std::strlen(path) > index_file::kMaxPath) return 1;
  file_ = std::fopen(path, "rb");
  if (!file_) return 1;
  // The seek uses the record offset stored in the file's own header, not kRecordsOffset.
  if (std::fread(header_, 1, sizeof header_, file_) != sizeof header_ || !index_file::HeaderMagicMatches(header_) ||
      std::fseek(file_, static_cast<long>(index_file::HeaderRecordOffset(header_)), SEEK_SET) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return 1;
  }
  path_ = path;
  have_first_ = false;
  first_pts_ = 0;
  return 0;
}

void CIndexReader::SetCallBack(void* user, ReaderCallBack callback) {
  user_ = user;
  callback_ = callback;
}

void CIndexReader::GetFileInfo(SYSTEMTIME* start, SYSTEMTIME* end) const {
  if (start) *start = index_file::HeaderTime(header_, 68);
  if (end) *end = index_file::HeaderTime(header_, 74);
}

void CIndexReader::Notify(int32_t code, intptr_t value) {
  if (callback_) callback_(code, value, user_);
}

CIndexReader::TimeKind CIndexReader::Kind() const {
  // "<source>.index": the source's suffix begins ten characters before the end.
  if (path_.size() < 10) return TimeKind::kNone;
  // For "cam1.264.index" (14 characters) this takes substr(4, 4), which is ".264". Any
  // six-character trailer after the suffix gives the same result.
  const std::string suffix = path_.substr(path_.size() - 10, 4);
  if (suffix == ".264") return TimeKind::kAsf;
  if (suffix == ".qor") return TimeKind::kQor;
  return TimeKind::kNone;
}

bool CIndexReader::ReadRecord(TimeKind kind, IndexRecord_t* record) {
  uint8_t head[index_file::kRecordHeaderSize];
  if (std::fread(head, 1, sizeof head, file_) != sizeof head) return false;
  if (std::memcmp(head, index_file::kRecordTag, 4) != 0) return false;
  const int64_t time = le::I64(head + 4);
  const uint32_t length = le::U32(head + 12);
  // The first up to 12 payload bytes go into a local array and the rest into buffer_. With length
  // 40, 12 bytes go to the array and 28 to buffer_. With length 5, 5 bytes are read, the remaining
  // array bytes stay zero and nothing goes to buffer_.
  const uint32_t rest = length > index_file::kPayloadSkipped ? length - index_file::kPayloadSkipped : 0;
  // A payload over 2,060 bytes ends the reading here, before any of it is consumed.
  if (rest > index_file::kReaderBuffer) return false;
  uint8_t first[index_file::kPayloadSkipped] = {};
  const size_t first_length = std::min<size_t>(length, sizeof first);
  if (std::fread(first, 1, first_length, file_) != first_length) return false;
  if (rest > 0 && std::fread(buffer_, 1, rest, file_) != rest) return false;
  record->word0 = le::U16(first);
  record->word1 = le::U16(first + 2);
  record->pts = kind == TimeKind::kAsf ? AsfTimestampToPts(time) : time;
  // buffer_ is overwritten by the next ReadRecord, so rest is only good during the callbacks for
  // this record.
  record->rest = buffer_;
  return true;
}

uint32_t CIndexReader::Run() {
  EngineThreadMark mark;
  // A stop requested before the first record returns without code 2.
  if (StopRequested()) return 0;
  const TimeKind kind = Kind();
  if (kind != TimeKind::kNone && file_) {
    // records starts at 1, so records 50, 100 and so on take the 5 ms wait.
    for (int64_t records = 1;; ++records) {
      IndexRecord_t record{};
      if (!ReadRecord(kind, &record)) break;
      if (!have_first_) {
        have_first_ = true;
        first_pts_ = record.pts;
      }
      Notify(0, reinterpret_cast<intptr_t>(&record));
      Notify(1, index_file::SecondsBetween(first_pts_, record.pts));
      // Between the pauses the stop is only polled: a timed wait, even of 0 ms, gives up the
      // core and would cost a context switch per record.
      if (records % kRecordsPerPause == 0 ? WaitStop(5) : StopRequested()) return 0;
    }
  }
  // This is reached after a failed read, an unknown suffix or no open file; a stop returns earlier
  // and skips it.
  Notify(2, 0);
  return 0;
}
