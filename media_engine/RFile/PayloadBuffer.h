// What the QOR and ".264" readers share: the buffer every payload is read into before it
// is copied into a pooled packet, and the copy itself.
#pragma once
#include <cstdint>
#include <memory>

#include "media_engine/RFile/RecFile.h"

// Starts at 64 KiB, which sound, side data and most pictures fit, and grows for a longer
// payload, at least doubling, up to 16 MiB; a payload beyond that is a damaged frame, never
// an allocation. A reader opened on a short or damaged file never holds a megabyte.
class CPayloadBuffer {
 public:
  static constexpr int64_t kInitialBytes = 64 << 10;
  static constexpr int64_t kMaxBytes = 16 << 20;

  CPayloadBuffer() : bytes_(new uint8_t[kInitialBytes]), size_(kInitialBytes) {}
  uint8_t* data() const { return bytes_.get(); }
  int64_t size() const { return size_; }
  // Makes room for `length` bytes. False when there is room already (a read that failed
  // for another reason), the length is beyond the cap, or memory ran out.
  bool GrowFor(int64_t length);

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  int64_t size_;
};

// Room a packet gets beyond its payload.
constexpr int32_t kPacketExtra = 128;

// A packet from the reader's pool holding a copy of the payload; side data gets the pts of
// the packet made before it (*last_made_pts, which then becomes pts). 0, or 1 when no
// packet is free or the arguments are bad.
int32_t MakePooledFrame(CRecFile* reader, FramePacket_t** out, const uint8_t* payload, int32_t length, int32_t kind,
                        int64_t pts, int64_t* last_made_pts);
