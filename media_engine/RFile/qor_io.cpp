// Positional transfers and the small shared pieces of the QOR container.
#include "common/le_bytes.h"
#include "media_engine/RFile/FileIo.h"
#include "media_engine/RFile/qor_internal.h"

ssize_t qor_pread(int fd, void* buf, size_t len, int64_t off) { return PreadAll(fd, buf, len, off); }

ssize_t qor_pwrite(int fd, const void* buf, size_t len, int64_t off) { return PwriteAll(fd, buf, len, off); }

// The statistics fields are read little-endian at their fixed offsets. The data end is signed, so
// a stored value above 2^31 - 1 reads as negative.
int32_t qor_stat_data_end(const qor_filestat_t* st) { return le::I32(st->bytes + kQorStatDataEnd); }
int64_t qor_stat_start_time(const qor_filestat_t* st) { return le::I64(st->bytes + kQorStatStartTime); }
int64_t qor_stat_end_time(const qor_filestat_t* st) { return le::I64(st->bytes + kQorStatEndTime); }
int64_t qor_stat_update_time(const qor_filestat_t* st) { return le::I64(st->bytes + kQorStatUpdateTime); }

uint32_t qor_private_record_type(const qor_private_t priv) { return le::U32(priv + 8); }
uint32_t qor_private_channel_mask(const qor_private_t priv) { return le::U32(priv + 12); }

namespace qor_detail {

// Tags are compared as whole 32-bit words built by Tag, so "ifrm" matches only when stored as the
// bytes i, f, r, m in that order.
int32_t KindOfTag(uint32_t tag) {
  switch (tag) {
    case kTagKey: return kQorKeyFrame;
    case kTagVideo: return kQorVideoFrame;
    case kTagAudio: return kQorAudioFrame;
    case kTagSide: return kQorSideFrame;
    default: return -1;
  }
}

// Every Tag value has non-zero bytes, so 0 can never be mistaken for a valid tag.
uint32_t TagOfKind(int32_t kind) {
  switch (kind) {
    case kQorKeyFrame: return kTagKey;
    case kQorVideoFrame: return kTagVideo;
    case kQorAudioFrame: return kTagAudio;
    case kQorSideFrame: return kTagSide;
    default: return 0;
  }
}

// A short read at the end of the file fails just like an error; -1 also compares unequal to len.
bool ReadExact(int fd, void* buf, size_t len, int64_t off) {
  return qor_pread(fd, buf, len, off) == static_cast<ssize_t>(len);
}

bool WriteExact(int fd, const void* buf, size_t len, int64_t off) {
  return qor_pwrite(fd, buf, len, off) == static_cast<ssize_t>(len);
}

// The header is 24 bytes: tag at 0, channel at 4, pts at 8, prev_off at 16 and length at 20.
// EncodeFrameHeader must keep the same offsets.
void DecodeFrameHeader(const uint8_t bytes[kQorFrameHeaderSize], qor_frame_header_t* out) {
  out->tag = le::U32(bytes);
  out->chn = le::U32(bytes + 4);
  out->pts = le::U64(bytes + 8);
  out->prev_off = le::U32(bytes + 16);
  out->len = le::U32(bytes + 20);
}

void EncodeFrameHeader(const qor_frame_header_t& header, uint8_t bytes[kQorFrameHeaderSize]) {
  le::Put32(bytes, header.tag);
  le::Put32(bytes + 4, header.chn);
  le::Put64(bytes + 8, header.pts);
  le::Put32(bytes + 16, header.prev_off);
  le::Put32(bytes + 20, header.len);
}

// The unsigned cast stores negative values in two's complement, which the signed qor_stat_*
// readers turn back into the same values.
void StatSet32(qor_filestat_t* st, int32_t at, int32_t v) { le::Put32(st->bytes + at, static_cast<uint32_t>(v)); }
void StatSet64(qor_filestat_t* st, int32_t at, int64_t v) { le::Put64(st->bytes + at, static_cast<uint64_t>(v)); }

}  // namespace qor_detail
