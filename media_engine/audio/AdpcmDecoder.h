// An ADPCM sound decoder of the same family as the G.726 and G.711 ones, which no player
// or conversion creates: IMA ADPCM in the block layout of WAV files' IMA ADPCM (mono).
//
// A block is a four-byte header (the first sample, 16-bit little-endian; the step index,
// 0..88; a zero byte) followed by 4-bit codes, two per byte, the low nibble first; the
// header's sample is the block's first output sample. A frame may carry the voice engine's
// four-byte header in front: an input block of 88 bytes is that header and an 84-byte ADPCM
// block, 161 samples.
//
// The class leaves Reset to a subclass; ResetDefault is the reset it offers.
#pragma once
#include <cstdint>

#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/audio/ImaAdpcm.h"

class CADECAdpcm : public CADEC {
 public:
  static constexpr int32_t kAdpcmInputBlockBytes = 88;
  // The voice-engine mode of ResetDefault.
  static constexpr int32_t kModeAdpcm = 3;

  CADECAdpcm() = default;
  int32_t QueryFlag() override { return 0; }
  // 1 decoded; 0 when the frame holds no whole block header or the header is not valid
  // (step index above 88, or the byte after it not 0); *samples is then 0.
  int32_t Decode(const uint8_t* input, int32_t length, int16_t* output, int32_t capacity,
                 int32_t* samples) override;
  int32_t InputBlockBytes() override { return kAdpcmInputBlockBytes; }
  int32_t OutputBytes() override { return kOutputBytes; }
  // Resets the decoder state in mode 3. 1.
  virtual int32_t ResetDefault();

 private:
  ImaAdpcmState state_;
};
