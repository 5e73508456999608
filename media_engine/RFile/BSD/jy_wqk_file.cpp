// The BSD container: opening for reading, the sections, reading packets, the index steps
// and the seek.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "media_engine/RFile/BSD/jy_wqk_internal.h"

using namespace wqk_detail;

namespace wqk_detail {

// Opens container files for reading and reads their packets. jy_wqk_read_open checks the magic and
// walks the tagged sections from offset 16 (head, index, zero filler, data), keeps the valid
// leading part of the index, and puts the read position at the data start; jy_wqk_read_open_scan
// instead rebuilds the head and index in memory from a packet scan. Sequential reading checks the
// header at `pos`, then reads the payload and the following header in one preadv, and caches that
// header in `ahead` and `ahead_pos` so that the next read needs no second transfer.
// next_idx_offset counts the key-frame and alarm packets passed, so that index steps and seeks
// stay in step with sequential reading.
jy_wqk_hand_t* NewReadHandle(const char* path) {
  jy_wqk_hand_t* h = new (std::nothrow) jy_wqk_hand_t();
  if (!h) return nullptr;
  h->fd = -1;
  h->ahead_pos = -1;
  CopyPath(h->path, path);
  return h;
}

// Copes with handles from failed opens: fd may still be -1 and idx_arr null.
void FreeReadHandle(jy_wqk_hand_t* h) {
  if (!h) return;
  if (h->fd >= 0) ::close(h->fd);
  delete[] h->idx_arr;
  delete h;
}

// file_size, taken right after opening, bounds every later read. If fstat fails, the descriptor
// stays in the handle, and FreeReadHandle closes it.
bool OpenReadFile(jy_wqk_hand_t* h, const char* path, int flags) {
  h->fd = ::open(path, flags | O_CLOEXEC);
  if (h->fd < 0) return false;
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return false;
  h->file_size = static_cast<int64_t>(st.st_size);
  return true;
}

bool MagicAccepted(jy_wqk_hand_t* h) {
  // All 16 bytes are read into the handle, but only the first four are compared, so any version
  // suffix is accepted.
  return ReadExact(h->fd, h->magic, sizeof h->magic, 0) && std::memcmp(h->magic, "wqk_", 4) == 0;
}

bool HeadFieldsSound(const jy_wqk_file_info_t& info) {
  return info.vchn_mask != 0 && info.chn_arr_len != 0 && info.fix_file_flag != 0;
}

// `at` is the tag's position, and the content starts 8 bytes later. The length must be exactly
// 2048; any other length is damage, not a different version.
int32_t ReadHeadSection(jy_wqk_hand_t* h, int64_t at, int32_t len) {
  uint8_t bytes[kWqkInfoSize];
  if (len != kWqkInfoSize || !ReadExact(h->fd, bytes, sizeof bytes, at + 8)) {
    std::printf("%s, err while get header, tag len=%d, except=%d\n", h->path, len, kWqkInfoSize);
    return -1;
  }
  jy_wqk_decode_info(bytes, &h->file_info);
  h->head_off = at + 8;
  h->head_len = len;
  return 0;
}

}  // namespace wqk_detail

