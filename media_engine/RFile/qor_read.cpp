// The QOR container: opening, closing, the index, the sections and reading frames.
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/uio.h>
#include <unistd.h>

#include "common/le_bytes.h"
#include "media_engine/RFile/qor_format.h"
#include "media_engine/RFile/qor_internal.h"

using namespace qor_detail;

namespace {

// Only the first 12 bytes of the version block are compared, so each accepted string must be
// exactly 12 characters long. The writer always stamps the last one.
const char* const kVersions[] = {"QOR-14.02.22", "QOR-14.12.12", "QOR-15.03.26"};
// This is also the first capacity ReserveIndex gives and the step scan_idx reads by. One block of
// 128 entries is fetched per read.
constexpr int32_t kIndexBlockEntries = 128;  // the index is read 4 KiB at a time

// Returns true when the block begins with any accepted version string; bytes after the twelfth are
// ignored.
bool VersionAccepted(const uint8_t block[kQorVersionSize]) {
  for (const char* v : kVersions)
    if (std::memcmp(block, v, 12) == 0) return true;
  return false;
}

// Little-endian entry layout: type at 0, channel at 4, 64-bit pts at 8, 32-bit frame offset at 16,
// 32-bit payload length at 20, signed 64-bit id at 24, which makes 32 bytes per entry.
void DecodeEntry(const uint8_t* p, qor_index_entry_t* e) {
  e->frm_type = le::U32(p);
  e->chn = le::U32(p + 4);
  e->pts = le::U64(p + 8);
  e->off = le::U32(p + 16);
  e->len = le::U32(p + 20);
  e->idx_id = le::I64(p + 24);
}

// Nothing checks i here. Callers must keep it within the loaded entries, 0 to total_idx - 1.
qor_index_entry_t Entry(const qor_handle_t* h, int32_t i) {
  qor_index_entry_t e;
  DecodeEntry(h->frm_idx + static_cast<size_t>(i) * kQorIndexEntrySize, &e);
  return e;
}

// True only when the handle exists, the index buffer is loaded and at least one entry passed
// scan_idx.
bool HasIndex(const qor_handle_t* h) { return h && h->frm_idx && h->total_idx > 0; }

// ahead_pos is left alone. FrameHead reuses the cached header only when ahead_pos equals the new
// vid_pos, and a header cached at that same offset is still correct.
void PositionAt(qor_handle_t* h, int32_t i) {
  h->cur_idx = i;
  h->vid_pos = Entry(h, i).off;
}

// qor_open sets fd before any path reaches here, so the descriptor test never sees an unset value.
// frm_idx is null in write mode, and delete[] of null does nothing.
void FreeHandle(qor_handle_t* h) {
  if (!h) return;
  if (h->fd >= 0) ::close(h->fd);
  delete[] h->frm_idx;
  delete h;
}

// Reads the payload of the frame at vid_pos and, in the same read, the header after it,
// which the next sequential read then need not fetch.
bool ReadPayload(qor_handle_t* h, uint8_t* buf, int64_t length) {
  // The payload starts right after the frame header at vid_pos.
  const int64_t at = h->vid_pos + kQorFrameHeaderSize;
  const int64_t next = at + length;
  // The read below overwrites h->ahead, possibly only in part, so the cached header is invalid
  // until the transfer proves complete.
  h->ahead_pos = -1;
  // Scatter read: the payload goes into the caller's buffer and the following bytes go into
  // h->ahead, one header's worth.
  struct iovec parts[2] = {{buf, static_cast<size_t>(length)}, {h->ahead, sizeof h->ahead}};
  ssize_t n;
  do {
    n = ::preadv(h->fd, parts, 2, static_cast<off_t>(at));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  // Both parts complete. For example, with length 1000 and vid_pos P, next is P + header + 1000,
  // exactly where PassFrame moves vid_pos, so FrameHead will reuse h->ahead.
  if (n >= length + kQorFrameHeaderSize) {
    h->ahead_pos = next;
    return true;
  }
  // The payload is complete but the trailing header is short, for example at the file's end. The
  // frame is good, and the lookahead stays unset.
  if (n >= length) return true;
  // A partial transfer: the rest of the payload, on its own.
  return ReadExact(h->fd, buf + n, static_cast<size_t>(length - n), at + n);
}

// Order matters: qor_read_filestat repairs the data end and end time from the last index entry, so
// scan_idx must run first. data_end then bounds every frame read by FrameHead.
int32_t OpenForReading(qor_handle_t* h) {
  uint8_t version[kQorVersionSize];
  if (!ReadExact(h->fd, version, sizeof version, 0) || !VersionAccepted(version)) return -1;
  if (scan_idx(h) != 0) {
    std::printf("scan_idx failure\n");
    return -1;
  }
  if (qor_read_filestat(h, &h->stat) != 0) {
    std::printf("qor_read_filestat failure\n");
    return -1;
  }
  h->data_end = qor_stat_data_end(&h->stat);
  h->vid_pos = kQorFrameOffset;
  return 0;
}

}  // namespace

// out is cleared before any check that can fail after it, so a failed open leaves it null. Write
// mode opens without creating or truncating, so the file must already exist at its full size.
int32_t qor_open(qor_handle_t** out, const char* path, int32_t mode) {
  if (!out || !path) return -1;
  *out = nullptr;
  if (mode != kQorModeRead && mode != kQorModeWrite) return -1;
  qor_handle_t* h = new (std::nothrow) qor_handle_t();
  if (!h) return -1;
  h->mode = mode;
  // -1 matches no file position, so the first FrameHead call always reads its header from the
  // file.
  h->ahead_pos = -1;
  h->fd = ::open(path, (mode == kQorModeRead ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
  if (h->fd < 0) {
    FreeHandle(h);
    return -1;
  }
  const int32_t r = mode == kQorModeRead ? OpenForReading(h) : OpenForWriting(h);
  if (r != 0) {
    FreeHandle(h);
    return -1;
  }
  *out = h;
  return 0;
}

// In write mode the statistics are written back before the descriptor closes. The handle is freed
// even when that write fails, and the return value reports the failure.
int32_t qor_close(qor_handle_t* h) {
  if (!h) return -1;
  int32_t r = 0;
  if (h->mode == kQorModeWrite) r = FinishWriting(h);
  FreeHandle(h);
  return r;
}

// Makes room for `entries` index entries, keeping those read. The index is loaded only as
// far as valid entries reach, so a short index costs a few KiB, not the whole area.
static bool ReserveIndex(qor_handle_t* h, int32_t entries) {
  // A request within the current capacity keeps the buffer and every entry already read.
  if (entries <= h->idx_capacity) return true;
  // Capacity starts at 128 entries and doubles until it covers the request. For example, 256
  // entries asked of a 256 buffer returns early, while 384 grows it to 512.
  int32_t cap = h->idx_capacity > 0 ? h->idx_capacity : kIndexBlockEntries;
  while (cap < entries) cap *= 2;
  if (cap > kQorMaxIndexEntries) cap = kQorMaxIndexEntries;
  uint8_t* grown = new (std::nothrow) uint8_t[static_cast<size_t>(cap) * kQorIndexEntrySize];
  if (!grown) return false;
  // Only the old capacity is copied; the new tail is undefined until scan_idx reads into it.
  if (h->frm_idx) std::memcpy(grown, h->frm_idx, static_cast<size_t>(h->idx_capacity) * kQorIndexEntrySize);
  delete[] h->frm_idx;
  h->frm_idx = grown;
  h->idx_capacity = cap;
  return true;
}

int32_t scan_idx(qor_handle_t* h) {
  // The index is scanned only for a handle opened for reading.
  if (!h || h->mode != kQorModeRead) return -1;
  // The counts are reset first, so a failed scan leaves total_idx at 0.
  h->total_idx = 0;
  h->cur_idx = 0;
  int32_t valid = 0;
  uint64_t first_pts = 0;
  int64_t first_id = 0;
  // A block is read when the loop first enters it, and the loop stops at the first invalid entry,
  // so blocks past that point are never fetched.
  for (int32_t i = 0; i < kQorMaxIndexEntries; ++i) {
    // A failed allocation or short read fails the whole scan, even when earlier entries were
    // valid.
    if (i % kIndexBlockEntries == 0 &&
        (!ReserveIndex(h, i + kIndexBlockEntries) ||
         !ReadExact(h->fd, h->frm_idx + static_cast<size_t>(i) * kQorIndexEntrySize,
                    static_cast<size_t>(kIndexBlockEntries) * kQorIndexEntrySize,
                    kQorIndexOffset + static_cast<int64_t>(i) * kQorIndexEntrySize)))
      return -1;
    const uint8_t* at = h->frm_idx + static_cast<size_t>(i) * kQorIndexEntrySize;
    qor_index_entry_t e;
    DecodeEntry(at, &e);
    // The first entry sets the reference pts and id that every later entry is checked against.
    if (i == 0) {
      first_pts = e.pts;
      first_id = e.idx_id;
    }
    // An entry counts only if it is a key-frame tag, its pts is not below the first entry's, and
    // its id equals the first entry's. The writer stamps the id with the statistics' start time,
    // so entries from another recording end the index.
    if (e.frm_type != kTagKey || e.pts < first_pts || e.idx_id != first_id) break;
    ++valid;
  }
  // A file whose first entry fails these tests cannot be opened for reading.
  if (valid == 0) return -1;
  h->total_idx = valid;
  return 0;
}

int32_t qor_index_entry(const qor_handle_t* h, int32_t i, qor_index_entry_t* out) {
  // Copies a decoded entry out only for an index within the valid entries.
  if (!HasIndex(h) || !out || i < 0 || i >= h->total_idx) return -1;
  *out = Entry(h, i);
  return 0;
}

int32_t qor_read_filestat(qor_handle_t* h, qor_filestat_t* out) {
  if (!h || !out) return -1;
  uint8_t head[8];
  // The section starts with an 8-byte header: tag, then size. The size is not checked; a fixed
  // number of bytes follows.
  if (!ReadExact(h->fd, head, sizeof head, kQorStatOffset)) return -1;
  if (le::U32(head) != kTagStat) {
    std::printf("invalid file stat\n");
    return -1;
  }
  if (!ReadExact(h->fd, out->bytes, sizeof out->bytes, kQorStatOffset + 8)) return -1;
  // These repairs change only the caller's copy in out; nothing is written back to the file.
  if (HasIndex(h)) {
    const qor_index_entry_t last = Entry(h, h->total_idx - 1);
    // A file that was never closed keeps the data end written at its opening: reading then
    // ends after the last key frame the index knows.
    if (qor_stat_data_end(out) <= kQorFrameOffset) {
      // Example: a last key frame at offset 0x10000 with length 0x2000 gives 0x12000 plus one
      // header. The value is clamped because the field holds 32 bits.
      int64_t end = static_cast<int64_t>(last.off) + last.len + kQorFrameHeaderSize;
      if (end > INT32_MAX) end = INT32_MAX;
      StatSet32(out, kQorStatDataEnd, static_cast<int32_t>(end));
    }
    // The stored end time is replaced only when it is not after the start time.
    if (qor_stat_end_time(out) <= qor_stat_start_time(out))
      StatSet64(out, kQorStatEndTime, static_cast<int64_t>(last.pts / 1000000u));
  }
  return 0;
}

int32_t qor_read_private(qor_handle_t* h, qor_private_t buf) {
  if (!h || !buf) return -1;
  uint8_t head[8];
  // Same layout as the statistics: an 8-byte tagged header, then kQorPrivateSize bytes.
  if (!ReadExact(h->fd, head, sizeof head, kQorPrivateOffset)) return -1;
  if (le::U32(head) != kTagPrivate) {
    std::printf("invalid private data\n");
    return -1;
  }
  return ReadExact(h->fd, buf, kQorPrivateSize, kQorPrivateOffset + 8) ? 0 : -1;
}

int32_t qor_read_media_info(qor_handle_t* h, qor_media_info_t buf, int32_t chn) {
  if (!h || !buf || chn < 0 || chn >= kQorMaxChannels) return -1;
  // Channel sections lie 64 bytes apart; channel 3 starts 192 bytes after kQorMediaInfoOffset.
  const int64_t at = kQorMediaInfoOffset + 64 * static_cast<int64_t>(chn);
  uint8_t head[8];
  if (!ReadExact(h->fd, head, sizeof head, at)) return -1;
  // Either media tag is accepted, although the writer only ever writes kTagMedia.
  if (le::U32(head) != kTagMedia && le::U32(head) != kTagMediaAlt) {
    std::printf("invalid media info\n");
    return -1;
  }
  return ReadExact(h->fd, buf, kQorMediaInfoSize, at + 8) ? 0 : -1;
}

namespace {

// The header of the frame at vid_pos (from the header read with the last payload when it
// is that one), checked: a known tag and a payload that ends before the data end. A header
// read here is kept in the same place, so that a peek followed by the read or the skip of
// the frame fetches it once.
bool FrameHead(qor_handle_t* h, qor_frame_header_t* head, int32_t* kind, int64_t* length) {
  // No frame at or past the data end; the caller gets -1 and the position does not move.
  if (h->vid_pos >= h->data_end) return false;  // the recording has ended
  // The header cached by the last payload read, or by an earlier peek, is reused only when it
  // belongs to this position.
  if (h->ahead_pos != h->vid_pos) {
    if (!ReadExact(h->fd, h->ahead, kQorFrameHeaderSize, h->vid_pos)) {
      // A failed read may leave h->ahead partly overwritten, so it is marked invalid.
      h->ahead_pos = -1;
      return false;
    }
    h->ahead_pos = h->vid_pos;
  }
  DecodeFrameHeader(h->ahead, head);
  *kind = KindOfTag(head->tag);
  // An unknown tag fails without moving, so every later read at this position fails too.
  if (*kind < 0) {
    std::printf("invalid frame type\n");
    return false;
  }
  *length = head->len;
  // Example: data_end 5000, vid_pos 4900, length 200: 4900 + header + 200 exceeds 5000 and the
  // frame is refused. Lengths past INT32_MAX are refused because callers receive them as int32_t.
  if (h->vid_pos + kQorFrameHeaderSize + *length > h->data_end || *length > INT32_MAX) {
    std::printf("frame length past the data end\n");
    return false;
  }
  return true;
}

// Moves past the frame at vid_pos, as reading it does.
void PassFrame(qor_handle_t* h, int32_t kind, int64_t length) {
  h->vid_pos += kQorFrameHeaderSize + length;
  // cur_idx counts key frames passed. After PositionAt(i) and reading that key frame it is i + 1,
  // which qor_forward_iframe and qor_backward_iframe build on.
  if (h->frm_idx && kind == kQorKeyFrame) ++h->cur_idx;
}

}  // namespace

int32_t qor_read_frame(qor_handle_t* h, uint8_t* buf, int64_t capacity, int32_t* len, uint32_t* chn,
                       int32_t* kind, uint64_t* pts) {
  if (!h || !buf || !len || !chn || !kind || !pts) return -1;
  *len = 0;
  qor_frame_header_t head;
  int32_t k;
  int64_t length;
  if (!FrameHead(h, &head, &k, &length)) return -1;
  // Nothing is consumed: vid_pos is unchanged and the header stays cached, so a retry with a
  // larger buffer does not re-read it.
  if (length > capacity) {
    *len = static_cast<int32_t>(length);  // the caller may grow its buffer and try again
    return -1;
  }
  if (!ReadPayload(h, buf, length)) return -1;
  *len = static_cast<int32_t>(length);
  *chn = head.chn;
  *kind = k;
  *pts = head.pts;
  // The position moves only after the whole payload has arrived.
  PassFrame(h, k, length);
  return 0;
}

// Reports the next frame without moving. Its header stays cached, so a following read or skip
// fetches it only once.
int32_t qor_peek_frame(qor_handle_t* h, int32_t* len, uint32_t* chn, int32_t* kind, uint64_t* pts) {
  if (!h || !len || !chn || !kind || !pts) return -1;
  *len = 0;
  qor_frame_header_t head;
  int32_t k;
  int64_t length;
  if (!FrameHead(h, &head, &k, &length)) return -1;
  *len = static_cast<int32_t>(length);
  *chn = head.chn;
  *kind = k;
  *pts = head.pts;
  return 0;
}

// Moves past the next frame without reading its payload, but only after FrameHead has checked its
// header.
int32_t qor_skip_frame(qor_handle_t* h) {
  if (!h) return -1;
  qor_frame_header_t head;
  int32_t k;
  int64_t length;
  if (!FrameHead(h, &head, &k, &length)) return -1;
  PassFrame(h, k, length);
  return 0;
}

int32_t qor_forward_iframe(qor_handle_t* h) {
  if (!h) return -1;
  if (h->frm_idx) {
    // Every valid entry is a key frame: the next one is cur_idx itself.
    const int32_t i = h->cur_idx < 0 ? 0 : h->cur_idx;
    if (i >= h->total_idx) {
      std::printf("s->cur_idx >= s->total_idx\n");
      return -1;
    }
    // Example: after PositionAt(4) and reading that frame, cur_idx is 5, so this moves to entry 5.
    // Directly after PositionAt(4) it stays on entry 4.
    PositionAt(h, i);
    return 0;
  }
  // Without an index, headers are walked forward by their lengths from vid_pos. The first key tag
  // wins, and -1 comes at the data end or on a short read.
  int64_t pos = h->vid_pos;
  for (;;) {
    if (pos >= h->data_end) return -1;
    uint8_t raw[kQorFrameHeaderSize];
    if (!ReadExact(h->fd, raw, sizeof raw, pos)) return -1;
    qor_frame_header_t head;
    DecodeFrameHeader(raw, &head);
    if (head.tag == kTagKey) {
      // vid_pos is left on the key frame's header, so the next read returns that frame. cur_idx is
      // not touched.
      h->vid_pos = pos;
      return 0;
    }
    pos += kQorFrameHeaderSize + static_cast<int64_t>(head.len);
  }
}

int32_t qor_backward_iframe(qor_handle_t* h) {
  if (!h) return -1;
  if (h->frm_idx) {
    // cur_idx - 1 is the key frame of the group just read; the one before it is the target.
    int32_t i = h->cur_idx - 1;
    if (i > h->total_idx - 1) i = h->total_idx - 1;
    const int32_t target = i - 1;
    // Inside the first indexed group there is no earlier key frame to go back to.
    if (target < 0) {
      std::printf("s->cur_idx < 0\n");
      return -1;
    }
    PositionAt(h, target);
    return 0;
  }
  // Follow the chain of previous-key-frame offsets; each step must go backwards, so a
  // damaged chain cannot loop.
  int64_t pos = h->vid_pos;
  // A key frame at vid_pos itself counts as the first one met. The second key frame met is where
  // reading resumes.
  int32_t keys_met = 0;
  for (;;) {
    uint8_t raw[kQorFrameHeaderSize];
    if (!ReadExact(h->fd, raw, sizeof raw, pos)) return -1;
    qor_frame_header_t head;
    DecodeFrameHeader(raw, &head);
    if (head.tag == kTagKey && ++keys_met == 2) {
      h->vid_pos = pos;
      return 0;
    }
    const int64_t prev = head.prev_off;
    // The writer stores 0 as the previous offset before any key frame exists, so 0 ends the chain.
    if (prev == 0) {
      std::printf("s->vid_pos: %#lx", 0ul);
      return -1;
    }
    // Offsets must strictly decrease along the chain.
    if (prev >= pos) return -1;
    pos = prev;
  }
}

int32_t qor_read_next_iframe(qor_handle_t* h, uint8_t* buf, int64_t capacity, int32_t* len, uint32_t* chn,
                             int32_t* kind, uint64_t* pts) {
  // If the read then fails, for example because the buffer is too small, the position stays on the
  // key frame, so calling this again returns the same frame.
  if (qor_forward_iframe(h) != 0) return -1;
  return qor_read_frame(h, buf, capacity, len, chn, kind, pts);
}

int32_t qor_read_prev_iframe(qor_handle_t* h, uint8_t* buf, int64_t capacity, int32_t* len, uint32_t* chn,
                             int32_t* kind, uint64_t* pts) {
  // After a failed read, retry with qor_read_frame: calling this again steps back further.
  if (qor_backward_iframe(h) != 0) return -1;
  return qor_read_frame(h, buf, capacity, len, chn, kind, pts);
}

int32_t qor_seek_first_iframe(qor_handle_t* h, int32_t chn) {
  // Needs a loaded index; entries are searched from the first for the channel.
  if (!h || chn < 0 || chn >= kQorMaxChannels || !h->frm_idx) return -1;
  for (int32_t i = 0; i < h->total_idx; ++i) {
    if (Entry(h, i).chn == static_cast<uint32_t>(chn)) {
      PositionAt(h, i);
      return 0;
    }
  }
  std::printf("s->cur_idx >= s->total_idx\n");
  return -1;
}

int32_t qor_seek_last_iframe(qor_handle_t* h, int32_t chn) {
  // Entries are searched from the last one backwards.
  if (!h || chn < 0 || chn >= kQorMaxChannels || !h->frm_idx) return -1;
  for (int32_t i = h->total_idx - 1; i >= 0; --i) {
    if (Entry(h, i).chn == static_cast<uint32_t>(chn)) {
      PositionAt(h, i);
      return 0;
    }
  }
  std::printf("s->cur_idx < 0\n");
  return -1;
}

int32_t qor_seek_time(qor_handle_t* h, int32_t chn, uint64_t pts) {
  // The binary search relies on the entries being in pts order, but scan_idx checks each pts only
  // against the first entry's.
  if (!h || chn < 0 || chn >= kQorMaxChannels || !HasIndex(h)) return -1;
  int32_t low = 0, high = h->total_idx, probe = 0;
  while (low < high) {
    probe = low + (high - low) / 2;
    const uint64_t at = Entry(h, probe).pts;
    if (pts < at) {
      high = probe;
    } else if (pts > at) {
      low = probe + 1;
    } else {
      break;
    }
  }
  // Walks back from the probe to the nearest entry on chn with pts at or before the target.
  // Example: pts 10, 20, 30 on chn 0 and a target of 25: probes 1 then 2 leave probe at 2, and the
  // walk skips 30 and stops at entry 1. A target before every entry on the channel fails.
  for (int32_t i = probe; i >= 0; --i) {
    const qor_index_entry_t e = Entry(h, i);
    if (e.chn == static_cast<uint32_t>(chn) && e.pts <= pts) {
      PositionAt(h, i);
      return 0;
    }
  }
  std::printf("s->cur_idx < 0\n");
  return -1;
}

int32_t qor_dump_index(qor_handle_t* h) {
  if (!h) return -1;
  std::printf("s->total_idx: %d\n", h->total_idx);
  for (int32_t i = 0; h->frm_idx && i < h->total_idx; ++i) {
    const qor_index_entry_t e = Entry(h, i);
    // The type is printed as four characters, lowest byte first, matching its little-endian
    // storage.
    std::printf("\ns->frm_idx[%d].frm_type: %c%c%c%c\n", i, static_cast<char>(e.frm_type),
                static_cast<char>(e.frm_type >> 8), static_cast<char>(e.frm_type >> 16),
                static_cast<char>(e.frm_type >> 24));
    std::printf("s->frm_idx[%d].chn: %d\n", i, static_cast<int>(e.chn));
    std::printf("s->frm_idx[%d].pts: %#llx\n", i, static_cast<unsigned long long>(e.pts));
    std::printf("s->frm_idx[%d].off: %#lx\n", i, static_cast<unsigned long>(e.off));
    std::printf("s->frm_idx[%d].len: %#x\n", i, e.len);
    std::printf("s->frm_idx[%d].idx_id: %#lx\n", i, static_cast<unsigned long>(e.idx_id));
  }
  return 0;
}
