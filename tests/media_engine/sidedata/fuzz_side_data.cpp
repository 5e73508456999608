// Fuzzes the side-data conversions and the record lookups. The first byte picks the
// conversion and how much room the packet has beyond its payload; the rest is the payload
// (side_data_fuzz_input.h).
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/BFrameRecord.h"
#include "tests/media_engine/sidedata/side_data_fuzz_input.h"

namespace {

void Inspect(const uint8_t* rec, size_t len) {
  GpsInfo_t gps;
  if (BFrameGetValidGps(rec, len, &gps)) {
    volatile double sink = GpsLatitude(gps) + GpsLongitude(gps);
    (void)sink;
  }
  for (int bit = 0; bit < kBFrameBlockCount; ++bit) {
    size_t at = 0;
    if (!BFramePackedBlock(rec, len, bit, &at)) continue;
    // Each decoder reads exactly its block, which the lookup proved to lie within len.
    if (bit == 0 || bit == 1) {
      uint8_t block[12] = {0};
      std::memcpy(block, rec + at, kBFrameBlockSize[bit]);
      GSensorInfoFromBytes(block);
    } else if (bit == 2) {
      SpeedInfoFromBytes(rec + at);
    } else if (bit == 3) {
      GpsInfoFromBytes(rec + at);
    } else {
      IoEventInfoFromBytes(rec + at);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const size_t len = size - 1;
  // Exactly sized heap blocks, so any read or write past the room is caught.
  const std::vector<uint8_t> record(data + 1, data + size);
  Inspect(record.data(), record.size());
  const sidedatafuzz::Conversion conversion = sidedatafuzz::ConversionFor(data[0]);
  if (!conversion.make) return 0;
  std::vector<uint8_t> packet = sidedatafuzz::PacketFor(data, size);
  int32_t length = static_cast<int32_t>(len);
  uint8_t* p = packet.empty() ? nullptr : packet.data();
  if (conversion.Run(p, static_cast<int32_t>(packet.size()), &length)) {
    if (length < 0 || static_cast<size_t>(length) > packet.size()) __builtin_trap();
    Inspect(p, static_cast<size_t>(length));
  }
  return 0;
}