namespace {

// Keeps the index entries up to the first that fails its checks: a key-frame or alarm
// header of this recording, inside the file, each after the packet before it.
void ValidateIndex(jy_wqk_hand_t* h, int32_t stored) {
  // The first entry may not start before the data area, and each later entry must start at or
  // after the end of the one before it.
  int64_t previous_end = kWqkDataOffset;
  int32_t valid = 0;
  for (; valid < stored; ++valid) {
    jy_wqk_packet_header_t e;
    jy_wqk_decode_header(h->idx_arr + static_cast<size_t>(valid) * kWqkHeaderSize, &e);
    if (e.frameType != kWqkKeyFrame && e.frameType != kWqkAlarmFrame) break;
    if (HeaderFault(h->file_info, e) != 0) break;
    // Computed in 64 bits. Example: an entry at 0x500000 with frame_len 100 ends at 0x500000 + 28
    // + 100 = 0x500080, so the next entry's offset must be at least 0x500080.
    const int64_t end = static_cast<int64_t>(e.offset) + kWqkHeaderSize + e.frame_len;
    if (static_cast<int64_t>(e.offset) < previous_end || end > h->file_size) break;
    previous_end = end;
  }
  // The first entry that fails cuts off every entry after it, even entries that would pass.
  h->idx_count = valid;
}

void PrintBadTag(const char* path, uint32_t tag) {
  std::printf("%s, while while read err tag=0x%02x%02x%02x%02x\n", path, tag & 0xFF, (tag >> 8) & 0xFF,
              (tag >> 16) & 0xFF, tag >> 24);
}

// Reads the tagged sections from 16 on. 0, -1 damaged, -2 the file needs the repair.
int32_t ReadSections(jy_wqk_hand_t* h) {
  int64_t pos = kWqkHeadTagOffset;
  bool have_head = false, have_index = false, have_data = false;
  int32_t stored_entries = 0;
  // At most five tags are read; the loop ends earlier at the data tag or at a rejected index.
  for (int32_t section = 0; section < 5; ++section) {
    uint32_t tag = 0;
    int32_t len = 0;
    if (jy_wqk_read_tag(h->fd, pos, &tag, &len) != 0) {
      std::printf("%s, err while read tag\n", h->path);
      return -1;
    }
    const int64_t content = pos + 8;
    if (tag == kTagHead) {
      if (ReadHeadSection(h, pos, len) != 0) return -1;
      const jy_wqk_file_info_t& fi = h->file_info;
      if (!HeadFieldsSound(fi)) {
        std::printf("%s, err while get file info, vmask=0x%x, chn_arrlen=%d, fix_file_flag=0x%x\n", h->path,
                    static_cast<unsigned>(fi.vchn_mask), fi.chn_arr_len, fi.fix_file_flag);
        return -1;
      }
      // A head with no close time, last pts or data end belongs to a file that was never closed,
      // so the repair is asked for instead of a damage report.
      if (fi.close_time == 0 || fi.last_pts == 0 || fi.data_end == 0) {
        std::printf("%s, err while get stat info, need fix, open/close=%u/%u, pts=%" PRId64 "/%" PRId64
                    ", sz=%u/%u\n",
                    h->path, fi.open_time, fi.close_time, fi.first_pts, fi.last_pts, fi.data_end, fi.total_size);
        return -2;
      }
      have_head = true;
      pos = content + len;
    } else if (tag == kTagIndex) {
      // Recorded even when the index is then rejected.
      h->idx_off = content;
      h->idx_len = len;
      // Only whole entries that fit the index's room make an index.
      if (len < 0 || len > kWqkIndexRoom || len % kWqkHeaderSize != 0) {
        std::printf("%s, tag_len=%d sizeof(hand->idx_arr)=%d\n", h->path, len, static_cast<int>(kWqkIndexRoom));
        // Leaving the loop without have_index makes the result -2, so an oversized or misaligned
        // index asks for the repair.
        break;
      }
      // A file still being written has an empty idx1, so it too answers -2.
      if (len == 0) break;
      // If a second idx1 tag appears, it replaces the index read before.
      delete[] h->idx_arr;
      h->idx_arr = new (std::nothrow) uint8_t[static_cast<size_t>(len)];
      if (!h->idx_arr || !ReadExact(h->fd, h->idx_arr, static_cast<size_t>(len), content)) {
        std::printf("%s, err while get idx content\n", h->path);
        return -1;
      }
      stored_entries = len / kWqkHeaderSize;
      have_index = true;
      pos = content + len;
    } else if (tag == kTagZero) {
      // A negative length would move pos backwards and could loop over the same tags.
      if (len < 0) {
        PrintBadTag(h->path, tag);
        return -1;
      }
      pos = content + len;
    } else if (tag == kTagData) {
      // The data tag must sit at 0x4FFFF8 so that packets start at exactly 0x500000, where
      // HeaderFault's offset check expects them.
      if (content != kWqkDataOffset) {
        std::printf("%s, err while get data offset, off=%lld, except=%d\n", h->path, static_cast<long long>(content),
                    static_cast<int>(kWqkDataOffset));
        return -1;
      }
      h->data_off = content;
      h->data_len = static_cast<uint32_t>(len);
      have_data = true;
      break;
    } else {
      PrintBadTag(h->path, tag);
      return -1;
    }
  }
  // The head is checked before the index, so a file with neither is reported as damaged (-1), not
  // as needing repair.
  if (!have_head) {
    std::printf("%s, err find no header/idx1/data\n", h->path);
    return -1;
  }
  if (!have_index) {
    std::printf("%s, err idx1, need fix\n", h->path);
    return -2;
  }
  if (!have_data || h->data_len == 0) {
    std::printf("%s, err find no header/idx1/data\n", h->path);
    return -1;
  }
  ValidateIndex(h, stored_entries);
  // Reading starts at the first packet, with the index cursor at entry 0.
  h->pos = kWqkDataOffset;
  h->next_idx_offset = 0;
  return 0;
}

// The header at `at`, from the copy fetched with the previous payload when it is that one.
bool ReadHeader(jy_wqk_hand_t* h, int64_t at, uint8_t raw[kWqkHeaderSize]) {
  // ahead_pos is -1 until a header has been fetched with a payload, and a real position is never
  // negative, so the cache cannot match by accident.
  if (h->ahead_pos == at) {
    std::memcpy(raw, h->ahead, kWqkHeaderSize);
    return true;
  }
  return at + kWqkHeaderSize <= h->file_size && ReadExact(h->fd, raw, kWqkHeaderSize, at);
}

// A payload that cannot be read whole; rc is the bytes that were read.
int32_t ShortPayload(const jy_wqk_packet_header_t& e, int64_t rc) {
  std::printf("read_frame_buffer, rc=%lld header->frame_len=%d\n", static_cast<long long>(rc), e.frame_len);
  return kWqkShortPayload;
}

// The payload of the packet whose header (e) is at `at`, and in the same transfer the
// header after it; then hands out channel byte, type, length and pts and moves the read
// position past the packet. 0, kWqkShortPayload or kWqkBufferTooSmall (with *len set);
// nothing moves on failure.
int32_t read_frame_buffer(jy_wqk_hand_t* h, const jy_wqk_packet_header_t& e, int64_t at, uint8_t* chn, int32_t* type,
                          int32_t* len, int64_t* pts, uint8_t* buf, int64_t capacity) {
  const int64_t length = e.frame_len;
  const int64_t from = at + kWqkHeaderSize;
  // Both checks are done in 64 bits before anything is read, so a negative or oversized frame_len
  // never reaches the iovec.
  if (length < 0 || from + length > h->file_size) return ShortPayload(e, 0);
  // This answer moves nothing and keeps the cached header, so the caller can grow its buffer and
  // call again.
  if (length > capacity) {
    *len = static_cast<int32_t>(length);
    return kWqkBufferTooSmall;
  }
  // Cleared before preadv overwrites `ahead`, so that a failed or short transfer cannot leave
  // stale bytes marked as valid.
  h->ahead_pos = -1;
  struct iovec parts[2] = {{buf, static_cast<size_t>(length)}, {h->ahead, sizeof h->ahead}};
  ssize_t n;
  do {
    // Retried only when a signal interrupted the call; any other error gives up.
    n = ::preadv(h->fd, parts, 2, static_cast<off_t>(from));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return ShortPayload(e, n);
  // The cache is valid only when all 28 bytes of the next header arrived. Example: length 100 and
  // n 128 cache the header at from + 100; at the file's end n is 100 and nothing is cached.
  if (n >= length + kWqkHeaderSize) {
    h->ahead_pos = from + length;
  } else if (n < length && !ReadExact(h->fd, buf + n, static_cast<size_t>(length - n), from + n)) {
    return ShortPayload(e, n);
  }
  *chn = e.chn;
  *type = e.frameType;
  *len = e.frame_len;
  *pts = e.pts;
  // Only a fully read packet moves the position, so every failure leaves pos where it was.
  h->pos = at + kWqkHeaderSize + e.frame_len;
  return 0;
}

// The packet of index entry i, used only when the header at its offset is the entry.
int32_t ReadEntry(jy_wqk_hand_t* h, int32_t i, uint8_t* chn, int32_t* type, int32_t* len, int64_t* pts, uint8_t* buf,
                  int64_t capacity) {
  const uint8_t* entry = h->idx_arr + static_cast<size_t>(i) * kWqkHeaderSize;
  jy_wqk_packet_header_t e;
  jy_wqk_decode_header(entry, &e);
  const int64_t at = e.offset;
  uint8_t raw[kWqkHeaderSize];
  // The entry is compared byte for byte with the header at its offset, so an index that points at
  // data written over since is refused rather than read.
  if (!ReadHeader(h, at, raw) || std::memcmp(raw, entry, kWqkHeaderSize) != 0) {
    std::printf("%s, index entry %d does not match its packet\n", h->path, i);
    return -1;
  }
  return read_frame_buffer(h, e, at, chn, type, len, pts, buf, capacity);
}

}  // namespace

int32_t jy_wqk_read_open(jy_wqk_hand_t** out, const char* path, const jy_wqk_file_info_t** head) {
  WQK_REQUIRE(out && path && *path);
  *out = nullptr;
  jy_wqk_hand_t* h = NewReadHandle(path);
  if (!h) {
    WQK_WARN();
    std::printf("%s, err while malloc\n", path);
    return -1;
  }
  if (!OpenReadFile(h, path, O_RDONLY)) {
    WQK_WARN();
    std::printf("%s, err while open file\n", h->path);
    FreeReadHandle(h);
    return -1;
  }
  // A missing magic is refused without a message of its own.
  if (!MagicAccepted(h)) {
    FreeReadHandle(h);
    return -1;
  }
  const int32_t r = ReadSections(h);
  if (r < 0) {
    std::printf("%s, err while read begin info\n", h->path);
    FreeReadHandle(h);
    // r is passed through, so the caller can tell -2 (needs the repair) from -1.
    return r;
  }
  *out = h;
  // The pointer aims into the handle and lives only until jy_wqk_close.
  if (head) *head = &h->file_info;
  return 0;
}

int32_t jy_wqk_read_open_scan(jy_wqk_hand_t** out, const char* path, const jy_wqk_file_info_t** head) {
  WQK_REQUIRE(out && path && *path);
  *out = nullptr;
  jy_wqk_hand_t* h = NewReadHandle(path);
  if (!h) return -1;
  uint32_t tag = 0;
  int32_t len = 0;
  ScanResult scan;
  // The head section must be sound: it names the recording that the packets belong to.
  const bool sound = OpenReadFile(h, path, O_RDONLY) && MagicAccepted(h) &&
                     jy_wqk_read_tag(h->fd, kWqkHeadTagOffset, &tag, &len) == 0 && tag == kTagHead &&
                     ReadHeadSection(h, kWqkHeadTagOffset, len) == 0 && HeadFieldsSound(h->file_info);
  // A scan that finds no packet is refused even when the head is sound.
  if (!sound || !ScanForRepair(h->fd, h->file_info, h->file_size, &scan) || scan.packets == 0) {
    FreeScan(&scan);
    FreeReadHandle(h);
    return -1;
  }
  ApplyScan(&h->file_info, scan);
  const size_t index_bytes = static_cast<size_t>(scan.count) * kWqkHeaderSize;
  // At least one byte is allocated, so idx_arr is a real allocation even when the scan found no
  // index entries.
  h->idx_arr = new (std::nothrow) uint8_t[index_bytes > 0 ? index_bytes : 1];
  if (!h->idx_arr) {
    FreeScan(&scan);
    FreeReadHandle(h);
    return -1;
  }
  if (index_bytes > 0) std::memcpy(h->idx_arr, scan.entries, index_bytes);
  h->idx_count = scan.count;
  // The offset where idx1's content lies in the fixed layout, 2072 + 8 = 2080, as a repaired file
  // would have it.
  h->idx_off = kWqkIndexTagOffset + 8;
  h->idx_len = static_cast<int64_t>(index_bytes);
  h->data_off = kWqkDataOffset;
  h->data_len = scan.bytes;
  h->pos = kWqkDataOffset;
  h->next_idx_offset = 0;
  // The entries were copied into the handle above, so the scan can be freed here.
  FreeScan(&scan);
  *out = h;
  if (head) *head = &h->file_info;
  return 0;
}

int32_t jy_wqk_close(jy_wqk_hand_t* h) {
  WQK_REQUIRE(h);
  FreeReadHandle(h);
  return 0;
}

namespace {

// The checked header at the read position; a header read from the file is kept as the
// one ahead, so that reading its packet next costs no second transfer.
int32_t HeaderAtPosition(jy_wqk_hand_t* h, jy_wqk_packet_header_t* e) {
  uint8_t raw[kWqkHeaderSize];
  if (!ReadHeader(h, h->pos, raw)) {
    std::printf("jy_wqk_read_frame err 1\n");
    return kWqkShortHeader;
  }
  // The cache is kept even when the check below fails, and peek does not move pos, so a read that
  // follows a peek reuses these bytes.
  std::memcpy(h->ahead, raw, sizeof raw);
  h->ahead_pos = h->pos;
  jy_wqk_decode_header(raw, e);
  if (jy_wqk_check_packet_header(h, e) != 0) {
    std::printf("jy_wqk_read_frame err 2\n");
    return kWqkBadHeader;
  }
  return 0;
}

void Passed(jy_wqk_hand_t* h, const jy_wqk_packet_header_t& e) {
  // The same two types that make up the index, so the count is the index position of the next such
  // packet for as long as the index lists them all.
  if (e.frameType == kWqkKeyFrame || e.frameType == kWqkAlarmFrame) ++h->next_idx_offset;
}

}  // namespace

int32_t jy_wqk_peek_frame(jy_wqk_hand_t* h, jy_wqk_packet_header_t* out) {
  WQK_REQUIRE(h && h->fd >= 0 && out);
  // Fills the header cache as a side effect, so a following read of this packet costs one
  // transfer.
  return HeaderAtPosition(h, out);
}

int32_t jy_wqk_skip_frame(jy_wqk_hand_t* h) {
  WQK_REQUIRE(h && h->fd >= 0);
  jy_wqk_packet_header_t e;
  const int32_t r = HeaderAtPosition(h, &e);
  if (r != 0) return r;
  // The check has already ensured frame_len is positive, and the sum is 64-bit, so only a payload
  // that runs past the file's end is refused.
  const int64_t next = h->pos + kWqkHeaderSize + e.frame_len;
  if (next > h->file_size) {
    std::printf("jy_wqk_read_frame err 3\n");
    return kWqkShortPayload;
  }
  // The payload is not read, so no header is cached for the new position, and the next read
  // fetches it from the file.
  h->pos = next;
  Passed(h, e);
  return 0;
}

int32_t jy_wqk_read_frame(jy_wqk_hand_t* h, uint8_t* chn, int32_t* type, int32_t* len, int64_t* pts, uint8_t* buf,
                          int64_t capacity) {
  WQK_REQUIRE(h && h->fd >= 0 && chn && type && len && pts && buf);
  *len = 0;
  // Captured before the check, because read_frame_buffer needs the header's own position.
  const int64_t at = h->pos;
  jy_wqk_packet_header_t e;
  const int32_t checked = HeaderAtPosition(h, &e);
  if (checked != 0) return checked;
  const int32_t r = read_frame_buffer(h, e, at, chn, type, len, pts, buf, capacity);
  // Neither pos nor next_idx_offset moved, so retrying with a larger buffer reads the same packet.
  if (r == kWqkBufferTooSmall) {
    std::printf("jy_wqk_read_frame err 4, frame_len=%d buffer=%lld\n", e.frame_len, static_cast<long long>(capacity));
    return r;
  }
  if (r != 0) {
    std::printf("jy_wqk_read_frame err 3\n");
    return r;
  }
  Passed(h, e);
  return 0;
}

int32_t jy_wqk_read_forward_iframe(jy_wqk_hand_t* h, uint8_t* chn, int32_t* type, int32_t* len, int64_t* pts,
                                   uint8_t* buf, int64_t capacity) {
  WQK_REQUIRE(h && h->fd >= 0 && chn && type && len && pts && buf);
  *len = 0;
  // A negative cursor is treated as entry 0.
  const int32_t i = h->next_idx_offset < 0 ? 0 : h->next_idx_offset;
  if (i >= h->idx_count) {
    std::printf("jy_wqk_read_forward_iframe %s err, next_idx_offset=%d\n", h->path, h->next_idx_offset);
    return -1;
  }
  const int32_t r = ReadEntry(h, i, chn, type, len, pts, buf, capacity);
  // The cursor moves only on success, and read_frame_buffer has already moved pos past the key
  // frame, so sequential reading continues after it.
  if (r == 0) h->next_idx_offset = i + 1;
  return r;
}

int32_t jy_wqk_read_backward_iframe(jy_wqk_hand_t* h, uint8_t* chn, int32_t* type, int32_t* len, int64_t* pts,
                                    uint8_t* buf, int64_t capacity) {
  WQK_REQUIRE(h && h->fd >= 0 && chn && type && len && pts && buf);
  *len = 0;
  // Sequential reading counts packets on past a shortened index: step back from its end.
  const int32_t next = h->next_idx_offset > h->idx_count ? h->idx_count : h->next_idx_offset;
  if (next <= 0) {
    std::printf("jy_wqk_read_backward_iframe %s err, next_idx_offset=%d\n", h->path, h->next_idx_offset);
    return -1;
  }
  // Example: with the cursor at 5, entry 4 is read and the cursor becomes 4; repeated calls reach
  // entry 0 and then answer -1.
  const int32_t r = ReadEntry(h, next - 1, chn, type, len, pts, buf, capacity);
  if (r == 0) h->next_idx_offset = next - 1;
  return r;
}

int32_t jy_wqk_skip_to_iframe(jy_wqk_hand_t* h, int32_t chn) {
  WQK_REQUIRE(h);
  // The search starts at the current entry itself, so a cursor already on a matching key frame
  // does not move.
  for (int32_t i = h->next_idx_offset < 0 ? 0 : h->next_idx_offset; i < h->idx_count; ++i) {
    const uint8_t* e = h->idx_arr + static_cast<size_t>(i) * kWqkHeaderSize;
    // The raw type byte (8) and channel byte (9) are compared without decoding; the whole channel
    // byte is compared, stream bits included.
    if (e[8] == kWqkKeyFrame && e[9] == chn) {
      // Only the cursor moves, not pos; jy_wqk_read_forward_iframe then reads this entry.
      h->next_idx_offset = i;
      return 0;
    }
  }
  return -1;
}

int32_t jy_wqk_seek(jy_wqk_hand_t* h, int32_t chn, int64_t pts) {
  WQK_REQUIRE(h);
  int32_t first = -1, at_or_before = -1;
  for (int32_t i = 0; i < h->idx_count; ++i) {
    jy_wqk_packet_header_t e;
    jy_wqk_decode_header(h->idx_arr + static_cast<size_t>(i) * kWqkHeaderSize, &e);
    if (e.frameType != kWqkKeyFrame || e.chn != chn) continue;
    if (first < 0) first = i;
    // The last match in index order wins. Example: key frames of the channel at pts 10, 20 and 30
    // with a target of 25 select pts 20; a target of 5 falls back to the first, pts 10.
    if (e.pts <= pts) at_or_before = i;
  }
  const int32_t i = at_or_before >= 0 ? at_or_before : first;
  if (i < 0) {
    WQK_WARN();
    // pts is in microseconds, so the value printed is whole seconds.
    std::printf("%s, seek err, pts=%lld\n", h->path, static_cast<long long>(pts / 1000000));
    // On failure, reading restarts at the first packet with the cursor at entry 0.
    h->pos = kWqkDataOffset;
    h->next_idx_offset = 0;
    return -1;
  }
  jy_wqk_packet_header_t e;
  jy_wqk_decode_header(h->idx_arr + static_cast<size_t>(i) * kWqkHeaderSize, &e);
  h->pos = e.offset;
  // The cursor points at the chosen entry itself, so a forward key-frame read after the seek
  // returns this same packet.
  h->next_idx_offset = i;
  std::printf("%s, seek ok, pts=%lld\n", h->path, static_cast<long long>(pts / 1000000));
  return 0;
}

bool jy_wqk_before_data_end(const jy_wqk_hand_t* h) {
  // A null handle answers false.
  return h && h->pos < static_cast<int64_t>(h->file_info.data_end);
}

bool jy_wqk_scan_pts(const jy_wqk_hand_t* h, int64_t from, int64_t limit, int64_t* first, int64_t* largest) {
  if (!h || h->fd < 0 || !first || !largest) return false;
  bool any = false;
  int64_t seen = 0;
  WalkPackets(
      h->fd, h->file_info, h->file_size, from,
      [&](const jy_wqk_packet_header_t& e) {
        // Example: with a limit of 3, three packets are recorded and the fourth is refused; a
        // limit of 0 records none, so the answer is false.
        if (limit >= 0 && seen++ >= limit) return false;
        if (!any) *first = *largest = e.pts;
        if (e.pts > *largest) *largest = e.pts;
        any = true;
        return true;
      },
      nullptr);
  return any;
}

int32_t jy_wqk_index_entry(const jy_wqk_hand_t* h, int32_t i, jy_wqk_packet_header_t* out) {
  // Checks the range against idx_count, the entries that passed validation, not against the stored
  // entry count.
  if (!h || !out || i < 0 || i >= h->idx_count) return -1;
  jy_wqk_decode_header(h->idx_arr + static_cast<size_t>(i) * kWqkHeaderSize, out);
  return 0;
}
