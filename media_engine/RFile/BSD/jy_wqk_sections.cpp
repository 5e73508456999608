// The BSD container: the packet walk that the repair, the in-memory repair and the reader's
// open share, and the writing of the sections after the head.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

#include "common/le_bytes.h"
#include "media_engine/RFile/BSD/jy_wqk_internal.h"

namespace wqk_detail {

namespace {

// Tag, length and, when given, the content. A negative length fails.
bool write_content(int fd, int64_t at, uint32_t tag, const uint8_t* content, int64_t length) {
  if (length < 0) {
    char name[5] = {static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(tag >> 16),
                    static_cast<char>(tag >> 24), 0};
    std::printf("\n\n----write_content tag(%s) buflen=%lld\n\n", name, static_cast<long long>(length));
    return false;
  }
  uint8_t head[8];
  le::Put32(head, tag);
  // Lengths are stored as 32 bits; a data area of 2 to 4 GiB keeps its low 32 bits.
  le::Put32(head + 4, static_cast<uint32_t>(length));
  if (!WriteExact(fd, head, sizeof head, at)) return false;
  return !content || length == 0 || WriteExact(fd, content, static_cast<size_t>(length), at + 8);
}

bool WriteZeros(int fd, int64_t from, int64_t to) {
  static const uint8_t kZeros[64 * 1024] = {};
  for (int64_t at = from; at < to;) {
    const int64_t n = to - at < static_cast<int64_t>(sizeof kZeros) ? to - at : static_cast<int64_t>(sizeof kZeros);
    if (!WriteExact(fd, kZeros, static_cast<size_t>(n), at)) return false;
    at += n;
  }
  return true;
}

}  // namespace

int64_t WalkPackets(int fd, const jy_wqk_file_info_t& info, int64_t file_size, int64_t from,
                    const std::function<bool(const jy_wqk_packet_header_t&)>& visit, int64_t* end) {
  int64_t pos = from, taken = 0;
  uint8_t raw[kWqkHeaderSize];
  for (;;) {
    if (pos + kWqkHeaderSize > file_size || !ReadExact(fd, raw, sizeof raw, pos)) break;
    jy_wqk_packet_header_t h;
    jy_wqk_decode_header(raw, &h);
    if (HeaderFault(info, h) != 0) break;
    const int64_t next = pos + kWqkHeaderSize + h.frame_len;
    if (next > file_size) break;  // a payload cut off by the file's end
    if (!visit(h)) break;
    ++taken;
    pos = next;
  }
  if (end) *end = pos;
  return taken;
}

bool ScanForRepair(int fd, const jy_wqk_file_info_t& info, int64_t file_size, ScanResult* out) {
  *out = ScanResult();
  // Every packet takes a header's bytes from 0x500000 on, so a file holds no more entries
  // than fit there: a short or damaged file gets room for those, not for a full index.
  const int64_t packet_room = file_size > kWqkDataOffset ? (file_size - kWqkDataOffset) / kWqkHeaderSize : 0;
  const int64_t room = packet_room < kWqkMaxEntries ? packet_room : kWqkMaxEntries;
  out->entries = new (std::nothrow) uint8_t[static_cast<size_t>(room > 0 ? room : 1) * kWqkHeaderSize];
  if (!out->entries) return false;
  out->packets = WalkPackets(
      fd, info, file_size, kWqkDataOffset,
      [out, room](const jy_wqk_packet_header_t& h) {
        if (h.frameType == kWqkKeyFrame || h.frameType == kWqkAlarmFrame) {
          if (out->count == room) return false;
          jy_wqk_encode_header(&h, out->entries + static_cast<size_t>(out->count) * kWqkHeaderSize);
          ++out->count;
        }
        if (out->bytes == 0) out->first_pts = out->last_pts = h.pts;
        if (h.pts > out->last_pts) out->last_pts = h.pts;
        out->bytes += kWqkHeaderSize + static_cast<int64_t>(h.frame_len);
        return true;
      },
      &out->end);
  return true;
}

void FreeScan(ScanResult* r) {
  delete[] r->entries;
  r->entries = nullptr;
  r->count = 0;
}

void FinishInfo(jy_wqk_file_info_t* info, const uint8_t* entries, int32_t count, int64_t data_end,
                uint32_t close_time) {
  info->data_end = static_cast<uint32_t>(data_end);
  info->close_time = close_time;
  uint64_t channels = 0;
  uint32_t streams = 0;
  bool alarm = false;
  for (int32_t i = 0; i < count; ++i) {
    jy_wqk_packet_header_t e;
    jy_wqk_decode_header(entries + static_cast<size_t>(i) * kWqkHeaderSize, &e);
    if (e.frameType == kWqkAlarmFrame) alarm = true;
    if (e.frameType != kWqkKeyFrame) continue;
    // The recorder computes the bit as a 32-bit int: bit 31 spreads into the upper half.
    const int32_t bit = static_cast<int32_t>(1u << (e.chn & 31));
    channels |= static_cast<uint64_t>(static_cast<int64_t>(bit));
    streams |= 1u << ((e.chn >> 4) & 3);
  }
  if (streams) info->stream_type_mask = streams;
  if (channels) info->vchn_mask = channels;
  if (alarm && info->record_type == 0) info->record_type = 1;
}

void ApplyScan(jy_wqk_file_info_t* info, const ScanResult& scan) {
  if (info->first_pts == 0) info->first_pts = scan.first_pts;
  info->last_pts = scan.last_pts;
  int64_t seconds = scan.last_pts / 1000000;
  if (seconds < 1) seconds = 1;
  if (seconds > static_cast<int64_t>(UINT32_MAX)) seconds = UINT32_MAX;
  FinishInfo(info, scan.entries, scan.count, scan.end, static_cast<uint32_t>(seconds));
}

bool WriteSections(int fd, const jy_wqk_file_info_t& info, const uint8_t* entries, int32_t count,
                   int64_t data_bytes) {
  if (count < 0 || count > kWqkMaxEntries) return false;
  const int64_t index_bytes = static_cast<int64_t>(count) * kWqkHeaderSize;
  const int64_t zero_tag = kWqkIndexTagOffset + 8 + index_bytes;
  const int64_t zero_len = kWqkDataTagOffset - 8 - zero_tag;
  uint8_t head[kWqkInfoSize];
  jy_wqk_encode_info(&info, head);
  return write_content(fd, kWqkIndexTagOffset, kTagIndex, entries, index_bytes) &&
         write_content(fd, zero_tag, kTagZero, nullptr, zero_len) && WriteZeros(fd, zero_tag + 8, kWqkDataTagOffset) &&
         write_content(fd, kWqkDataTagOffset, kTagData, nullptr, data_bytes) && ::fdatasync(fd) == 0 &&
         write_content(fd, kWqkHeadTagOffset, kTagHead, head, kWqkInfoSize) && ::fdatasync(fd) == 0;
}

}  // namespace wqk_detail
