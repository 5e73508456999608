// Fuzz target: any bytes as ADPCM frames, whole and cut into the 88-byte input blocks, into
// outputs of several capacities.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media_engine/audio/AdpcmDecoder.h"

namespace {

class FuzzAdpcm : public CADECAdpcm {
 public:
  int32_t Reset(int32_t) override { return ResetDefault(); }
};

void DecodeInto(FuzzAdpcm* dec, const uint8_t* data, size_t size, int32_t capacity) {
  std::vector<int16_t> out(static_cast<size_t>(capacity) / 2 + 1);
  int32_t samples = 0;
  dec->Decode(data, static_cast<int32_t>(size), out.data(), capacity, &samples);
  if (samples < 0 || samples > capacity / 2) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  FuzzAdpcm dec;
  dec.Reset(0);
  for (int32_t capacity : {0, 1, 7, CADEC::kOutputBytes}) DecodeInto(&dec, data, size, capacity);
  const size_t block = static_cast<size_t>(dec.InputBlockBytes());
  for (size_t at = 0; at < size; at += block)
    DecodeInto(&dec, data + at, size - at < block ? size - at : block, CADEC::kOutputBytes);
  return 0;
}
