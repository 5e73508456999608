#include "media_engine/asf/asf_packet.h"

#include "common/le_bytes.h"
#include "media_engine/asf/asf_format.h"

namespace asf {

namespace {

// A cursor over the packet's bytes; every read fails once a field would pass the end.
class Cursor {
 public:
  Cursor(const uint8_t* bytes, uint32_t end) : bytes_(bytes), end_(end) {}
  bool Field(unsigned type, uint32_t* value) {
    const int n = FieldBytes(type);
    if (n > static_cast<int64_t>(end_) - pos_) return false;
    const uint8_t* p = bytes_ + pos_;
    *value = n == 0 ? 0 : n == 1 ? p[0] : n == 2 ? le::U16(p) : le::U32(p);
    pos_ += static_cast<uint32_t>(n);
    return true;
  }
  bool Byte(uint8_t* value) {
    uint32_t v;
    if (!Field(1, &v)) return false;
    *value = static_cast<uint8_t>(v);
    return true;
  }
  bool Skip(uint32_t n) {
    if (n > end_ - pos_) return false;
    pos_ += n;
    return true;
  }
  uint32_t pos() const { return pos_; }
  uint32_t end() const { return end_; }
  void set_end(uint32_t end) { end_ = end; }
  const uint8_t* here() const { return bytes_ + pos_; }

 private:
  const uint8_t* bytes_;
  uint32_t end_;
  uint32_t pos_ = 0;
};

struct ParsingInfo {
  bool multiple = false;
  uint8_t property_flags = 0;
  uint32_t send_time = 0;
};

// Error correction data and the payload parsing information; leaves the cursor at the
// payload data with its end moved before the padding.
bool ParseParsingInfo(Cursor* c, uint32_t packet_size, ParsingInfo* info) {
  uint8_t flags;
  if (!c->Byte(&flags)) return false;
  if (flags & kErrorCorrectionPresent) {
    // Error correction flags: data length in bits 0-3; a length type other than 0 is not
    // defined.
    if (flags & 0x60) return false;
    if (!c->Skip(flags & 0x0F) || !c->Byte(&flags)) return false;
  }
  info->multiple = (flags & kMultiplePayloads) != 0;
  if (!c->Byte(&info->property_flags)) return false;
  uint32_t packet_length, sequence, padding, duration;
  if (!c->Field((flags >> 5) & 3, &packet_length) || !c->Field((flags >> 1) & 3, &sequence) ||
      !c->Field((flags >> 3) & 3, &padding) || !c->Field(3, &info->send_time) || !c->Field(2, &duration))
    return false;
  // A packet length shorter than the fixed size leaves the rest as padding.
  uint32_t end = packet_size;
  if (packet_length != 0 && packet_length < packet_size) end = packet_length;
  if (end < c->pos() || padding > end - c->pos()) return false;
  c->set_end(end - padding);
  return true;
}

// One payload's header fields and data. `length_type` is the payload length's field type
// for multiple payloads, -1 for a single payload (which runs to the end).
bool ParsePayload(Cursor* c, uint8_t property_flags, int length_type, Payload* p) {
  uint8_t stream;
  uint32_t object, offset, replicated;
  if (!c->Byte(&stream)) return false;
  if (!c->Field((property_flags >> 4) & 3, &object) || !c->Field((property_flags >> 2) & 3, &offset) ||
      !c->Field(property_flags & 3, &replicated))
    return false;
  if (replicated > c->end() - c->pos()) return false;
  const uint8_t* rep = c->here();
  c->Skip(replicated);
  uint32_t length;
  if (length_type < 0) {
    length = c->end() - c->pos();
  } else if (!c->Field(static_cast<unsigned>(length_type), &length) || length > c->end() - c->pos()) {
    return false;
  }
  *p = Payload();
  p->stream = stream & 0x7F;
  p->key = (stream & kKeyFrameBit) != 0;
  p->object = object;
  p->data = c->here();
  p->length = length;
  c->Skip(length);
  if (replicated == 1) {
    p->compressed = true;
    p->time = offset;
    p->delta = rep[0];
  } else if (replicated >= 8) {
    p->offset = offset;
    p->object_size = le::U32(rep);
    p->time = le::U32(rep + 4);
  } else {
    p->length = 0;  // no size and time: left out
  }
  return true;
}

}  // namespace

bool ParsePacket(const uint8_t* bytes, uint32_t packet_size, Packet* out) {
  out->count = 0;
  out->send_time = 0;
  if (!bytes || packet_size == 0) return false;
  Cursor c(bytes, packet_size);
  ParsingInfo info;
  if (!ParseParsingInfo(&c, packet_size, &info)) return false;
  out->send_time = info.send_time;
  int payloads = 1, length_type = -1;
  if (info.multiple) {
    uint8_t flags;
    if (!c.Byte(&flags)) return true;
    payloads = flags & 0x3F;
    length_type = (flags >> 6) & 3;
    if (length_type == 0) return true;  // payload lengths are required here
  }
  // At most 63 payloads: each is parsed in place and kept by counting it.
  static_assert(Packet::kMaxPayloads > 0x3F, "room for every payload a packet can list");
  for (int i = 0; i < payloads; ++i) {
    Payload& p = out->payloads[out->count];
    if (!ParsePayload(&c, info.property_flags, length_type, &p)) break;
    if (p.stream == 0 || p.length == 0) continue;
    ++out->count;
  }
  return true;
}

bool PacketSendTime(const uint8_t* bytes, uint32_t packet_size, uint32_t* send_time) {
  if (!bytes || packet_size == 0) return false;
  Cursor c(bytes, packet_size);
  ParsingInfo info;
  if (!ParseParsingInfo(&c, packet_size, &info)) return false;
  *send_time = info.send_time;
  return true;
}

bool SubPayloads::Next(const uint8_t** data, uint32_t* length) {
  while (left_ > 0) {
    const uint32_t n = data_[0];
    if (n + 1u > left_) {
      left_ = 0;
      return false;
    }
    *data = data_ + 1;
    *length = n;
    data_ += n + 1;
    left_ -= n + 1;
    if (n > 0) return true;
  }
  return false;
}

}  // namespace asf
