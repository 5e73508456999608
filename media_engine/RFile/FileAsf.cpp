#include "media_engine/RFile/FileAsf.h"

#include <algorithm>
#include <climits>
#include <cinttypes>
#include <cstring>

#include "common/utility.h"

namespace {

// Whether `b` (n bytes) begins with the header of a unit an encoder starts a picture's
// units with. H.264: a slice (type 1 or 5), SEI, sequence or picture parameters or an access
// unit delimiter, with the reference marking the standard requires of each type. HEVC: a
// slice or parameter set, delimiter or prefix SEI of layer 0 with a temporal layer.
bool IsPictureUnitHeader(const uint8_t* b, size_t n) {
  if (n == 0 || (b[0] & 0x80) != 0) return false;
  const int h264_type = b[0] & 0x1F;
  const bool referenced = (b[0] & 0x60) != 0;
  switch (h264_type) {
    case 1:
      return true;
    case 5:
    case 7:
    case 8:
      if (referenced) return true;
      break;
    case 6:
    case 9:
      if (!referenced) return true;
      break;
    default:
      break;
  }
  if (n < 2 || (b[0] & 0x01) != 0 || (b[1] >> 3) != 0 || (b[1] & 0x07) == 0) return false;
  const int hevc_type = (b[0] >> 1) & 0x3F;
  return hevc_type <= 9 || (hevc_type >= 16 && hevc_type <= 21) || (hevc_type >= 32 && hevc_type <= 35) ||
         hevc_type == 39;
}

// Whether a frame begins with coded video where the decoders look for it: they take its
// first four bytes for a start code, so its first unit begins at byte 4, or just after a
// start code of its own there. Only the first unit counts: an event frame can hold the bytes
// of a start code and a unit header further on by chance, and must not reach the decoder
// for them.
bool HoldsCodedUnit(const uint8_t* data, int32_t length) {
  if (!data || length <= 4) return false;
  const uint8_t* b = data + 4;
  size_t n = static_cast<size_t>(length) - 4;
  if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 1) {
    b += 4;
    n -= 4;
  } else if (n >= 3 && b[0] == 0 && b[1] == 0 && b[2] == 1) {
    b += 3;
    n -= 3;
  }
  return IsPictureUnitHeader(b, n);
}

}  // namespace

CFileAsf::~CFileAsf() { Close(); }

int32_t CFileAsf::FreeFrame(FramePacket_t* packet) {
  PoolPut(packet);
  return 0;
}

int32_t CFileAsf::Close() {
  CAutoLock hold(&reader_lock_);
  if (reader_) ASF_DestroyReader(reader_);
  reader_ = nullptr;
  return 0;
}

const PwdItem_t* CFileAsf::MatchPassword(const AsfPwdCheck_t& check, const PwdItem_t* passwords, int32_t count) {
  const uint32_t n = std::min(check.count, kMaxScrambled);
  if (n == 0 || !passwords) return nullptr;
  for (int32_t e = 0; e < count; ++e) {
    const char* text = passwords[e].text;
    const size_t length = strnlen(text, sizeof passwords[e].text);
    if (length == 0) continue;
    bool match = true;
    for (uint32_t i = 0; i < n && match; ++i)
      match = static_cast<uint8_t>(check.scrambled[i] - static_cast<uint8_t>(text[i % length])) == check.check[i];
    if (match) return &passwords[e];
  }
  return nullptr;
}

