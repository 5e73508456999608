// Builds ASF files byte by byte for tests: any field widths of the packet parsing
// information, single, multiple and compressed payloads, padding, unfinished headers and
// simple indexes, so the reader can be checked against layouts the engine's writer never
// makes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace asftest {

// Field width codes of the parsing information: 0 absent, 1 byte, 2 word, 3 dword.
struct Layout {
  bool error_correction = true;
  bool multiple = true;
  unsigned packet_length_type = 0;  // when set, the packet length field holds the bytes used
  unsigned sequence_type = 0;
  unsigned padding_type = 2;
  unsigned replicated_type = 1;
  unsigned offset_type = 3;
  unsigned object_type = 1;
  unsigned payload_length_type = 2;  // multiple payloads only
};

struct Frame {
  uint8_t stream = 1;
  bool key = false;
  uint32_t time = 0;  // presentation time, ms
  std::vector<uint8_t> bytes;
};

// One payload as written.
struct PayloadSpec {
  uint8_t stream = 1;
  bool key = false;
  uint32_t object = 0;
  uint32_t offset = 0;       // compressed: the presentation time
  uint32_t object_size = 0;
  uint32_t time = 0;
  std::vector<uint8_t> data;  // compressed: the sub-payloads with their length bytes
  bool compressed = false;
  uint8_t delta = 0;
};

struct PacketSpec {
  Layout layout;
  uint32_t send_time = 0;
  std::vector<PayloadSpec> payloads;
};

// The packet padded to packet_size; empty when the payloads do not fit.
std::vector<uint8_t> BuildPacket(const PacketSpec& spec, uint32_t packet_size);
// Bytes a payload's header takes in that layout (payload data not counted).
uint32_t PayloadHeaderBytes(const Layout& layout);
uint32_t PacketHeaderBytes(const Layout& layout);

// Splits frames into fragments over packets of the layout, in order; object numbers count
// per stream from 0. A single-payload layout puts one fragment per packet.
std::vector<std::vector<uint8_t>> Packetize(const std::vector<Frame>& frames, const Layout& layout,
                                            uint32_t packet_size);

struct StreamSpec {
  uint8_t number = 1;
  enum Kind { kVideo, kAudio, kCommand, kBinary, kOther } kind = kVideo;
  std::vector<uint8_t> specific;  // empty: a minimal description of the kind
};

struct FileSpec {
  uint32_t packet_size = 1024;
  uint64_t preroll = 0;
  uint64_t play_duration = 0;  // 100 ns, preroll included
  uint32_t flags = 2;          // 1 broadcast (unfinished), 2 seekable
  bool data_size_valid = true;
  std::vector<StreamSpec> streams;
  // Simple index: per entry the packet number; interval in 100 ns units.
  std::vector<uint32_t> index_packets;
  uint64_t index_interval = 10000000;
};

// The whole file: header, data object with the packets, the simple index when given.
std::vector<uint8_t> BuildFile(const FileSpec& spec, const std::vector<std::vector<uint8_t>>& packets);
// Offset of the first packet in a file BuildFile made from this spec.
int64_t PacketsOffset(const FileSpec& spec);

// A video (1), audio (2) and command (3) stream, the last holding `user_data`.
FileSpec ThreeStreams(const std::vector<uint8_t>& user_data = {});

// Deterministic bytes for payloads.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed);

}  // namespace asftest
