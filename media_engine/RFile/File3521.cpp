/*
 * Reads one channel's recording segment from a disk-recorder partition through the DR_ library.
 * ReadPath turns the path into a BlockPath_t and its device, and MatchingSegments lists the unit's
 * records whose times match it. ChooseDiskChannel maps a caller's index to a segment's channel,
 * and Open takes the first segment with the reader's own channel. Open keeps a read handle
 * (read_), a session (session_) and a copy of the segment; ReadFrame, the seeks and the key-frame
 * steps all work through them. A SeekTime that falls back to reading forward leaves the key frame
 * it found in held_, and the next ReadFrame hands that frame out first.
 */
#include "media_engine/RFile/File3521.h"

#include <climits>
#include <cstring>
#include <vector>

#include "common/le_bytes.h"
#include "common/utility.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "media_engine/sidedata/BFrameConvert.h"
#include "platform/time_convert.h"

namespace {

constexpr int64_t kUsPerSecond = 1000000;

// Offers the stored password entries in order until `accept` takes one. An entry is read
// within its 40 bytes: one without a terminator is taken as 40 characters.
template <typename Accept>
void OfferPasswords(const PwdItem_t* list, int32_t count, Accept accept) {
  // A null list or a count of zero or less offers nothing.
  if (!list || count <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    // One byte more than the stored field, so a 40-character entry still ends in a terminator.
    char text[sizeof(list[i].text) + 1];
    std::memcpy(text, list[i].text, sizeof(list[i].text));
    text[sizeof(list[i].text)] = '\0';
    if (accept(text)) return;
  }
}

// The parsed path and its device, or false after one trace line naming the field at fault.
bool ReadPath(const char* text, BlockPath_t* path, char (&device)[kBlockPathDeviceSize]) {
  const char* bad = nullptr;
  if (!ParseBlockPath(text, path, &bad)) {
    DebugPrint(0, "disk recording: block path refused at its %s field", bad);
    return false;
  }
  BlockPathDevice(*path, device);
  return true;
}

// The unit's records that match the path, in list order; false when the partition cannot
// be searched.
bool MatchingSegments(const BlockPath_t& path, const char* device, const PwdItem_t* passwords, int32_t count,
                      std::vector<RecordItem_t>* out) {
  // The search handle lives only for this call; the records are freed before it is quit.
  CSearchDisk* search = DR_Search_Init(device, path.part_offset, path.part_length);
  if (!search) return false;
  int32_t encrypt = 0;
  // Passwords are offered only when the partition reports DR_ENCRYPT_LOCK, and the first one
  // accepted ends the offers.
  if (DR_GetEncrypt(search, &encrypt) == 0 && encrypt == DR_ENCRYPT_LOCK) {
    OfferPasswords(passwords, count, [&](const char* text) { return DR_SearchCheckEncrypt(search, text) == 0; });
  }
  CCommList<RecordItem_t> records;
  DR_SearchUnit(search, path.block, &records, nullptr);
  for (auto* node = records.head; node; node = node->next) {
    if (BlockPathMatches(path, node->item.StartTime, node->item.EndTime)) out->push_back(node->item);
  }
  DR_FreeSearch(&records);
  DR_Search_Quit(search);
  return true;
}

// The video of a segment is HEVC when its channel's video type is 1. Asked through a read
// handle of its own, so the reading one keeps its place.
bool SegmentIsHevc(const BlockPath_t& path, const char* device, const RecordItem_t& segment) {
  CReadDisk* probe = DR_Read_Init(device, path.part_offset, path.part_length);
  if (!probe) return false;
  ChannelInfo_t info;
  RecordItem_t copy = segment;
  // A failed DR_GetInfo counts as not HEVC.
  const bool hevc = DR_GetInfo(probe, &info, &copy) == 0 && info.VType == 1;
  DR_Read_Quit(probe);
  return hevc;
}

}  // namespace

// n counts matching segments in list order; a negative n, an n past the list or an unsearchable
// partition answers -1.
int32_t ChooseDiskChannel(const char* path, int32_t n, const PwdItem_t* passwords, int32_t count) {
  BlockPath_t parsed;
  char device[kBlockPathDeviceSize];
  if (!ReadPath(path, &parsed, device)) return -1;
  std::vector<RecordItem_t> segments;
  if (n < 0 || !MatchingSegments(parsed, device, passwords, count, &segments)) return -1;
  if (size_t(n) >= segments.size()) return -1;
  return int32_t(segments[size_t(n)].Channel);
}

CFile3521::CFile3521(uint32_t channel) : channel_(channel) {}

// Close leaves read_ and session_ null, so it does nothing further on a reader that is already
// closed.
CFile3521::~CFile3521() { Close(); }

