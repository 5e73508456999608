// The parts of an ASF file's header and index that the reader uses, parsed from bytes
// with every size checked against its parent object.
#pragma once
#include <cstdint>
#include <vector>

#include "media_engine/asf/asf_format.h"

namespace asf {

struct StreamDesc {
  StreamKind kind = kStreamNone;
  uint32_t fourcc = 0;      // video: the compression code of the bitmap header
  int32_t width = 0, height = 0;
  uint16_t format_tag = 0;  // audio
  uint32_t specific_offset = 0, specific_length = 0;  // type-specific data in the header bytes
};

struct HeaderInfo {
  int64_t header_size = 0;  // of the header object: the data object follows it
  uint64_t file_size = 0;
  uint64_t packets = 0;
  uint64_t play_duration = 0;  // 100 ns units, preroll included
  uint64_t preroll_ms = 0;
  uint32_t flags = 0;
  uint32_t packet_size = 0;
  StreamDesc streams[kMaxStreams];
  // First stream of each kind, 0 when none.
  int32_t video_stream = 0, audio_stream = 0, binary_stream = 0;
  // The binary stream's type-specific data: the recording's user data.
  std::vector<uint8_t> user_data;
};

// Parses a header object held whole in bytes[0, length). False when it is not an ASF header
// object, a child object lies outside it or overlaps the next, or the file properties are
// missing or give no fixed packet size up to kMaxPacketSize.
bool ParseHeader(const uint8_t* bytes, int64_t length, HeaderInfo* out);

struct DataObjectInfo {
  uint64_t size = 0;     // as declared; 0 or anything for a file that was never finished
  uint64_t packets = 0;  // as declared
};
// The 50-byte data object header. False when the GUID is not the data object's.
bool ParseDataObject(const uint8_t* bytes, int64_t length, DataObjectInfo* out);

struct SimpleIndex {
  uint64_t interval = 0;  // 100 ns units per entry
  std::vector<uint32_t> packets;  // per entry: the packet where a key frame starts
};
// A simple index object held whole in bytes[0, length). False when its sizes disagree, it
// holds no entry or its interval is 0.
bool ParseSimpleIndex(const uint8_t* bytes, int64_t length, SimpleIndex* out);

}  // namespace asf
