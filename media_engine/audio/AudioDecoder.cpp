/*
 * VoiceFramePayload strips an optional frame header, and FramePayload adds the argument checks
 * every Decode starts with. The G.726 decoder unpacks fixed-width codes in either bit order and
 * feeds them through G726DecodeCode. The G.711 decoder maps each byte to one sample.
 * CreateAudioDecoder picks the class by AudioType, and Reset then sets the mode and packing that
 * Decode uses.
 */
#include "media_engine/audio/AudioDecoder.h"

#include "media_engine/audio/G711.h"

namespace {

// Voice-engine modes the resets choose, kept for diagnostics and for callers that ask. In
// the voice engine's numbering 4 to 7 are the recorder's G.726 at 16, 24, 32 and 40 kbit/s
// and 0x24 to 0x27 standard G.726 at the same rates: both modes chosen here are 40 kbit/s.
constexpr int32_t kModeG726Standard = 0x27;
constexpr int32_t kModeG726Recorder = 7;
constexpr int32_t kModeALaw = 1;
constexpr int32_t kModeMuLaw = 2;

}  // namespace

void VoiceFramePayload(const uint8_t* frame, int32_t length, const uint8_t** payload, int32_t* payload_length) {
  *payload = frame;
  *payload_length = length > 0 ? length : 0;
  if (!frame || length < 4) return;
  // 00 01 and a 16-bit little-endian count of 16-bit words: the voice engine's frame
  // header; the count must fit the frame.
  const int32_t body = (frame[2] | (frame[3] << 8)) * 2;
  if (frame[0] == 0x00 && frame[1] == 0x01 && body > 0 && body <= length - 4) {
    *payload = frame + 4;
    *payload_length = body;
  }
}

// Mono 16-bit PCM at 8,000 Hz, which is 16,000 bytes per second with a block align of 2.
CADEC::CADEC() : format_{1, 1, 8000, 16000, 2, 16, 0} {}

bool CADEC::FramePayload(const uint8_t* input, int32_t length, const int16_t* output, int32_t capacity,
                         int32_t* samples, const uint8_t** payload, int32_t* payload_length) {
  if (samples) *samples = 0;
  if (!input || !output || !samples || length <= 0 || capacity < 2) return false;
  VoiceFramePayload(input, length, payload, payload_length);
  return true;
}

CADECG726::CADECG726() { G726Reset(&state_, bits_); }

int32_t CADECG726::Reset(int32_t audio_type) {
  // Any type other than kAudioG726Standard, the G.711 codes included, chooses recorder mode with
  // most-significant-bit-first packing.
  mode_ = audio_type == kAudioG726Standard ? kModeG726Standard : kModeG726Recorder;
  msb_first_ = audio_type != kAudioG726Standard;
  // The bits_ set by SetBitsPerCode take effect here.
  G726Reset(&state_, bits_);
  return 1;
}

int32_t CADECG726::Decode(const uint8_t* input, int32_t length, int16_t* output, int32_t capacity,
                          int32_t* samples) {
  const uint8_t* payload = nullptr;
  int32_t bytes = 0;
  if (!FramePayload(input, length, output, capacity, samples, &payload, &bytes)) return 0;
  const int bits = state_.bits;
  // Example: 100 bytes × 8 / 5 gives 160 codes. Trailing bits too few for a whole code are
  // dropped.
  const int64_t codes = static_cast<int64_t>(bytes) * 8 / bits;
  const int64_t room = capacity / 2;
  const int64_t count = codes < room ? codes : room;
  const unsigned mask = (1u << bits) - 1;
  uint32_t acc = 0;
  int held = 0;
  int32_t pos = 0;
  for (int64_t n = 0; n < count; ++n) {
    // At most 8 bits per code means one byte always tops acc up to a full code. Because count
    // never exceeds codes, pos stays inside the payload.
    if (held < bits) {
      acc = msb_first_ ? (acc << 8) | payload[pos] : acc | (static_cast<uint32_t>(payload[pos]) << held);
      ++pos;
      held += 8;
    }
    int code;
    if (msb_first_) {
      code = static_cast<int>((acc >> (held - bits)) & mask);
    } else {
      code = static_cast<int>(acc & mask);
      acc >>= bits;
    }
    held -= bits;
    // Keeps only the bits not yet consumed. When held is 0 the mask is 0 and acc clears.
    if (msb_first_) acc &= (1u << held) - 1;
    output[n] = G726DecodeCode(&state_, code);
  }
  *samples = static_cast<int32_t>(count);
  return count > 0 ? 1 : 0;
}

CADECG711::CADECG711() = default;

int32_t CADECG711::Reset(int32_t audio_type) {
  alaw_ = audio_type == kAudioG711ALaw;
  mode_ = alaw_ ? kModeALaw : kModeMuLaw;
  return 1;
}

int32_t CADECG711::Decode(const uint8_t* input, int32_t length, int16_t* output, int32_t capacity,
                          int32_t* samples) {
  const uint8_t* payload = nullptr;
  int32_t bytes = 0;
  if (!FramePayload(input, length, output, capacity, samples, &payload, &bytes)) return 0;
  // One byte per sample, clamped to capacity / 2 samples, so 1,600 bytes of room gives 800
  // samples.
  const int32_t count = bytes < capacity / 2 ? bytes : capacity / 2;
  for (int32_t i = 0; i < count; ++i) output[i] = alaw_ ? ALawToLinear(payload[i]) : MuLawToLinear(payload[i]);
  *samples = count;
  return count > 0 ? 1 : 0;
}

CADEC* CreateAudioDecoder(int32_t audio_type) {
  // Types 1, 2 and anything below 1 get G.726. The object comes from new and belongs to the
  // caller.
  if (audio_type > kAudioG726Recorder) return new CADECG711();
  return new CADECG726();
}