int32_t CFile3521::FreeFrame(FramePacket_t* packet) {
  PoolPut(packet);
  return 0;
}

// A reader that is already open answers kRecOpenOk at once and ignores the new path. The last
// argument is unused.
int32_t CFile3521::Open(const char* path, const PwdItem_t* passwords, int32_t count, int32_t) {
  if (read_) return kRecOpenOk;
  BlockPath_t parsed;
  char device[kBlockPathDeviceSize];
  if (!ReadPath(path, &parsed, device)) return kRecOpenFailed;
  std::vector<RecordItem_t> segments;
  if (!MatchingSegments(parsed, device, passwords, count, &segments)) return kRecOpenFailed;
  const RecordItem_t* found = nullptr;
  for (const RecordItem_t& s : segments) {
    if (s.Channel == channel_) {
      found = &s;
      break;
    }
  }
  if (!found) return kRecOpenFailed;

  CReadDisk* read = DR_Read_Init(device, parsed.part_offset, parsed.part_length);
  if (!read) return kRecOpenFailed;
  // Offered to the read handle without checking whether the partition is locked.
  OfferPasswords(passwords, count, [&](const char* text) { return DR_ReadCheckEncrypt(read, text) == 0; });
  const bool hevc = SegmentIsHevc(parsed, device, *found);
  ReadSession* session = DR_StartRead(read, 0, found);
  if (!session) {
    DR_Read_Quit(read);
    return kRecOpenFailed;
  }
  read_ = read;
  session_ = session;
  // Copied because found points into the local vector, and RestartSession needs the segment after
  // this call.
  segment_ = *found;

  info_ = RecFileInfo_t{};
  info_.channel_count = parsed.channel_count;
  info_.alarm = int32_t(uint32_t(segment_.EventType));
  info_.channel = int32_t(channel_);
  info_.first_pts = int64_t(segment_.StartTime) * kUsPerSecond;
  info_.end_pts = int64_t(segment_.EndTime) * kUsPerSecond;
  // Times are unsigned 32-bit UNIX seconds, so they run to 2106; no time zone applies.
  const FILETIME ft = plat::U64ToFileTime(uint64_t(segment_.StartTime) * 10000000u + plat::kFileTimeUnixEpoch);
  SYSTEMTIME start{};
  // If the conversion fails, info_.start keeps its zeroed value.
  if (plat::FileTimeToSystemTime(&ft, &start)) {
    start.wDayOfWeek = 0;
    start.wMilliseconds = 0;
    info_.start = start;
  }
  // Example: a segment of 3600 seconds gives 3,600,000 ms; an EndTime before StartTime gives 0,
  // and anything past INT32_MAX ms is clamped.
  const int64_t span_ms =
      segment_.EndTime >= segment_.StartTime ? int64_t(segment_.EndTime - segment_.StartTime) * 1000 : 0;
  info_.duration = span_ms > INT32_MAX ? INT32_MAX : int32_t(span_ms);
  info_.hevc = hevc ? 1 : 0;
  io_names_present = 0;
  watermark = 0;
  return kRecOpenOk;
}

int32_t CFile3521::Close() {
  // The held payload was allocated by DR_ReadFrame, so it is freed before the session it came from
  // stops.
  DropHeld();
  if (read_ && session_) DR_StopRead(read_, session_);
  if (read_) DR_Read_Quit(read_);
  read_ = nullptr;
  session_ = nullptr;
  return 0;
}

void CFile3521::DropHeld() {
  if (held_payload_) DR_FreeFrame(&held_payload_);
  held_payload_ = nullptr;
  held_ = false;
}

// DR_StartRead may answer null; SeekTime's loop and the other callers check session_ before using
// it.
void CFile3521::RestartSession() {
  DR_StopRead(read_, session_);
  session_ = DR_StartRead(read_, 0, &segment_);
}

// Answers 1 when nothing is open, otherwise 0 whether the seek worked or the session was
// restarted.
int32_t CFile3521::SeekFirst() {
  if (!read_ || !session_) return 1;
  DropHeld();
  // A block without index cannot seek: reading it again from the start is the way back.
  int64_t first = info_.first_pts;
  if (DR_SeekTime(read_, session_, &first) != 0) RestartSession();
  return 0;
}

