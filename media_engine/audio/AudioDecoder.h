// Sound decoders: G.726 and G.711 frames in the recorders' voice-engine framing, decoded
// into 16-bit mono PCM at 8,000 samples per second. A player makes one with
// CreateAudioDecoder for the recording's AudioType and resets it once.
#pragma once
#include <cstdint>

#include "media_engine/audio/G726.h"

// The recording's sound codec code, as passed when a recording is opened.
enum AudioType : int32_t {
  kAudioG726Standard = 1,  // G.726, code words packed from the least significant bit
  kAudioG726Recorder = 2,  // G.726 as the recorder packs it, most significant bit first
  kAudioG711ALaw = 3,
  kAudioG711MuLaw = 4,
};

// The output format, laid out as a wave format record.
struct AudioOutputFormat {
  uint16_t format_tag;  // 1: PCM
  uint16_t channels;
  uint32_t samples_per_sec;
  uint32_t avg_bytes_per_sec;
  uint16_t block_align;
  uint16_t bits_per_sample;
  uint16_t extra_size;
};

class CADEC {
 public:
  // Most input one call takes (header included) and most output it gives.
  static constexpr int32_t kInputBlockBytes = 104;
  static constexpr int32_t kOutputBytes = 1600;

  CADEC();
  virtual ~CADEC() = default;
  // 1 done, 0 failure.
  virtual int32_t Reset(int32_t audio_type) = 0;
  virtual int32_t QueryFlag() { return 1; }
  // Decodes one frame of `length` bytes (with or without the voice engine's four-byte
  // header) into at most `capacity` bytes of samples; *samples gets the count written.
  // 1 decoded, 0 failure (nothing usable in the frame).
  virtual int32_t Decode(const uint8_t* input, int32_t length, int16_t* output, int32_t capacity,
                         int32_t* samples) = 0;
  virtual int32_t InputBlockBytes() { return kInputBlockBytes; }
  virtual int32_t OutputBytes() { return kOutputBytes; }

  const AudioOutputFormat& format() const { return format_; }
  // The voice-engine mode the last reset chose.
  int32_t mode() const { return mode_; }

 protected:
  // The common start of Decode: clears *samples, checks the arguments and finds the
  // frame's payload; false when there is nothing to decode into.
  static bool FramePayload(const uint8_t* input, int32_t length, const int16_t* output, int32_t capacity,
                           int32_t* samples, const uint8_t** payload, int32_t* payload_length);

  AudioOutputFormat format_;
  int32_t mode_ = 0;
};

class CADECG726 : public CADEC {
 public:
  CADECG726();
  int32_t Reset(int32_t audio_type) override;
  int32_t QueryFlag() override { return 0; }
  int32_t Decode(const uint8_t* input, int32_t length, int16_t* output, int32_t capacity,
                 int32_t* samples) override;
  // Recorders store G.726 at 40 kbit/s: five-bit code words, 160 of them (20 ms) in the
  // 100 bytes after a block's header.
  static constexpr int kRecorderBitsPerCode = 5;
  // Bits per code word for other rates (2, 3 or 4 for 16, 24 or 32 kbit/s). Applies from the
  // next reset.
  void SetBitsPerCode(int bits) { bits_ = bits; }

 private:
  G726State state_;
  int bits_ = kRecorderBitsPerCode;
  bool msb_first_ = true;
};

class CADECG711 : public CADEC {
 public:
  CADECG711();
  int32_t Reset(int32_t audio_type) override;
  int32_t QueryFlag() override { return 0; }
  int32_t Decode(const uint8_t* input, int32_t length, int16_t* output, int32_t capacity,
                 int32_t* samples) override;

 private:
  bool alaw_ = false;
};

// The decoder an AudioType asks for: G.711 above 2, else G.726. Not yet reset.
CADEC* CreateAudioDecoder(int32_t audio_type);

// The payload of a voice-engine frame: the four-byte header (00 01, then the payload length
// in 16-bit words, little-endian) is skipped when present and consistent; otherwise the
// whole frame is payload.
void VoiceFramePayload(const uint8_t* frame, int32_t length, const uint8_t** payload, int32_t* payload_length);
