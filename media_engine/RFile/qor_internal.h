// Pieces shared by the QOR container's source files; not for other callers.
#pragma once
#include <cstdint>

#include "media_engine/RFile/qor_format.h"

namespace qor_detail {

constexpr uint32_t Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

constexpr uint32_t kTagKey = Tag("ifrm");
constexpr uint32_t kTagVideo = Tag("pfrm");
constexpr uint32_t kTagAudio = Tag("afrm");
constexpr uint32_t kTagSide = Tag("bfrm");
constexpr uint32_t kTagStat = Tag("_fst");
constexpr uint32_t kTagPrivate = Tag("_prv");
constexpr uint32_t kTagMedia = Tag("_med");
constexpr uint32_t kTagMediaAlt = Tag("_mfi");

// The kind of a frame tag, or -1 for an unknown tag.
int32_t KindOfTag(uint32_t tag);
// The tag of a kind, or 0 for a kind outside 0-3.
uint32_t TagOfKind(int32_t kind);

void DecodeFrameHeader(const uint8_t bytes[kQorFrameHeaderSize], qor_frame_header_t* out);
void EncodeFrameHeader(const qor_frame_header_t& header, uint8_t bytes[kQorFrameHeaderSize]);

// Reads exactly len bytes at off; false on a short read or an error.
bool ReadExact(int fd, void* buf, size_t len, int64_t off);
bool WriteExact(int fd, const void* buf, size_t len, int64_t off);

// The writer's half of qor_open: the file is open write-only in h->fd.
int32_t OpenForWriting(qor_handle_t* h);
// The writer's half of qor_close: finishes the statistics. 0 or -1.
int32_t FinishWriting(qor_handle_t* h);

void StatSet32(qor_filestat_t* st, int32_t at, int32_t v);
void StatSet64(qor_filestat_t* st, int32_t at, int64_t v);

}  // namespace qor_detail