void CFileAsf::ReadUserData(const uint8_t* data, size_t length, const PwdItem_t* passwords, int32_t count,
                            int32_t need_password, int32_t* result) {
  if (!data || length < sizeof(AsfUserData_t)) return;
  AsfUserData_t user;
  std::memcpy(&user, data, sizeof user);
  watermark = (user.terminal.bytes[kTerminalWatermarkOffset] & 1) ? 1 : 0;
  terminal_info = user.terminal;
  terminal_present = 1;
  SYSTEMTIME start{};
  start.wYear = static_cast<WORD>(2000 + user.year);
  start.wMonth = user.month;
  start.wDay = user.day;
  start.wHour = user.hour;
  start.wMinute = user.minute;
  start.wSecond = user.second;
  info_.start = start;
  info_.channel_count = user.channel_count;
  info_.channel = user.channel;
  if (length < kAsfUserDataBlocks) return;

  // Each flagged block follows the previous one and is taken only when it lies whole in
  // the user data; a cut block ends the walk.
  const uint8_t flags = data[kAsfUserDataFlags];
  size_t pos = kAsfUserDataBlocks;
  if (flags & 0x1) {
    if (length - pos < sizeof(IoNames_t)) return;
    std::memcpy(&io_names, data + pos, sizeof(IoNames_t));
    io_names_present = 1;
    pos += sizeof(IoNames_t);
  }
  if (flags & 0x2) {
    if (length - pos < sizeof(AsfPwdCheck_t)) return;
    const uint8_t* b = data + pos;
    password_check_.count = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    std::memcpy(password_check_.check, b + 4, 32);
    std::memcpy(password_check_.scrambled, b + 36, 32);
    password_block_ = 1;
    pos += sizeof(AsfPwdCheck_t);
    if (std::min(password_check_.count, kMaxScrambled) > 0) {
      const PwdItem_t* match = MatchPassword(password_check_, passwords, count);
      if (match) {
        matched_ = *match;
        matched_length_ = static_cast<int32_t>(strnlen(matched_.text, sizeof matched_.text));
      } else if (need_password) {
        *result = kRecOpenNeedPassword;
      }
    }
  }
  if (flags & 0x4) {
    if (length - pos < sizeof(ExamineInfo_t)) return;
    std::memcpy(&examine_info, data + pos, sizeof(ExamineInfo_t));
    examine_present = 1;
  }
}

int32_t CFileAsf::Open(const char* path, const PwdItem_t* passwords, int32_t count, int32_t need_password) {
  Close();
  if (ASF_CreateReader(&reader_, path) != 0) return kRecOpenFailed;
  // The first frame of any stream gives the first pts; then back to the start.
  AsfFrame_t first;
  if (ASF_ReadFrame(reader_, &first) != 0) {
    Close();
    return kRecOpenFailed;
  }
  info_.first_pts = AsfTimestampToPts(first.timestamp);
  ASF_FreeFrame(&first);
  ASF_ReadFileInfo(reader_, &file_info_);
  ASF_SeekFrame(reader_, file_info_.video_stream, 0, 0, 0);

  // The library's duration includes its 10 s offset: less 9 s it covers the content.
  const int64_t total = int64_t{file_info_.hours} * 3600 + int64_t{file_info_.minutes} * 60 + file_info_.seconds;
  const int64_t ms = (total > 9 ? total - 9 : total) * 1000;
  info_.duration = static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));

  int32_t result = kRecOpenOk;
  ReadUserData(file_info_.user_data, file_info_.user_data_length > 0 ? static_cast<size_t>(file_info_.user_data_length) : 0,
               passwords, count, need_password, &result);
  return result;
}

int32_t CFileAsf::SeekFirst() {
  CAutoLock hold(&reader_lock_);
  if (!reader_) return 1;
  ASF_SeekFrame(reader_, file_info_.video_stream, 0, 0, 0);
  return 0;
}

int32_t CFileAsf::NextFrame(AsfFrame_t* frame, int32_t* kind, int32_t* result) {
  for (;;) {
    const int32_t r = ASF_ReadFrame(reader_, frame);
    if (r != 0) {
      *result = r == 2 ? kRecReadFailed : kRecReadEnd;
      return -1;
    }
    if (frame->stream == file_info_.binary_stream) {
      *kind = kPacketSideData;
    } else if (frame->stream == file_info_.video_stream) {
      // The writer puts a recorder's event frames into the video stream as well, without
      // the key flag. Such a frame holds no coded video: it goes out as the alarm it is,
      // so that it neither reaches the decoder nor counts as a picture.
      *kind = frame->key ? kPacketKeyVideo : HoldsCodedUnit(frame->data, frame->length) ? kPacketVideo : kPacketAlarm;
    } else if (frame->stream == file_info_.audio_stream) {
      *kind = kPacketAudio;
    } else {
      ASF_FreeFrame(frame);  // a stream the recording does not use
      continue;
    }
    return *kind;
  }
}

