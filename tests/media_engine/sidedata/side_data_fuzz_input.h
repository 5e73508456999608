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

// One conversion and the source whose bytes it reads; `make` null: none.
struct Conversion {
  bool (*make)(SideDataSource, uint8_t*, int32_t, int32_t*);
  SideDataSource source;
  bool Run(uint8_t* data, int32_t capacity, int32_t* length) const { return make(source, data, capacity, length); }
  bool operator==(const Conversion& o) const { return make == o.make && source == o.source; }
};

constexpr Conversion kBsdEvent{MakeEventInfo, SideDataSource::kBsdFile};
constexpr Conversion kBsdGps{MakeGpsInfo, SideDataSource::kBsdFile};
constexpr Conversion kBsdGSensor{MakeGSensorInfo, SideDataSource::kBsdFile};
constexpr Conversion kDiskEvent{MakeEventInfo, SideDataSource::kRecorderDisk};
constexpr Conversion kDiskGps{MakeGpsInfo, SideDataSource::kRecorderDisk};
constexpr Conversion kDiskGSensor{MakeGSensorInfo, SideDataSource::kRecorderDisk};

// By the low three bits of the first byte.
inline Conversion ConversionFor(uint8_t first) {
  static const Conversion kConversions[] = {kBsdEvent, kBsdGps, kBsdGSensor, kDiskEvent, kDiskGps, kDiskGSensor};
  const unsigned pick = first & 7u;
  return pick < 6 ? kConversions[pick] : Conversion{nullptr, SideDataSource::kBsdFile};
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
