/*
 * Writes ASF objects and data packets into byte vectors for the reader tests, with each field
 * width of the packet parsing information chosen by a Layout. Packetize cuts frames into payloads
 * and hands them to BuildPacket, and predicts the space they take through PacketHeaderBytes and
 * PayloadHeaderBytes. BuildFile then wraps the finished packets in a header object made of file
 * and stream properties, a data object and an optional simple index. HeaderObject has only
 * fixed-width fields, so it is built once with zero counts to learn its size before the real one
 * is made.
 */
#include "tests/media_engine/asf/asf_builder.h"

#include <algorithm>
#include <map>

#include "common/le_bytes.h"
#include "media_engine/asf/asf_format.h"

namespace asftest {

namespace {

// Byte count of a width code; Put32 and Put64 rely on code 3 giving four bytes.
int Width(unsigned type) { return asf::FieldBytes(type); }

// Writes the low Width(type) bytes of value, least significant first; bits above the width are
// dropped, and code 0 writes nothing.
void PutField(std::vector<uint8_t>* out, unsigned type, uint32_t value) {
  for (int i = 0; i < Width(type); ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void Put16(std::vector<uint8_t>* out, uint16_t v) { PutField(out, 2, v); }
void Put32(std::vector<uint8_t>* out, uint32_t v) { PutField(out, 3, v); }
void Put64(std::vector<uint8_t>* out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
}
void PutGuid(std::vector<uint8_t>* out, const uint8_t* g) { out->insert(out->end(), g, g + 16); }

// Replicated length code in bits 0-1, offset code in bits 2-3, object number code in bits 4-5, and
// 1 in bits 6-7 for the one-byte stream number that each payload starts with.
uint8_t PropertyFlags(const Layout& l) {
  return static_cast<uint8_t>(l.replicated_type | (l.offset_type << 2) | (l.object_type << 4) | (1u << 6));
}

}  // namespace

// Bytes before the first payload: three error correction bytes, the two flag bytes, the three
// coded fields, four of send time, two of duration, and the payload flags byte of a
// multiple-payload packet. The default Layout gives 3 + 2 + (0 + 0 + 2) + 6 + 1 = 14.
uint32_t PacketHeaderBytes(const Layout& l) {
  return (l.error_correction ? 3u : 0u) + 2u + static_cast<uint32_t>(Width(l.packet_length_type) + Width(l.sequence_type) +
                                                                      Width(l.padding_type)) +
         6u + (l.multiple ? 1u : 0u);
}

// Counts an uncompressed payload: stream byte, the three coded fields, 8 replicated bytes (object
// size and time) and, with multiple payloads, its length field. The default Layout gives 1 + 1 + 4
// + 1 + 8 + 2 = 17. Compressed payloads carry one replicated byte instead and are not counted
// here.
uint32_t PayloadHeaderBytes(const Layout& l) {
  return 1u + static_cast<uint32_t>(Width(l.object_type) + Width(l.offset_type) + Width(l.replicated_type)) + 8u +
         (l.multiple ? static_cast<uint32_t>(Width(l.payload_length_type)) : 0u);
}

std::vector<uint8_t> BuildPacket(const PacketSpec& spec, uint32_t packet_size) {
  const Layout& l = spec.layout;
  std::vector<uint8_t> body;
  for (const PayloadSpec& p : spec.payloads) {
    // Stream number in the low bits; bit 7 marks a key frame.
    body.push_back(static_cast<uint8_t>(p.stream | (p.key ? 0x80 : 0)));
    PutField(&body, l.object_type, p.object);
    // A compressed payload puts its presentation time where the offset goes, then a replicated
    // length of 1 and the time delta between sub-payloads.
    PutField(&body, l.offset_type, p.compressed ? p.time : p.offset);
    if (p.compressed) {
      PutField(&body, l.replicated_type, 1);
      body.push_back(p.delta);
    } else {
      PutField(&body, l.replicated_type, 8);
      Put32(&body, p.object_size);
      Put32(&body, p.time);
    }
    if (l.multiple) PutField(&body, l.payload_length_type, static_cast<uint32_t>(p.data.size()));
    body.insert(body.end(), p.data.begin(), p.data.end());
  }
  const uint32_t header = PacketHeaderBytes(l);
  // Payloads that overflow the packet give an empty vector, which BuildFile zero-fills to a packet
  // of zero bytes.
  if (header + body.size() > packet_size) return {};
  const uint32_t used = header + static_cast<uint32_t>(body.size());
  // With a packet length field the unused rest needs no padding field.
  const uint32_t padding = l.packet_length_type ? 0 : packet_size - used;
  // A padding field too narrow for the rest also gives an empty packet: with a byte-wide field,
  // 1024 - 500 = 524 bytes left exceeds 255. With no padding field (width 0) the limit is 1, so
  // the payloads must then fill the packet exactly.
  if (!l.packet_length_type && Width(l.padding_type) < 4 && padding >= (1u << (8 * Width(l.padding_type))) &&
      padding != 0)
    return {};
  std::vector<uint8_t> out;
  if (l.error_correction) {
    out.push_back(0x82);
    out.push_back(0);
    out.push_back(0);
  }
  // Length type flags: multiple payloads in bit 0, then the sequence, padding and packet length
  // codes in bits 1-2, 3-4 and 5-6.
  out.push_back(static_cast<uint8_t>((l.multiple ? 1 : 0) | (l.sequence_type << 1) | (l.padding_type << 3) |
                                     (l.packet_length_type << 5)));
  out.push_back(PropertyFlags(l));
  PutField(&out, l.packet_length_type, used);
  PutField(&out, l.sequence_type, 0);
  PutField(&out, l.padding_type, padding);
  Put32(&out, spec.send_time);
  Put16(&out, 0);
  // The payload count sits in the low six bits, so a packet holds at most 63 payloads, which
  // Packetize keeps to.
  if (l.multiple) out.push_back(static_cast<uint8_t>((l.payload_length_type << 6) | spec.payloads.size()));
  out.insert(out.end(), body.begin(), body.end());
  // The unused rest, whether declared as padding or only covered by the packet length field, is
  // zero bytes.
  out.resize(packet_size, 0);
  return out;
}

std::vector<std::vector<uint8_t>> Packetize(const std::vector<Frame>& frames, const Layout& layout,
                                            uint32_t packet_size) {
  std::vector<std::vector<uint8_t>> packets;
  // Next object number per stream; operator[] starts each at 0.
  std::map<uint8_t, uint32_t> objects;
  PacketSpec current;
  current.layout = layout;
  uint32_t used = PacketHeaderBytes(layout);
  const uint32_t per_payload = PayloadHeaderBytes(layout);
  auto flush = [&] {
    if (current.payloads.empty()) return;
    packets.push_back(BuildPacket(current, packet_size));
    current.payloads.clear();
    used = PacketHeaderBytes(layout);
  };
  for (const Frame& f : frames) {
    const uint32_t number = objects[f.stream]++;
    for (uint32_t offset = 0; offset < f.bytes.size();) {
      // A single-payload packet is full with any payload; a multiple one is full when not even
      // another payload header fits or the count field would pass 63.
      const bool full = !layout.multiple ? !current.payloads.empty()
                                         : used + per_payload >= packet_size || current.payloads.size() == 63;
      if (full) flush();
      // The packet's send time is the time of the frame whose fragment opens it.
      if (current.payloads.empty()) current.send_time = f.time;
      // Assumes packet_size exceeds both header sizes together, or room wraps. With the default
      // Layout and 1024 bytes, a 3000-byte frame becomes fragments of 993, 993, 993 and 21, each
      // 993 filling a packet to 14 + 17 + 993 = 1024.
      const uint32_t room = packet_size - used - per_payload;
      const uint32_t n = std::min<uint32_t>(room, static_cast<uint32_t>(f.bytes.size()) - offset);
      PayloadSpec p;
      p.stream = f.stream;
      p.key = f.key;
      // The object number is cut to its field's width, capped at three bytes so the shift stays
      // below 32; width 0 gives mask 0, so every object number is then 0.
      p.object = number & ((1u << (8 * std::min(Width(layout.object_type), 3))) - 1);
      p.offset = offset;
      p.object_size = static_cast<uint32_t>(f.bytes.size());
      p.time = f.time;
      p.data.assign(f.bytes.begin() + offset, f.bytes.begin() + offset + n);
      current.payloads.push_back(p);
      used += per_payload + n;
      offset += n;
      if (!layout.multiple) flush();
    }
  }
  flush();
  return packets;
}

namespace {

// Builds one stream properties object; an empty specific part is replaced by a minimal description
// for video and audio, while command, binary and other streams keep what was given.
std::vector<uint8_t> StreamObject(const StreamSpec& s) {
  std::vector<uint8_t> specific = s.specific;
  const uint8_t* type = asf::kVideoMedia;
  switch (s.kind) {
    case StreamSpec::kVideo:
      type = asf::kVideoMedia;
      if (specific.empty()) {
        // Video specific data: width, height, a flags byte, the format data size 40, then 40 bytes
        // of bitmap information repeating the size and carrying the compression code the reader
        // tests expect.
        Put32(&specific, 352);
        Put32(&specific, 288);
        specific.push_back(2);
        Put16(&specific, 40);
        Put32(&specific, 40);
        Put32(&specific, 352);
        Put32(&specific, 288);
        Put16(&specific, 1);
        Put16(&specific, 24);
        Put32(&specific, 0x34363248);
        for (int i = 0; i < 5; ++i) Put32(&specific, 0);
      }
      break;
    case StreamSpec::kAudio:
      type = asf::kAudioMedia;
      if (specific.empty()) {
        // Audio specific data: 18 bytes laid out as a WAVEFORMATEX with format tag 6, one channel,
        // 8000 Hz and 8 bits.
        Put16(&specific, 6);
        Put16(&specific, 1);
        Put32(&specific, 8000);
        Put32(&specific, 8000);
        Put16(&specific, 1);
        Put16(&specific, 8);
        Put16(&specific, 0);
      }
      break;
    case StreamSpec::kCommand:
      type = asf::kCommandMedia;
      break;
    case StreamSpec::kBinary:
      type = asf::kBinaryMedia;
      break;
    case StreamSpec::kOther: {
      static const uint8_t kOtherGuid[16] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                             0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00};
      type = kOtherGuid;
      break;
    }
  }
  std::vector<uint8_t> o;
  PutGuid(&o, asf::kStreamPropertiesObject);
  // 78 fixed bytes: three GUIDs (48), size 8, time offset 8, two length fields 8, flags 2 and
  // reserved 4.
  Put64(&o, 78 + specific.size());
  PutGuid(&o, type);
  PutGuid(&o, asf::kNoErrorCorrection);
  Put64(&o, 0);
  Put32(&o, static_cast<uint32_t>(specific.size()));
  Put32(&o, 0);
  // The stream number goes in the flags field.
  Put16(&o, s.number);
  Put32(&o, 0);
  o.insert(o.end(), specific.begin(), specific.end());
  return o;
}

std::vector<uint8_t> HeaderObject(const FileSpec& spec, uint64_t file_size, uint64_t packets) {
  std::vector<uint8_t> children;
  PutGuid(&children, asf::kFilePropertiesObject);
  // 104 bytes: GUID 16, size 8, file id 16, six 64-bit fields 48 and four 32-bit fields 16. From a
  // header at 30 this puts the object size at 46 and the two packet sizes at 122 and 126.
  Put64(&children, 104);
  for (int i = 0; i < 16; ++i) children.push_back(static_cast<uint8_t>(i));
  Put64(&children, file_size);
  Put64(&children, 0);
  Put64(&children, packets);
  // Play and send duration both hold play_duration.
  Put64(&children, spec.play_duration);
  Put64(&children, spec.play_duration);
  Put64(&children, spec.preroll);
  Put32(&children, spec.flags);
  // Minimum and maximum packet size are written equal.
  Put32(&children, spec.packet_size);
  Put32(&children, spec.packet_size);
  Put32(&children, 0);
  for (const StreamSpec& s : spec.streams) {
    const std::vector<uint8_t> o = StreamObject(s);
    children.insert(children.end(), o.begin(), o.end());
  }
  std::vector<uint8_t> h;
  PutGuid(&h, asf::kHeaderObject);
  // 30-byte fixed part: GUID, size, child count and two reserved bytes.
  Put64(&h, 30 + children.size());
  // Children: the file properties plus one per stream.
  Put32(&h, static_cast<uint32_t>(1 + spec.streams.size()));
  h.push_back(1);
  h.push_back(2);
  h.insert(h.end(), children.begin(), children.end());
  return h;
}

}  // namespace

int64_t PacketsOffset(const FileSpec& spec) {
  // The header's size does not depend on file size or packet count, so zeros do; 50 is the data
  // object's own header: GUID 16, size 8, file id 16, packet count 8, reserved 2.
  return static_cast<int64_t>(HeaderObject(spec, 0, 0).size()) + 50;
}

std::vector<uint8_t> BuildFile(const FileSpec& spec, const std::vector<std::vector<uint8_t>>& packets) {
  const uint64_t data_size = 50 + packets.size() * static_cast<uint64_t>(spec.packet_size);
  std::vector<uint8_t> index;
  if (!spec.index_packets.empty()) {
    PutGuid(&index, asf::kSimpleIndexObject);
    // 56 fixed bytes plus 6 per entry: a 32-bit packet number and a 16-bit packet count.
    Put64(&index, 56 + 6 * spec.index_packets.size());
    for (int i = 0; i < 16; ++i) index.push_back(static_cast<uint8_t>(i));
    Put64(&index, spec.index_interval);
    Put32(&index, 1);
    Put32(&index, static_cast<uint32_t>(spec.index_packets.size()));
    for (uint32_t p : spec.index_packets) {
      Put32(&index, p);
      Put16(&index, 1);
    }
  }
  const uint64_t header_size = HeaderObject(spec, 0, 0).size();
  // The file size written into the header covers header, data object and index.
  std::vector<uint8_t> file = HeaderObject(spec, header_size + data_size + index.size(), packets.size());
  PutGuid(&file, asf::kDataObject);
  // An unfinished file leaves the data size and packet count at 0, while the file properties still
  // hold the real values.
  Put64(&file, spec.data_size_valid ? data_size : 0);
  for (int i = 0; i < 16; ++i) file.push_back(static_cast<uint8_t>(i));
  Put64(&file, spec.data_size_valid ? packets.size() : 0);
  file.push_back(1);
  file.push_back(1);
  for (const std::vector<uint8_t>& p : packets) {
    std::vector<uint8_t> sized = p;
    // Shorter packets, such as the empty one BuildPacket returns on overflow, are zero-filled to
    // packet_size.
    sized.resize(spec.packet_size, 0);
    file.insert(file.end(), sized.begin(), sized.end());
  }
  file.insert(file.end(), index.begin(), index.end());
  return file;
}

FileSpec ThreeStreams(const std::vector<uint8_t>& user_data) {
  FileSpec spec;
  spec.streams.push_back(StreamSpec{1, StreamSpec::kVideo, {}});
  spec.streams.push_back(StreamSpec{2, StreamSpec::kAudio, {}});
  spec.streams.push_back(StreamSpec{3, StreamSpec::kCommand, user_data});
  return spec;
}

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  // The odd step 7 repeats every 256 bytes, so i >> 8 shifts each later block by one: i = 0 gives
  // seed, i = 256 gives seed + 1.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

}  // namespace asftest