int32_t CFileAsf::MakePacket(AsfFrame_t* frame, int32_t kind, FramePacket_t** out) {
  // A frame put together from fragments has a block of its own: the packet takes that
  // block in exchange for its own instead of copying the bytes.
  FramePacket_t* p = PoolGet(0);
  if (!p) return kRecReadFailed;
  if (ASF_ExchangeFrameBuffer(frame, &p->data, &p->capacity) != 0) {
    if (!PoolGrow(p, static_cast<int64_t>(frame->length) + kPacketExtra)) {
      PoolPut(p);
      return kRecReadFailed;
    }
    if (frame->length > 0) std::memcpy(p->data, frame->data, static_cast<size_t>(frame->length));
  }
  p->pts = AsfTimestampToPts(frame->timestamp);
  p->kind = kind;
  p->length = frame->length;
  // A key frame's first N bytes were scrambled with the password; a frame shorter than N
  // is restored as far as it goes.
  if (kind == kPacketKeyVideo && password_block_ && matched_length_ > 0) {
    const uint32_t n = std::min<uint32_t>(std::min(password_check_.count, kMaxScrambled),
                                          static_cast<uint32_t>(frame->length));
    const uint32_t l = static_cast<uint32_t>(matched_length_);
    for (uint32_t i = 0; i < n; ++i)
      p->data[i] = static_cast<uint8_t>(p->data[i] - static_cast<uint8_t>(matched_.text[i % l]));
  }
  *out = p;
  return kRecReadOk;
}

int32_t CFileAsf::ReadFrame(FramePacket_t** out) {
  CAutoLock hold(&reader_lock_);
  if (!out || !reader_) return kRecReadEnd;
  AsfFrame_t frame;
  int32_t kind = 0, result = kRecReadEnd;
  if (NextFrame(&frame, &kind, &result) < 0) return result;
  const int32_t r = MakePacket(&frame, kind, out);
  ASF_FreeFrame(&frame);
  return r;
}

int32_t CFileAsf::SeekTime(int64_t pts, int32_t) {
  // Milliseconds from the first frame; a pts before it seeks to the start. The difference
  // is taken without sign once it is known not to be negative, so no pts overflows.
  const uint64_t m =
      pts >= info_.first_pts ? (static_cast<uint64_t>(pts) - static_cast<uint64_t>(info_.first_pts)) / 1000u : 0;
  const uint64_t ts = m + 10000u;
  DebugPrint(1, "CFileAsf[%08" PRIXPTR "]::SeekIFrame nMinSecond:%" PRIu64 ", pts:%" PRIu64,
             reinterpret_cast<uintptr_t>(reader_), m, ts);
  CAutoLock hold(&reader_lock_);
  if (reader_) ASF_SeekFrame(reader_, 0, static_cast<uint32_t>(ts), static_cast<uint32_t>(ts >> 32), 0);
  return 0;
}

int32_t CFileAsf::ReadNextIFrame(FramePacket_t** out) {
  CAutoLock hold(&reader_lock_);
  if (!out || !reader_) return kRecReadEnd;
  AsfFrame_t frame;
  const int32_t r = ASF_BackwardIFrame(reader_, &frame);
  if (r != 0) return r == 2 ? kRecReadFailed : kRecReadEnd;
  const int32_t made = MakePacket(&frame, kPacketKeyVideo, out);
  ASF_FreeFrame(&frame);
  return made;
}

int32_t CFileAsf::ReadPrevIFrame(FramePacket_t**) {
  CAutoLock hold(&reader_lock_);
  return 1;
}
