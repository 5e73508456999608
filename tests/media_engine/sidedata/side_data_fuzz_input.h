// How the side-data fuzz target reads its input, shared with the unit test that checks its
// seeds. The low three bits of the first byte pick the conversion (6 and 7: none, only the
// record lookups run), the upper five the room the packet has beyond its payload, in steps
// of 8 bytes (0 to 248); the rest is the payload.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media_engine/sidedata/BFrameConvert.h"

namespace sidedatafuzz {

using Convert = bool (*)(uint8_t*, int32_t, int32_t*);

// By the low three bits of the first byte.
inline Convert ConversionFor(uint8_t first) {
  static const Convert kConversions[] = {BsdMakeEventInfo, BsdMakeGpsInfo, BsdMakeGSensorInfo,
                                         DiskMakeEventInfo, DiskMakeGpsInfo, DiskMakeGSensorInfo};
  const unsigned pick = first & 7u;
  return pick < 6 ? kConversions[pick] : nullptr;
}

inline size_t SlackFor(uint8_t first) { return static_cast<size_t>(first >> 3) * 8u; }

// The packet the conversion works on: the payload (data after the first byte), then the
// room; exactly sized, so any access past the room is caught.
inline std::vector<uint8_t> PacketFor(const uint8_t* data, size_t size) {
  std::vector<uint8_t> packet(size - 1 + SlackFor(data[0]));
  if (size > 1) std::memcpy(packet.data(), data + 1, size - 1);
  return packet;
}

}  // namespace sidedatafuzz
