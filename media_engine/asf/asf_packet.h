// One ASF data packet split into its payloads: error correction data, the payload parsing
// information with its variable-width fields, single or multiple payloads, compressed
// payloads and padding. Every field is checked against the packet's bytes.
#pragma once
#include <cstdint>

namespace asf {

struct Payload {
  uint8_t stream = 0;  // 1-127
  bool key = false;
  uint32_t object = 0;  // media object number
  // For an ordinary payload: where this fragment lies in its object, the object's size and
  // its presentation time (ms). For a compressed payload, `compressed` is set, `time` is the
  // first sub-payload's presentation time and `delta` the step between sub-payloads.
  uint32_t offset = 0;
  uint32_t object_size = 0;
  uint32_t time = 0;
  bool compressed = false;
  uint8_t delta = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

struct Packet {
  static constexpr int kMaxPayloads = 64;
  uint32_t send_time = 0;
  int count = 0;
  Payload payloads[kMaxPayloads];
};

// Parses the packet in bytes[0, packet_size). False when its parsing information does not
// fit; payloads that do not fit end the list early (the ones before stay), and payloads
// without an object size and time (replicated data shorter than 8 bytes and not 1) or of
// zero length are left out.
bool ParsePacket(const uint8_t* bytes, uint32_t packet_size, Packet* out);

// Only the packet's send time; false when its parsing information does not fit.
bool PacketSendTime(const uint8_t* bytes, uint32_t packet_size, uint32_t* send_time);

// Walks the sub-payloads of a compressed payload: each is one byte of length and that many
// bytes, a whole media object. Returns false at the end or when one does not fit.
class SubPayloads {
 public:
  explicit SubPayloads(const Payload& p) : data_(p.data), left_(p.length) {}
  bool Next(const uint8_t** data, uint32_t* length);

 private:
  const uint8_t* data_;
  uint32_t left_;
};

}  // namespace asf
