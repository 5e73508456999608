// The BSD container: field codecs, the header check and the assertion reporter.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/le_bytes.h"
#include "media_engine/RFile/BSD/jy_wqk_internal.h"
#include "media_engine/RFile/FileIo.h"

namespace wqk_detail {

// Holds the byte-level pieces shared by reading and writing: exact transfers at explicit offsets,
// the 8-byte section tag reader, the packet-header sanity check, and little-endian codecs that map
// the 2048-byte head section and the 28-byte packet header to their structs by fixed offsets.
// Decoding the head keeps the raw section in `stored`, and encoding starts from that copy, so a
// decode, modify, encode round trip rewrites only the named fields. jy_wqk_check_packet_header
// turns HeaderFault's numbered fault into a printed diagnostic. jy_wqk_assert_report prints
// precondition reports and leaves errno as it found it.
const char kMagic[kWqkMagicSize + 1] = "wqk_v20160101_00";

// True only when all len bytes came back at off; a short transfer and a failed one both read as
// false, so callers need not tell them apart.
bool ReadExact(int fd, void* buf, size_t len, int64_t off) {
  return PreadAll(fd, buf, len, off) == static_cast<ssize_t>(len);
}

// The write counterpart of ReadExact: true only when all len bytes went out at off.
bool WriteExact(int fd, const void* buf, size_t len, int64_t off) {
  return PwriteAll(fd, buf, len, off) == static_cast<ssize_t>(len);
}

// A section tag is 8 bytes at `at`: four tag bytes, then the signed little-endian length of the
// content after it. A short read answers -1 and leaves *tag and *len untouched.
int32_t jy_wqk_read_tag(int fd, int64_t at, uint32_t* tag, int32_t* len) {
  uint8_t th[8];
  if (!ReadExact(fd, th, sizeof th, at)) return -1;
  *tag = le::U32(th);
  *len = le::I32(th + 4);
  return 0;
}

// The checks run in order and the first that fails is answered: 1 a tag not of its type, 2 another
// recording's flag, 3 a length outside 1 to total_size-1, 4 an offset outside the data area.
// Example: with total_size 10,485,760, a header at offset 0x4FFFFF fails check 4, and one at
// 0x500000 passes it.
int32_t HeaderFault(const jy_wqk_file_info_t& info, const jy_wqk_packet_header_t& h) {
  if (h.tag != jy_wqk_tag_of_type(h.frameType)) return 1;
  if (h.fix_file_flag != info.fix_file_flag) return 2;
  // Both sides are widened to 64 bits, so a negative length and the full unsigned total size
  // compare as plain numbers.
  if (h.frame_len <= 0 || static_cast<int64_t>(h.frame_len) >= static_cast<int64_t>(info.total_size)) return 3;
  if (static_cast<int64_t>(h.offset) <= 0x4FFFFF || h.offset >= info.total_size) return 4;
  return 0;
}

// Zero-fills first and copies at most 511 bytes, so dst is always terminated; a longer path is
// cut, and a null path leaves an empty string.
void CopyPath(char (&dst)[kWqkPathSize], const char* path) {
  std::memset(dst, 0, sizeof dst);
  if (path) std::strncpy(dst, path, sizeof dst - 1);
}

}  // namespace wqk_detail

using namespace wqk_detail;

namespace {

// Head section offsets.
constexpr int32_t kRecordType = 4;
// vchn_mask takes the 8 bytes 12 to 19, so bytes 20 to 27 and 32 to 127 have no field and survive
// only through `stored`.
constexpr int32_t kStreamMask = 8;
constexpr int32_t kChannelMask = 12;
constexpr int32_t kFixFlag = 28;
constexpr int32_t kChnArrLen = 128;
constexpr int32_t kChnArr = 132;
constexpr int32_t kOpenTime = 1156;
constexpr int32_t kCloseTime = 1160;
constexpr int32_t kFirstPts = 1164;
constexpr int32_t kLastPts = 1172;
constexpr int32_t kDataEnd = 1180;
constexpr int32_t kTotalSize = 1184;
// Bytes 1188 to 1247, between total_size and the user data, also have no field.
constexpr int32_t kUserData = 1248;
// 1248 + 800 = 2048 and 132 + 32 x 32 = 1156: the table's offsets fit together only if both hold.
static_assert(kUserData + kWqkUserDataSize == kWqkInfoSize, "user data ends the head");
static_assert(kChnArr + kWqkChannelEntries * kWqkChannelEntrySize == kOpenTime, "chn_arr precedes the times");

}  // namespace

void jy_wqk_decode_info(const uint8_t bytes[kWqkInfoSize], jy_wqk_file_info_t* out) {
  // The raw section is kept before any field is taken, so that encoding can restore the bytes no
  // field covers.
  std::memcpy(out->stored, bytes, kWqkInfoSize);
  out->record_type = le::I32(bytes + kRecordType);
  out->stream_type_mask = le::U32(bytes + kStreamMask);
  out->vchn_mask = le::U64(bytes + kChannelMask);
  out->fix_file_flag = le::U32(bytes + kFixFlag);
  out->chn_arr_len = le::I32(bytes + kChnArrLen);
  std::memcpy(out->chn_arr, bytes + kChnArr, sizeof out->chn_arr);
  out->open_time = le::U32(bytes + kOpenTime);
  out->close_time = le::U32(bytes + kCloseTime);
  out->first_pts = le::I64(bytes + kFirstPts);
  out->last_pts = le::I64(bytes + kLastPts);
  out->data_end = le::U32(bytes + kDataEnd);
  out->total_size = le::U32(bytes + kTotalSize);
  std::memcpy(out->user_data, bytes + kUserData, sizeof out->user_data);
}

