#include "media_engine/RFile/FileBsd.h"

#include <climits>
#include <cstring>

#include "common/utility.h"
#include "media_engine/sidedata/BFrameConvert.h"

namespace {

// Opens a file for reading; one that was never closed, or whose sections after a sound
// head are damaged, through the repair's scan in memory.
int32_t OpenForReading(const char* path, jy_wqk_hand_t** h, const jy_wqk_file_info_t** head) {
  if (!path || !*path) return -1;
  if (jy_wqk_read_open(h, path, head) == 0) return 0;
  return jy_wqk_read_open_scan(h, path, head);
}

// (later - earlier) / 1000 without overflow, within 0..INT32_MAX.
int32_t SpanMs(int64_t earlier, int64_t later) {
  if (later <= earlier) return 0;
  const uint64_t ms = (static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier)) / 1000u;
  return ms > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ms);
}

}  // namespace

int32_t ChooseBsdChannel(const char* path, int32_t n) {
  if (n < 0) return -1;
  jy_wqk_hand_t* h = nullptr;
  const jy_wqk_file_info_t* head = nullptr;
  if (OpenForReading(path, &h, &head) != 0) return -1;
  const uint32_t mask = static_cast<uint32_t>(head->vchn_mask);
  jy_wqk_close(h);
  int32_t seen = 0;
  for (int32_t bit = 0; bit < 32; ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (seen++ == n) return bit;
  }
  return -1;
}

CFileBsd::CFileBsd(int32_t channel) : channel_(channel) {}

CFileBsd::~CFileBsd() { Close(); }

int32_t CFileBsd::FreeFrame(FramePacket_t* packet) {
  PoolPut(packet);
  return 0;
}

int32_t CFileBsd::Close() {
  if (handle_) jy_wqk_close(handle_);
  handle_ = nullptr;
  return 0;
}

int32_t CFileBsd::Open(const char* path, const PwdItem_t*, int32_t, int32_t) {
  Close();
  const jy_wqk_file_info_t* head = nullptr;
  if (OpenForReading(path, &handle_, &head) != 0) {
    handle_ = nullptr;
    return kRecOpenOk;  // stays empty
  }
  info_.channel_count = __builtin_popcount(static_cast<uint32_t>(head->vchn_mask));
  info_.alarm = head->record_type;
  info_.channel = channel_;
  io_names_present = 0;
  watermark = 0;

  // The head's pts are not trusted: a damaged last pts would put the end years ahead. The
  // recording starts at its first packet and ends at the largest pts from its last key
  // frame or alarm on (the head's own values, in a sound file).
  int64_t first = head->first_pts, largest = head->first_pts, unused = 0;
  jy_wqk_scan_pts(handle_, kWqkDataOffset, 1, &first, &unused);
  jy_wqk_packet_header_t last_entry;
  const int64_t tail = jy_wqk_index_entry(handle_, handle_->idx_count - 1, &last_entry) == 0
                           ? static_cast<int64_t>(last_entry.offset)
                           : kWqkDataOffset;
  if (!jy_wqk_scan_pts(handle_, tail, -1, &unused, &largest)) largest = first;
  info_.first_pts = first;
  info_.duration = SpanMs(first, largest);
  SYSTEMTIME start{};
  if (UnixToSystemTime(first / 1000000, &start)) {
    start.wDayOfWeek = 0;
    start.wMilliseconds = 0;
    info_.start = start;
  }
  return kRecOpenOk;
}

int32_t CFileBsd::SeekFirst() {
  if (!handle_) return 1;
  jy_wqk_seek(handle_, channel_, info_.first_pts);
  return 0;
}

int32_t CFileBsd::ReadPacket(Packet* p, bool from_index) {
  for (;;) {
    const int32_t r =
        from_index
            ? jy_wqk_read_forward_iframe(handle_, &p->chn, &p->type, &p->length, &p->pts, buffer_.data(), buffer_.size())
            : jy_wqk_read_frame(handle_, &p->chn, &p->type, &p->length, &p->pts, buffer_.data(), buffer_.size());
    // Nothing moved: grow the buffer for this payload and read it again.
    if (r != kWqkBufferTooSmall || !buffer_.GrowFor(p->length)) return r;
  }
}

int32_t CFileBsd::Deliver(const Packet& p, FramePacket_t** out) {
  int64_t room = static_cast<int64_t>(p.length) + kPacketExtra;
  if (room < kPacketMinBytes) room = kPacketMinBytes;
  FramePacket_t* f = PoolGet(room);
  if (!f) return kRecReadEnd;
  f->kind = p.type;
  f->pts = p.pts;
  std::memcpy(f->data, buffer_.data(), static_cast<size_t>(p.length));
  int32_t length = p.length;
  if (p.type == kPacketSideData && length < kSideMinBytes) {
    // A reused packet holds an earlier payload: the padding must not carry it on.
    std::memset(f->data + length, 0, static_cast<size_t>(kSideMinBytes - length));
    length = kSideMinBytes;
  }
  if (p.type == kPacketAlarm) {
    MakeEventInfo(SideDataSource::kBsdFile, f->data, f->capacity, &length);
  } else if (p.type == kPacketSideData && !MakeGpsInfo(SideDataSource::kBsdFile, f->data, f->capacity, &length)) {
    MakeGSensorInfo(SideDataSource::kBsdFile, f->data, f->capacity, &length);
  }
  f->length = length;
  *out = f;
  return kRecReadOk;
}

int32_t CFileBsd::ReadFrame(FramePacket_t** out) {
  if (!out || !handle_) return kRecReadEnd;
  for (;;) {
    // Other channels' packets are passed without reading their payloads. Types above 4 are
    // neither sound nor records.
    jy_wqk_packet_header_t e;
    int32_t r = jy_wqk_peek_frame(handle_, &e);
    if (r == 0) {
      const bool wanted =
          e.frameType <= kWqkAlarmFrame && (e.chn == channel_ || (channel_ == 0 && e.frameType == kWqkAlarmFrame));
      if (!wanted) {
        r = jy_wqk_skip_frame(handle_);
        if (r == 0) continue;
      } else {
        Packet p;
        r = ReadPacket(&p, false);
        if (r == 0) return Deliver(p, out);
      }
    }
    return jy_wqk_before_data_end(handle_) ? kRecReadFailed : kRecReadEnd;
  }
}

int32_t CFileBsd::SeekTime(int64_t pts, int32_t) {
  CAutoLock hold(&reader_lock_);
  if (handle_) jy_wqk_seek(handle_, channel_, pts);
  return 0;
}

int32_t CFileBsd::ReadNextIFrame(FramePacket_t** out) {
  CAutoLock hold(&reader_lock_);
  if (!out || !handle_) return 1;
  // Alarms and other channels' key frames share the index: step over them unread.
  if (jy_wqk_skip_to_iframe(handle_, channel_) != 0) return 1;
  Packet p;
  if (ReadPacket(&p, true) != 0) return 1;
  return MakeFrame(out, buffer_.data(), p.length, kPacketKeyVideo, 0, p.pts);
}

int32_t CFileBsd::ReadPrevIFrame(FramePacket_t**) {
  CAutoLock hold(&reader_lock_);
  return 1;
}

int32_t CFileBsd::MakeFrame(FramePacket_t** out, const uint8_t* payload, int32_t length, int32_t kind, int32_t,
                            int64_t pts) {
  return MakePooledFrame(this, out, payload, length, kind, pts, &last_made_pts_);
}
