// The BSD container: the writer. Nothing in the engine writes ".264" files; the writer
// serves tests, fixtures and tools.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "common/le_bytes.h"
#include "media_engine/RFile/BSD/jy_wqk_internal.h"

using namespace wqk_detail;

namespace {

// Wall-clock UNIX seconds cut to 32 bits; the writer stamps open_time and close_time with it.
uint32_t NowSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

// A recording's number: random and never 0, which would mark no recording.
uint32_t RandomFixFlag() {
  std::random_device source;
  uint32_t v = 0;
  while (v == 0) v = static_cast<uint32_t>(source());
  return v;
}

// Accepts null. It closes the descriptor only when it is non-negative, which is why
// jy_wqk_write_open sets fd to -1 before it opens anything.
void FreeWriteHandle(jy_wqk_write_hand_t* h) {
  if (!h) return;
  // A failing close is ignored here; jy_wqk_write_close makes its own counted close and leaves fd
  // at -1, so this line closes nothing after it.
  if (h->fd >= 0) ::close(h->fd);
  delete[] h->idx_arr;
  delete h;
}

// Runs before jy_wqk_write_open checks its arguments, so info may be null and chn_arr_len
// unchecked; the loop is bounded by kWqkChannelEntries for that reason.
void PrintOpen(const char* path, const jy_wqk_file_info_t* info) {
  std::printf("jy wqk sizeof(jy_wqk_file_info_t)=%d\n", kWqkInfoSize);
  if (!info) return;
  std::printf("jy_wqk_write_open:fullpath:%s, record_type:%d, fix_file_flag:%d, stream_type_mask:%d, vchn_mask:0x%llx\n",
              path ? path : "", info->record_type, static_cast<int>(info->fix_file_flag),
              static_cast<int>(info->stream_type_mask), static_cast<unsigned long long>(info->vchn_mask));
  std::printf("file_info->chn_arr[%d]:", info->chn_arr_len);
  for (int32_t i = 0; i < info->chn_arr_len && i < kWqkChannelEntries; ++i) std::printf("[ch%d]", info->chn_arr[i][0]);
  std::printf("\n");
}

// Builds everything from offset 0 to just past the index tag in one zeroed buffer, then writes it
// at once: the magic, the head tag with length kWqkInfoSize and the encoded head, and the index
// tag.
bool WriteHeadArea(const jy_wqk_write_hand_t* h) {
  uint8_t area[kWqkIndexTagOffset + 8] = {0};
  std::memcpy(area, kMagic, kWqkMagicSize);
  le::Put32(area + kWqkHeadTagOffset, kTagHead);
  le::Put32(area + kWqkHeadTagOffset + 4, kWqkInfoSize);
  jy_wqk_encode_info(&h->file_info, area + kWqkHeadTagOffset + 8);
  // The index length stays 0 from the zeroed buffer; WriteSections rewrites the index with its
  // real length at the close.
  le::Put32(area + kWqkIndexTagOffset, kTagIndex);  // an empty index until the close
  return WriteExact(h->fd, area, sizeof area, 0);
}

}  // namespace

