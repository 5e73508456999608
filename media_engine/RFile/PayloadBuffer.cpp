/*
 * A reader reads each payload into the growable buffer, then MakePooledFrame copies it into a pool
 * packet. last_made_pts carries the previous packet's pts onto side data.
 */
#include "media_engine/RFile/PayloadBuffer.h"

#include <cstring>
#include <new>

bool CPayloadBuffer::GrowFor(int64_t length) {
  if (length <= size_ || length > kMaxBytes) return false;
  // Pictures grow over a recording's first seconds: doubling keeps that to a few steps.
  int64_t size = size_ * 2 < kMaxBytes ? size_ * 2 : kMaxBytes;
  if (size < length) size = length;
  uint8_t* grown = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  if (!grown) return false;
  bytes_.reset(grown);
  size_ = size;
  return true;
}

int32_t MakePooledFrame(CRecFile* reader, FramePacket_t** out, const uint8_t* payload, int32_t length, int32_t kind,
                        int64_t pts, int64_t* last_made_pts) {
  if (!reader || !out || !last_made_pts || length < 0 || (length > 0 && !payload)) return 1;
  FramePacket_t* p = reader->PoolGet(static_cast<int64_t>(length) + kPacketExtra);
  if (!p) return 1;
  // Side data takes the earlier pts, but *last_made_pts still moves to its own pts.
  p->pts = kind == kPacketSideData ? *last_made_pts : pts;
  p->kind = kind;
  p->length = length;
  if (length > 0) std::memcpy(p->data, payload, static_cast<size_t>(length));
  *last_made_pts = pts;
  *out = p;
  return 0;
}