void jy_wqk_encode_info(const jy_wqk_file_info_t* info, uint8_t bytes[kWqkInfoSize]) {
  // The stored copy must come first: every later store writes a named field on top of it, and the
  // reverse order would undo the caller's changes.
  std::memcpy(bytes, info->stored, kWqkInfoSize);
  le::Put32(bytes + kRecordType, static_cast<uint32_t>(info->record_type));
  le::Put32(bytes + kStreamMask, info->stream_type_mask);
  le::Put64(bytes + kChannelMask, info->vchn_mask);
  le::Put32(bytes + kFixFlag, info->fix_file_flag);
  le::Put32(bytes + kChnArrLen, static_cast<uint32_t>(info->chn_arr_len));
  std::memcpy(bytes + kChnArr, info->chn_arr, sizeof info->chn_arr);
  le::Put32(bytes + kOpenTime, info->open_time);
  le::Put32(bytes + kCloseTime, info->close_time);
  le::Put64(bytes + kFirstPts, static_cast<uint64_t>(info->first_pts));
  le::Put64(bytes + kLastPts, static_cast<uint64_t>(info->last_pts));
  le::Put32(bytes + kDataEnd, info->data_end);
  le::Put32(bytes + kTotalSize, info->total_size);
  std::memcpy(bytes + kUserData, info->user_data, sizeof info->user_data);
}

void jy_wqk_decode_header(const uint8_t bytes[kWqkHeaderSize], jy_wqk_packet_header_t* out) {
  // Fixed byte positions rather than the struct's memory layout: tag 0, flag 4, type 8, channel
  // byte 9, reserved 10, pts 12, length 20, offset 24, which fills 28 bytes with no padding.
  out->tag = le::U32(bytes);
  out->fix_file_flag = le::U32(bytes + 4);
  out->frameType = bytes[8];
  out->chn = bytes[9];
  out->reserved = le::U16(bytes + 10);
  out->pts = le::I64(bytes + 12);
  out->frame_len = le::I32(bytes + 20);
  out->offset = le::U32(bytes + 24);
}

// Every one of the 28 bytes is written, so the buffer needs no clearing beforehand.
void jy_wqk_encode_header(const jy_wqk_packet_header_t* header, uint8_t bytes[kWqkHeaderSize]) {
  le::Put32(bytes, header->tag);
  le::Put32(bytes + 4, header->fix_file_flag);
  bytes[8] = header->frameType;
  bytes[9] = header->chn;
  le::Put16(bytes + 10, header->reserved);
  le::Put64(bytes + 12, static_cast<uint64_t>(header->pts));
  le::Put32(bytes + 20, static_cast<uint32_t>(header->frame_len));
  le::Put32(bytes + 24, header->offset);
}

// Negative types fall to the default as well, so they also get the audio tag.
uint32_t jy_wqk_tag_of_type(int32_t type) {
  switch (type) {
    case kWqkKeyFrame: return Tag("i..i");
    case kWqkVideoFrame: return Tag("p..p");
    case kWqkSideFrame: return Tag("b..b");
    case kWqkAlarmFrame: return Tag("l..l");
    default: return Tag("a..a");  // audio, and every type above 4
  }
}

int32_t jy_wqk_check_packet_header(const jy_wqk_hand_t* h, const jy_wqk_packet_header_t* header) {
  WQK_REQUIRE(h && header);
  // HeaderFault answers only 0 to 4, so the default case is fault 4.
  switch (HeaderFault(h->file_info, *header)) {
    case 0:
      return 0;
    case 1:
      // The tag's bytes are printed lowest first, which is the order in which the little-endian
      // decode found them in the file.
      std::printf("jy_wqk_check_packet_header err 1! header->frameType[%d], header->tag[%d,%d,%d,%d]\n",
                  header->frameType, header->tag & 0xFF, (header->tag >> 8) & 0xFF, (header->tag >> 16) & 0xFF,
                  header->tag >> 24);
      return -1;
    case 2:
      std::printf("jy_wqk_check_packet_header err 2! header->fix_file_flag[%d]\n",
                  static_cast<int>(header->fix_file_flag));
      return -1;
    case 3:
      std::printf("jy_wqk_check_packet_header err 3! header->frame_len[%d] hand->file_info.total_size[%u]\n",
                  header->frame_len, h->file_info.total_size);
      return -1;
    default:
      std::printf("jy_wqk_check_packet_header err 4! header->offset[%u] hand->file_info.total_size[%u]\n",
                  header->offset, h->file_info.total_size);
      return -1;
  }
}

int32_t jy_wqk_assert_report(const char* level, int32_t line) {
  // errno is saved before strerror_r and fprintf can change it, and it is restored before
  // returning, so the caller still sees the error of the call that failed.
  const int err = errno;
  // Zeroed so that text is a terminated string even when strerror_r answers another pointer and
  // leaves it unwritten.
  char text[128] = {0};
  // The GNU strerror_r answers a pointer that may or may not be `text`.
  const char* message = strerror_r(err, text, sizeof text);
  // There is no separate socket error here: both last errors are errno.
  std::fprintf(stderr, "  >%s, assert failed (%s:%d)\n  >errno : %d, %s\n  >network last error : %d, last error : %d\n\n",
               level ? level : "ERROR", "RFile/BSD/jy_wqk_file", line, err, message ? message : "", err, err);
  std::fflush(stderr);
  errno = err;
  return -1;
}