// A non-zero total_size creates or truncates the file to hold that capacity; a zero total_size
// opens an existing file and takes its current size as the capacity. Returns 0 with *out set, or a
// failure with *out left null.
int32_t jy_wqk_write_open(jy_wqk_write_hand_t** out, const char* path, const jy_wqk_file_info_t* info) {
  PrintOpen(path, info);
  WQK_REQUIRE(out);
  WQK_REQUIRE(path && *path);
  WQK_REQUIRE(info && info->vchn_mask != 0);
  WQK_REQUIRE(info->chn_arr_len >= 1 && info->chn_arr_len <= kWqkChannelEntries);
  *out = nullptr;
  // A capacity that cannot hold a recording is refused before the file is truncated.
  if (info->total_size != 0 && info->total_size < kWqkMinTotalSize) {
    WQK_WARN();
    std::printf("%s, err while write file, total=%u\n", path, info->total_size);
    return -1;
  }

  jy_wqk_write_hand_t* h = new (std::nothrow) jy_wqk_write_hand_t();
  // The index buffer is sized once for the whole recording; jy_wqk_write_frame refuses a packet
  // once kWqkMaxEntries entries are in it.
  if (h) h->idx_arr = new (std::nothrow) uint8_t[static_cast<size_t>(kWqkIndexRoom)];
  if (!h || !h->idx_arr) {
    WQK_WARN();
    std::printf("%s, err while malloc\n", path);
    if (h) delete h;
    return -1;
  }
  h->fd = -1;
  CopyPath(h->path, path);
  h->file_info = *info;
  // Every packet header written by jy_wqk_write_frame carries this flag.
  if (h->file_info.fix_file_flag == 0) h->file_info.fix_file_flag = RandomFixFlag();
  h->file_info.open_time = NowSeconds();
  h->file_info.close_time = 0;

  if (info->total_size != 0) {
    h->fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } else {
    // No O_CREAT here: the file must already exist, and its current size becomes the capacity,
    // capped at UINT32_MAX.
    h->fd = ::open(path, O_RDWR | O_CLOEXEC);
    struct stat st;
    if (h->fd >= 0 && ::fstat(h->fd, &st) == 0) {
      const int64_t size = static_cast<int64_t>(st.st_size);
      h->file_info.total_size = size > static_cast<int64_t>(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(size);
    }
  }
  if (h->fd < 0) {
    WQK_WARN();
    std::printf("%s, err while open file\n", h->path);
    FreeWriteHandle(h);
    return -1;
  }
  // An existing file smaller than kWqkMinTotalSize is refused here, after it was opened, because
  // its size is only known at this point.
  if (h->file_info.total_size < kWqkMinTotalSize || !WriteHeadArea(h)) {
    WQK_WARN();
    std::printf("%s, err while write file, total=%u\n", h->path, h->file_info.total_size);
    FreeWriteHandle(h);
    return -1;
  }
  // Packets start at the data offset; the index and the zero fill in front of it are written only
  // at the close.
  h->pos = kWqkDataOffset;
  std::printf("%s, open for write ok, total=%u\n", h->path, h->file_info.total_size);
  *out = h;
  return 0;
}

// Answers 0 when the packet was written, 1 when it was skipped because no usable key frame has
// come yet, and -1 on a failure. An unknown type is only printed and is still written.
int32_t jy_wqk_write_frame(jy_wqk_write_hand_t* h, uint8_t chn, int32_t type, int32_t len, int64_t pts,
                           const uint8_t* payload) {
  WQK_REQUIRE(h && h->fd >= 0);
  if (type > 5 && type != 10 && type != 21 && type != 22)
    std::printf("[jy_wqk_write_frame frame_type err!]%s, chn=0x%02x -> %d_%d frame_type=%d frame_len=%d vchn_mask=0x%llx\n",
                h->path, chn, (chn >> 4) & 3, chn & 15, type, len,
                static_cast<unsigned long long>(h->file_info.vchn_mask));
  // Returns whatever the warning report answers.
  if (len <= 0 || !payload) return WQK_WARN();
  // A channel's pictures start at its first key frame; everything else after any.
  if (type == kWqkVideoFrame ? !h->got_key[chn] : (type != kWqkKeyFrame && !h->any_key)) return 1;

  // Example: total_size 0x600000, pos 0x5FFFF0 and len 100 give room 16, which is less than 100 +
  // 28, so the packet is refused without anything being written.
  const int64_t room = static_cast<int64_t>(h->file_info.total_size) - h->pos;
  if (room < static_cast<int64_t>(len) + kWqkHeaderSize) {
    std::printf("%s, err write frame, offset:%u-%lld=%lld < %d\n", h->path, h->file_info.total_size,
                static_cast<long long>(h->pos), static_cast<long long>(room), len + kWqkHeaderSize);
    return -1;
  }
  // Checked before writing, so no packet lands in the file after a full index; the repair's scan
  // relies on this when it stops at the entry that would not fit.
  if (h->idx_count >= kWqkMaxEntries) {
    std::printf("%s, err write frame, idx=%d >= %d\n", h->path, h->idx_count, kWqkMaxEntries);
    return -1;
  }

  jy_wqk_packet_header_t e{};
  e.tag = jy_wqk_tag_of_type(type);
  e.fix_file_flag = h->file_info.fix_file_flag;
  e.frameType = static_cast<uint8_t>(type);
  e.chn = chn;
  e.pts = pts;
  e.frame_len = len;
  // The header stores its own file offset in 32 bits.
  e.offset = static_cast<uint32_t>(h->pos);
  uint8_t raw[kWqkHeaderSize];
  jy_wqk_encode_header(&e, raw);
  // When either write fails, pos and the counters stay as they were.
  if (!WriteExact(h->fd, raw, sizeof raw, h->pos) ||
      !WriteExact(h->fd, payload, static_cast<size_t>(len), h->pos + kWqkHeaderSize)) {
    std::printf("%s, err while write pkt\n", h->path);
    return -1;
  }
  h->pos += kWqkHeaderSize + static_cast<int64_t>(len);
  ++h->packets;
  h->bytes += kWqkHeaderSize + static_cast<int64_t>(len);
  // The key-frame flags count only key frames that reached the file.
  if (type == kWqkKeyFrame) h->got_key[chn] = h->any_key = 1;
  // first_pts comes from the first packet written, whatever its type; last_pts at 552 is the
  // largest pts seen, not the latest one.
  if (!h->first_written) {
    h->first_written = 1;
    h->file_info.first_pts = pts;
    std::printf("[jy_wqk_write_frame] %s first_pts=%lld\n", h->path, static_cast<long long>(pts / 1000000));
  }
  if (pts > h->file_info.last_pts) h->file_info.last_pts = pts;
  if (type == kWqkAlarmFrame && h->file_info.record_type == 0) h->file_info.record_type = 1;
  // Only key-frame and alarm packets are indexed, each as a copy of its encoded header, offset
  // included.
  if (type == kWqkKeyFrame || type == kWqkAlarmFrame) {
    std::memcpy(h->idx_arr + static_cast<size_t>(h->idx_count) * kWqkHeaderSize, raw, kWqkHeaderSize);
    ++h->idx_count;
  }
  return 0;
}

// Syncs only the packet data: the head on disk keeps close_time 0 and an empty index until
// jy_wqk_write_close.
int32_t jy_wqk_write_flush(jy_wqk_write_hand_t* h) {
  WQK_REQUIRE(h);
  if (h->fd < 0) return -1;
  return ::fdatasync(h->fd) == 0 ? 0 : -1;
}

// Recomputes the head from the index entries, then writes the sections with the head last, closes
// and frees the handle on both paths. Returns last_pts in whole seconds, or -1 on a failure.
int64_t jy_wqk_write_close(jy_wqk_write_hand_t* h) {
  WQK_REQUIRE(h && h->fd >= 0);
  FinishInfo(&h->file_info, h->idx_arr, h->idx_count, h->pos, NowSeconds());
  bool ok = WriteSections(h->fd, h->file_info, h->idx_arr, h->idx_count, h->bytes);
  // The close result counts towards ok, so a failed close also makes the call answer -1.
  ok = ::close(h->fd) == 0 && ok;
  h->fd = -1;
  if (ok) {
    std::printf("%s, close write file ok\n", h->path);
  } else {
    WQK_WARN();
    std::printf("%s, err while write file, total=%u\n", h->path, h->file_info.total_size);
  }
  // Read before the handle is freed on the next line.
  const int64_t seconds = h->file_info.last_pts / 1000000;
  FreeWriteHandle(h);
  return ok ? seconds : -1;
}