// The packet takes kPacketExtra bytes beyond the payload. For event and info frames, the Make
// functions rewrite the copied payload in place within p->capacity and set the new length.
bool CFile3521::MakePacket(const FrameInfo_t& info, const unsigned char* payload, FramePacket_t** out) {
  FramePacket_t* p = PoolGet(int64_t(info.Length) + kPacketExtra);
  if (!p) return false;
  p->pts = info.Pts;
  p->length = int32_t(info.Length);
  if (info.Length > 0) std::memcpy(p->data, payload, info.Length);
  switch (info.FrameType) {
    case DR_FRAME_VIDEO_KEY:
      p->kind = kPacketKeyVideo;
      break;
    case DR_FRAME_VIDEO:
    case DR_FRAME_VIDEO_OTHER:
      p->kind = kPacketVideo;
      break;
    case DR_FRAME_AUDIO:
      p->kind = kPacketAudio;
      break;
    case DR_FRAME_EVENT:
      p->kind = kPacketAlarm;
      MakeEventInfo(SideDataSource::kRecorderDisk, p->data, p->capacity, &p->length);
      break;
    case DR_FRAME_INFO:
      p->kind = kPacketSideData;
      if (p->length >= 4) {
        // The first four bytes choose the kind: 0 is GPS and 1 is G-sensor; any other value, or a
        // payload under 4 bytes, passes on as stored.
        const uint32_t sub_kind = le::U32(p->data);
        if (sub_kind == 0) MakeGpsInfo(SideDataSource::kRecorderDisk, p->data, p->capacity, &p->length);
        if (sub_kind == 1) MakeGSensorInfo(SideDataSource::kRecorderDisk, p->data, p->capacity, &p->length);
      }
      break;
    default:
      p->kind = kPacketSideData;  // passed on as stored
      break;
  }
  *out = p;
  return true;
}

// A held frame from SeekTime is handed out before anything new is read. The payload is freed on
// every path, since MakePacket copies it.
int32_t CFile3521::ReadFrame(FramePacket_t** out) {
  if (!out || !read_ || !session_) return kRecReadEnd;
  FrameInfo_t info{};
  unsigned char* payload = nullptr;
  int32_t code = 0;
  if (held_) {
    info = held_info_;
    payload = held_payload_;
    held_payload_ = nullptr;
    held_ = false;
  } else {
    code = DR_ReadFrame(read_, session_, &info, &payload);
  }
  int32_t result = kRecReadOk;
  // DR_ReadFrame's code 1 ends the read, and so does a frame more than kEndGraceUs past the
  // segment's end. Example: EndTime 100 gives end_pts 100,000,000, and a frame after 100,000,000 +
  // kEndGraceUs ends it.
  if (code == 1 || (code == 0 && info.Pts > info_.end_pts + kEndGraceUs)) {
    result = kRecReadEnd;
  } else if (code != 0 || !MakePacket(info, payload, out)) {
    result = kRecReadFailed;
  }
  DR_FreeFrame(&payload);
  return result;
}

// The fallback works to whole seconds. Example: pts 12,500,000 gives second 12, so a key frame at
// 12,000,000 is taken even though it lies before the target. The call answers 0 whether or not a
// key frame was found.
int32_t CFile3521::SeekTime(int64_t pts, int32_t) {
  CAutoLock hold(&reader_lock_);
  if (!read_ || !session_) return 1;
  DropHeld();
  int64_t target = pts;
  if (DR_SeekTime(read_, session_, &target) == 0) return 0;
  // Without an index: read from the start up to the first key frame in or after the
  // target second, and hand that one out next.
  RestartSession();
  const int64_t second = pts / kUsPerSecond;
  while (session_) {
    FrameInfo_t info;
    unsigned char* payload = nullptr;
    if (DR_ReadFrame(read_, session_, &info, &payload) != 0) {
      DR_FreeFrame(&payload);
      break;
    }
    if (info.FrameType == DR_FRAME_VIDEO_KEY && info.Pts / kUsPerSecond >= second) {
      held_info_ = info;
      held_payload_ = payload;
      held_ = true;
      break;
    }
    DR_FreeFrame(&payload);
  }
  return 0;
}

// Drops any held frame first, so a key-frame step never returns a frame that SeekTime held back.
// Answers 0 when a packet was made, and 1 otherwise.
int32_t CFile3521::StepKeyFrame(KeyStep step, FramePacket_t** out) {
  CAutoLock hold(&reader_lock_);
  if (!out || !read_ || !session_) return 1;
  DropHeld();
  FrameInfo_t info;
  unsigned char* payload = nullptr;
  const int32_t code = step(read_, session_, &info, &payload);
  const bool made = code == 0 && MakePacket(info, payload, out);
  DR_FreeFrame(&payload);
  return made ? 0 : 1;
}

int32_t CFile3521::ReadNextIFrame(FramePacket_t** out) { return StepKeyFrame(DR_ReadNextIFrame, out); }

int32_t CFile3521::ReadPrevIFrame(FramePacket_t** out) { return StepKeyFrame(DR_ReadPrevIFrame, out); }
