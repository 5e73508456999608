// Fuzz target: sound frames of any content and length through both decoders and the
// refill, with output capacities small and large.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/audio/SoundRefill.h"

namespace {

struct Frames {
  const uint8_t* data;
  size_t size;
  size_t at;
};

// Frames are a length byte followed by that many bytes (a length of 255 asks for a frame
// larger than the refill's scratch block).
int32_t Fetch(void* user, uint8_t* buffer, int32_t capacity) {
  auto* f = static_cast<Frames*>(user);
  if (f->at >= f->size) return 0;
  const size_t want = f->data[f->at++];
  if (want == 255) return -1;
  const size_t n = want < f->size - f->at ? want : f->size - f->at;
  if (static_cast<int64_t>(n) > capacity) return -1;
  std::memcpy(buffer, f->data + f->at, n);
  f->at += n;
  return static_cast<int32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int32_t audio_type = static_cast<int8_t>(data[0]);
  const int bits = 2 + (data[1] & 3);
  std::unique_ptr<CADEC> dec(CreateAudioDecoder(audio_type));
  if (auto* g726 = dynamic_cast<CADECG726*>(dec.get())) g726->SetBitsPerCode(bits);
  dec->Reset(audio_type);

  // Whole input as one frame into an exact-size output of a few capacities.
  for (int32_t capacity : {0, 1, 7, CADEC::kOutputBytes}) {
    std::vector<int16_t> out(static_cast<size_t>(capacity) / 2 + 1);
    int32_t samples = 0;
    dec->Decode(data + 2, static_cast<int32_t>(size - 2), out.data(), capacity, &samples);
    if (samples < 0 || samples > capacity / 2) __builtin_trap();
  }

  // The rest as queued frames through the refill into an odd-sized buffer.
  auto state = std::make_unique<SoundRefillState>();
  Frames frames{data + 2, size - 2, 0};
  std::vector<uint8_t> buffer(333 + (data[1] >> 2));
  for (int round = 0; round < 8; ++round)
    SoundRefill(state.get(), buffer.data(), static_cast<int32_t>(buffer.size()), (data[1] & 0x80) && round == 3,
                &Fetch, &frames, dec.get());
  return 0;
}
