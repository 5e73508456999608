// The QOR container: the writer. Recorder files are pre-allocated, so the writer only ever
// overwrites an existing file and never lets a frame pass the file's size.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "common/le_bytes.h"
#include "media_engine/RFile/qor_format.h"
#include "media_engine/RFile/qor_internal.h"

using namespace qor_detail;

namespace {

// Each section is an 8-byte header, tag then size, followed by size bytes, and is written only in
// write mode.
int32_t WriteSection(qor_handle_t* h, uint32_t tag, uint32_t size, const uint8_t* bytes, int64_t at) {
  if (!h || !bytes || h->mode != kQorModeWrite) return -1;
  uint8_t head[8];
  le::Put32(head, tag);
  le::Put32(head + 4, size);
  if (!WriteExact(h->fd, head, sizeof head, at) || !WriteExact(h->fd, bytes, size, at + 8)) return -1;
  return 0;
}

// The update time always equals the end time.
void SetTimes(qor_filestat_t* st, int64_t start, int64_t end) {
  StatSet64(st, kQorStatStartTime, start);
  StatSet64(st, kQorStatEndTime, end);
  StatSet64(st, kQorStatUpdateTime, end);
}

}  // namespace

namespace qor_detail {

// The newest accepted version is stamped, zero-padded to the version block. The data end in the
// statistics starts at the first frame, so a file that is never closed reads as empty until
// qor_read_filestat rebuilds it from the index.
int32_t OpenForWriting(qor_handle_t* h) {
  uint8_t version[kQorVersionSize] = {0};
  std::memcpy(version, "QOR-15.03.26", 12);
  if (!WriteExact(h->fd, version, sizeof version, 0)) return -1;
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return -1;
  // The file's size is the capacity. The platform's file-status record does not fit the
  // statistics' uninterpreted bytes on this system, so they stay zero.
  h->data_end = static_cast<int64_t>(st.st_size);
  std::memset(&h->stat, 0, sizeof h->stat);
  StatSet32(&h->stat, kQorStatDataEnd, static_cast<int32_t>(kQorFrameOffset));
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  SetTimes(&h->stat, now, now);
  if (qor_write_filestat(h, &h->stat) != 0) {
    std::printf("qor_write_filestat failure\n");
    return -1;
  }
  h->vid_pos = kQorFrameOffset;
  // 0 means no previous key frame; the reader's backward walk stops on it.
  h->last_key_pos = 0;
  h->total_idx = 0;
  return 0;
}

int32_t FinishWriting(qor_handle_t* h) {
  // The data end field holds 32 bits, so vid_pos is clamped.
  const int64_t end = h->vid_pos > INT32_MAX ? INT32_MAX : h->vid_pos;
  StatSet32(&h->stat, kQorStatDataEnd, static_cast<int32_t>(end));
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  StatSet64(&h->stat, kQorStatEndTime, now);
  StatSet64(&h->stat, kQorStatUpdateTime, now);
  if (qor_write_filestat(h, &h->stat) != 0) {
    std::printf("qor_write_filestat failure\n");
    return -1;
  }
  return 0;
}

}  // namespace qor_detail

int32_t qor_write_filestat(qor_handle_t* h, const qor_filestat_t* st) {
  if (!h || !st) return -1;
  // When a separate record is passed, it replaces the handle's copy before writing.
  if (st != &h->stat) h->stat = *st;  // the handle keeps what the file holds
  return WriteSection(h, kTagStat, kQorStatSize, st->bytes, kQorStatOffset);
}

int32_t qor_write_private(qor_handle_t* h, const qor_private_t buf) {
  return WriteSection(h, kTagPrivate, kQorPrivateSize, buf, kQorPrivateOffset);
}

int32_t qor_write_media_info(qor_handle_t* h, const qor_media_info_t buf, int32_t chn) {
  if (chn < 0 || chn >= kQorMaxChannels) return -1;
  return WriteSection(h, kTagMedia, kQorMediaInfoSize, buf, kQorMediaInfoOffset + 64 * static_cast<int64_t>(chn));
}

int32_t qor_set_times(qor_handle_t* h, int64_t start, int64_t end) {
  if (!h) return -1;
  // In read mode the times are left untouched and 0 is returned.
  if (h->mode != kQorModeWrite) return 0;
  SetTimes(&h->stat, start, end);
  if (qor_write_filestat(h, &h->stat) != 0) {
    std::printf("qor_write_filestat failure\n");
    return -1;
  }
  return 0;
}

int32_t qor_write_frame(qor_handle_t* h, const uint8_t* payload, int32_t len, uint32_t chn, int32_t kind,
                        uint64_t pts) {
  if (!h || h->mode != kQorModeWrite || !payload || len <= 0 || chn >= static_cast<uint32_t>(kQorMaxChannels))
    return -1;
  const uint32_t tag = TagOfKind(kind);
  if (tag == 0) {
    std::printf("invalid frame type\n");
    return -1;
  }
  const int64_t at = h->vid_pos;
  // Example: vid_pos 1000 and len 500 need data_end of at least 1500 plus one header. The offset
  // must fit the 32 bits that the header and index store.
  if (at + kQorFrameHeaderSize + len > h->data_end || at > UINT32_MAX) return -1;
  uint8_t head[kQorFrameHeaderSize];
  // The previous-offset field takes the last key frame written before this one, or 0 if there is
  // none.
  EncodeFrameHeader(qor_frame_header_t{tag, chn, pts, static_cast<uint32_t>(h->last_key_pos), static_cast<uint32_t>(len)},
                    head);
  if (!WriteExact(h->fd, head, sizeof head, at) ||
      !WriteExact(h->fd, payload, static_cast<size_t>(len), at + kQorFrameHeaderSize))
    return -1;
  // The position advances before indexing, so a key frame whose index write fails stays in the
  // file.
  h->vid_pos = at + kQorFrameHeaderSize + len;
  if (kind != kQorKeyFrame) return 0;

  h->last_key_pos = at;
  // A full index leaves the key frame in the file but out of the index.
  if (h->total_idx >= kQorMaxIndexEntries) return -1;
  uint8_t entry[kQorIndexEntrySize];
  le::Put32(entry, kTagKey);
  le::Put32(entry + 4, chn);
  le::Put64(entry + 8, pts);
  le::Put32(entry + 16, static_cast<uint32_t>(at));
  le::Put32(entry + 20, static_cast<uint32_t>(len));
  // The id is the statistics' start time. scan_idx accepts only entries whose id matches the first
  // entry's, so calling qor_set_times with a new start mid-recording ends the readable index at
  // that point.
  le::Put64(entry + 24, static_cast<uint64_t>(qor_stat_start_time(&h->stat)));
  if (!WriteExact(h->fd, entry, sizeof entry, kQorIndexOffset + static_cast<int64_t>(h->total_idx) * kQorIndexEntrySize))
    return -1;
  ++h->total_idx;
  return 0;
}

int32_t qor_flush(qor_handle_t* h) {
  if (!h) {
    errno = EINVAL;
    return -1;
  }
  if (h->fd < 0) {
    errno = EBADF;
    return -1;
  }
  // Read mode has nothing to flush. An fsync failure other than EBADF is reported as EIO.
  if (h->mode == kQorModeRead) return 0;
  if (::fsync(h->fd) != 0) {
    errno = errno == EBADF ? EBADF : EIO;
    return -1;
  }
  return 0;
}
