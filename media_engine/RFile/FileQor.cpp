#include "media_engine/RFile/FileQor.h"

#include <climits>
#include <cstring>

#include "common/utility.h"

CFileQor::CFileQor(int32_t channel) : channel_(channel) {}

CFileQor::~CFileQor() { Close(); }

int32_t CFileQor::FreeFrame(FramePacket_t* packet) {
  PoolPut(packet);
  return 0;
}

int32_t CFileQor::Close() {
  if (handle_) qor_close(handle_);
  handle_ = nullptr;
  return 0;
}

bool CFileQor::ReadContainerFrame(Frame* f) {
  for (;;) {
    const int32_t r = qor_read_frame(handle_, buffer_.data(), buffer_.size(), &f->length, &f->channel, &f->kind, &f->pts);
    if (r == 0) return true;
    // A frame longer than the buffer reports its length without moving the read position.
    if (!buffer_.GrowFor(f->length)) return false;
  }
}

int32_t CFileQor::Open(const char* path, const PwdItem_t*, int32_t, int32_t) {
  Close();
  if (qor_open(&handle_, path, kQorModeRead) != 0) return kRecOpenOk;  // stays empty

  qor_private_t priv;
  if (qor_read_private(handle_, priv) != 0) return kRecOpenOk;
  const uint32_t mask = qor_private_channel_mask(priv) & 0xFFu;
  const int32_t channels = __builtin_popcount(mask);
  if (channels == 0) return kRecOpenOk;
  info_.channel_count = channels;
  info_.alarm = static_cast<int32_t>(qor_private_record_type(priv));
  info_.channel = channel_;

  qor_filestat_t stat;
  if (qor_read_filestat(handle_, &stat) != 0) return kRecOpenOk;
  SYSTEMTIME start{};
  if (UnixToSystemTime(qor_stat_start_time(&stat), &start)) {
    start.wDayOfWeek = 0;
    start.wMilliseconds = 0;
    info_.start = start;
  }

  // The first pts is that of the channel's first frame, whatever its kind.
  qor_seek_first_iframe(handle_, channel_);
  Frame f;
  do {
    if (!ReadContainerFrame(&f)) return kRecOpenFailed;
  } while (f.channel != static_cast<uint32_t>(channel_));
  info_.first_pts = static_cast<int64_t>(f.pts);
  io_names_present = 0;
  watermark = 0;

  // The duration spans the channel's first to its last indexed key frame; it stays 0 when
  // either cannot be read. Pts of a damaged file may run backwards or be absurd: the span
  // saturates to 0..INT32_MAX.
  Frame first, last;
  if (qor_seek_first_iframe(handle_, channel_) == 0 && ReadContainerFrame(&first) &&
      qor_seek_last_iframe(handle_, channel_) == 0 && ReadContainerFrame(&last)) {
    const uint64_t span_ms = last.pts >= first.pts ? (last.pts - first.pts) / 1000u : 0;
    info_.duration = span_ms > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(span_ms);
  }
  // Reading starts at the channel's first key frame, also when the last one was unreadable
  // (a truncated file still plays up to its damage).
  qor_seek_first_iframe(handle_, channel_);
  return kRecOpenOk;
}

int32_t CFileQor::SeekFirst() {
  if (!handle_) return 1;
  qor_seek_first_iframe(handle_, channel_);
  return 0;
}

int32_t CFileQor::ReadFrame(FramePacket_t** out) {
  if (!out || !handle_) return kRecReadEnd;
  // Other channels' frames are passed over by their headers, their payloads unread; the
  // channel's own is read straight into its packet. A frame that cannot be read before the
  // data end (an unknown tag, a length past the end, a short read, a frame over the cap)
  // is damage, not the end of the recording.
  auto failed = [this] { return handle_->vid_pos >= handle_->data_end ? kRecReadEnd : kRecReadFailed; };
  int32_t length;
  uint32_t channel;
  int32_t kind;
  uint64_t pts;
  for (;;) {
    if (qor_peek_frame(handle_, &length, &channel, &kind, &pts) != 0) return failed();
    if (channel == static_cast<uint32_t>(channel_)) break;
    if (qor_skip_frame(handle_) != 0) return failed();
  }
  FramePacket_t* p = PoolGet(static_cast<int64_t>(length) + kPacketExtra);
  if (!p) return kRecReadFailed;
  if (qor_read_frame(handle_, p->data, p->capacity, &p->length, &channel, &kind, &pts) != 0) {
    PoolPut(p);
    return failed();
  }
  p->kind = kind;
  p->pts = static_cast<int64_t>(pts);
  *out = p;
  return kRecReadOk;
}

int32_t CFileQor::SeekTime(int64_t pts, int32_t) {
  CAutoLock hold(&reader_lock_);
  if (handle_) qor_seek_time(handle_, channel_, static_cast<uint64_t>(pts));
  return 0;
}

int32_t CFileQor::ReadNextIFrame(FramePacket_t** out) {
  CAutoLock hold(&reader_lock_);
  if (!out || !handle_) return 1;
  for (;;) {
    if (qor_forward_iframe(handle_) != 0) return 1;
    Frame f;
    if (!ReadContainerFrame(&f)) return 1;
    // An index entry that does not lead to a key frame belongs to a damaged file; reading
    // on would not move the index cursor.
    if (f.kind != kQorKeyFrame) return 1;
    if (f.channel == static_cast<uint32_t>(channel_))
      return MakeFrame(out, buffer_.data(), f.length, f.kind, 0, static_cast<int64_t>(f.pts));
  }
}

int32_t CFileQor::ReadPrevIFrame(FramePacket_t**) {
  CAutoLock hold(&reader_lock_);
  return 1;
}

int32_t CFileQor::MakeFrame(FramePacket_t** out, const uint8_t* payload, int32_t length, int32_t kind, int32_t,
                            int64_t pts) {
  return MakePooledFrame(this, out, payload, length, kind, pts, &last_made_pts_);
}
