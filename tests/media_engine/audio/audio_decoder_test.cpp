extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "media_engine/audio/AdpcmDecoder.h"
#include "media_engine/audio/AudioDecoder.h"
#include "tests/support/test_support.h"

namespace {

// FFmpeg's decode of raw bytes as one packet after another (blocks of `block` bytes).
std::vector<int16_t> FFmpegDecode(AVCodecID id, const std::vector<uint8_t>& bytes, int bits_per_code, size_t block) {
  std::vector<int16_t> out;
  const AVCodec* codec = avcodec_find_decoder(id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->sample_rate = 8000;
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->bits_per_coded_sample = bits_per_code;
  EXPECT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (size_t at = 0; at < bytes.size(); at += block) {
    const size_t n = std::min(block, bytes.size() - at);
    std::vector<uint8_t> data(bytes.begin() + at, bytes.begin() + at + n);
    pkt->data = data.data();
    pkt->size = static_cast<int>(n);
    EXPECT_EQ(avcodec_send_packet(ctx, pkt), 0);
    while (avcodec_receive_frame(ctx, frame) == 0) {
      const int16_t* s = reinterpret_cast<const int16_t*>(frame->data[0]);
      out.insert(out.end(), s, s + frame->nb_samples);
      av_frame_unref(frame);
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return out;
}

// Our decode of the same bytes, in voice-engine blocks of 100 payload bytes, with or without
// the block header.
std::vector<int16_t> OurDecode(int32_t audio_type, const std::vector<uint8_t>& bytes, bool with_header) {
  std::unique_ptr<CADEC> dec(CreateAudioDecoder(audio_type));
  EXPECT_EQ(dec->Reset(audio_type), 1);
  std::vector<int16_t> out;
  for (size_t at = 0; at < bytes.size(); at += 100) {
    const size_t n = std::min<size_t>(100, bytes.size() - at);
    std::vector<uint8_t> block;
    if (with_header) block = {0x00, 0x01, static_cast<uint8_t>(n / 2), 0x00};
    block.insert(block.end(), bytes.begin() + at, bytes.begin() + at + n);
    EXPECT_LE(block.size(), static_cast<size_t>(dec->InputBlockBytes()));
    std::vector<int16_t> pcm(dec->OutputBytes() / 2);
    int32_t samples = -1;
    EXPECT_EQ(dec->Decode(block.data(), static_cast<int32_t>(block.size()), pcm.data(), dec->OutputBytes(), &samples),
              1);
    out.insert(out.end(), pcm.begin(), pcm.begin() + samples);
  }
  return out;
}

double SnrDb(const std::vector<int16_t>& reference, const std::vector<int16_t>& test) {
  double signal = 0, noise = 0;
  const size_t n = std::min(reference.size(), test.size());
  for (size_t i = 0; i < n; ++i) {
    signal += double(reference[i]) * reference[i];
    noise += double(reference[i] - test[i]) * (reference[i] - test[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

// The 8 kHz test tone as 16-bit samples; empty when the fixture is missing.
std::vector<int16_t> ToneSamples() {
  const std::vector<uint8_t> bytes = qortest::ReadFixture("tone.pcm_s16le");
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

TEST(AudioDecoder, G711EqualsFFmpeg) {
  std::vector<uint8_t> all_codes(256);
  for (int i = 0; i < 256; ++i) all_codes[i] = static_cast<uint8_t>(i);
  for (bool alaw : {true, false}) {
    const AVCodecID id = alaw ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW;
    const int32_t type = alaw ? kAudioG711ALaw : kAudioG711MuLaw;
    EXPECT_EQ(OurDecode(type, all_codes, false), FFmpegDecode(id, all_codes, 8, 256));
    const std::vector<uint8_t> tone = qortest::ReadFixture(alaw ? "tone.alaw" : "tone.mulaw");
    ASSERT_FALSE(tone.empty());
    const std::vector<int16_t> expected = FFmpegDecode(id, tone, 8, 4096);
    EXPECT_EQ(OurDecode(type, tone, true), expected);
    EXPECT_EQ(OurDecode(type, tone, false), expected);
  }
}

// Raw G.726 bytes (no block header) decoded in frames of `frame` bytes, at `bits` bits per
// code word, in the bit order of `type`.
std::vector<int16_t> DecodeG726Frames(int32_t type, int bits, const std::vector<uint8_t>& bytes, size_t frame) {
  CADECG726 dec;
  dec.SetBitsPerCode(bits);
  dec.Reset(type);
  std::vector<int16_t> out;
  for (size_t at = 0; at < bytes.size(); at += frame) {
    const size_t n = std::min(frame, bytes.size() - at);
    std::vector<int16_t> pcm(800);
    int32_t samples = 0;
    EXPECT_EQ(dec.Decode(bytes.data() + at, static_cast<int32_t>(n), pcm.data(), 1600, &samples), 1);
    out.insert(out.end(), pcm.begin(), pcm.begin() + samples);
  }
  return out;
}

// The code words of packed G.726 bytes, read from the most or the least significant bit.
std::vector<int> UnpackCodes(const std::vector<uint8_t>& bytes, int bits, bool msb_first) {
  std::vector<int> codes;
  uint32_t acc = 0;
  int held = 0;
  for (uint8_t b : bytes) {
    acc = msb_first ? (acc << 8) | b : acc | (static_cast<uint32_t>(b) << held);
    held += 8;
    while (held >= bits) {
      if (msb_first) {
        codes.push_back(static_cast<int>((acc >> (held - bits)) & ((1u << bits) - 1)));
        acc &= (1u << (held - bits)) - 1;
      } else {
        codes.push_back(static_cast<int>(acc & ((1u << bits) - 1)));
        acc >>= bits;
      }
      held -= bits;
    }
  }
  return codes;
}

std::vector<uint8_t> PackCodesLsbFirst(const std::vector<int>& codes, int bits) {
  std::vector<uint8_t> packed;
  uint32_t acc = 0;
  int held = 0;
  for (int code : codes) {
    acc |= static_cast<uint32_t>(code) << held;
    held += bits;
    while (held >= 8) {
      packed.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      held -= 8;
    }
  }
  return packed;
}

// The classic reference decoder for 24, 32 and 40 kbit/s (as shipped in sox, reading .au
// files, code words packed from the least significant bit).
std::vector<int16_t> ReferenceDecode(const qortest::ScratchDir& dir, const std::vector<int>& codes, int bits) {
  const uint32_t au_encoding = bits == 3 ? 25 : bits == 4 ? 23 : 26;
  const std::vector<uint8_t> packed = PackCodesLsbFirst(codes, bits);
  std::vector<uint8_t> au = {'.', 's', 'n', 'd'};
  for (uint32_t v : {24u, static_cast<uint32_t>(packed.size()), au_encoding, 8000u, 1u})
    for (int shift = 24; shift >= 0; shift -= 8) au.push_back(static_cast<uint8_t>(v >> shift));
  au.insert(au.end(), packed.begin(), packed.end());
  const std::string in = dir.File("codes.au"), out = dir.File("codes.raw");
  if (!qortest::WriteFileBytes(in, au)) return {};
  if (std::system(("sox -D '" + in + "' -t s16 -e signed -b 16 -L '" + out + "' 2>/dev/null").c_str()) != 0) return {};
  const std::vector<uint8_t> bytes = qortest::ReadFileBytes(out);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

size_t CountDifferences(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n + std::max(a.size(), b.size()) - std::min(a.size(), b.size());
}

// Code words of `bits` bits, mostly small ones, so the decoded signal stays well inside 16
// bits (where the reference decoder, which does not wrap its sums, and the standard agree).
std::vector<int> SmallCodes(int bits, size_t count, uint32_t seed) {
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  const int half = 1 << (bits - 1);
  std::vector<int> codes;
  for (size_t i = 0; i < count; ++i) {
    int magnitude = (next() % 10 < 9) ? static_cast<int>(next() % 4) : static_cast<int>(next() % half);
    if (magnitude >= half) magnitude = half - 1;
    codes.push_back((next() & 1) ? magnitude : (1 << bits) - 1 - magnitude);
  }
  return codes;
}

std::vector<uint8_t> PackCodes(const std::vector<int>& codes, int bits, bool msb_first) {
  if (!msb_first) return PackCodesLsbFirst(codes, bits);
  std::vector<uint8_t> packed;
  uint32_t acc = 0;
  int held = 0;
  for (int code : codes) {
    acc = (acc << bits) | static_cast<uint32_t>(code);
    held += bits;
    while (held >= 8) {
      packed.push_back(static_cast<uint8_t>(acc >> (held - 8)));
      held -= 8;
      acc &= (1u << held) - 1;
    }
  }
  return packed;
}

// Recorders keep G.726 at 40 kbit/s in voice-engine blocks of 104 bytes: the four-byte
// header and 100 bytes holding 160 five-bit code words, 20 ms of sound. Both G.726 codes
// decode such blocks sample for sample as the standard's reference decoder decodes the same
// code words, each in its own bit order: standard G.726 packs code words from the least
// significant bit (FFmpeg's g726le), the recorder's from the most significant bit (FFmpeg's
// g726). FFmpeg's own decoder gives as many samples but not the same ones: at 40 kbit/s it
// adapts its predictor with the leak factor of the lower rates.
TEST(AudioDecoder, G726FortyKbitBlocksDecodeLikeTheReferenceInBothBitOrders) {
  ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0) << "sox not installed";
  qortest::ScratchDir dir("g726_40k");
  const std::vector<int> codes = SmallCodes(5, 16000, 4711);  // two seconds
  const std::vector<int16_t> reference = ReferenceDecode(dir, codes, 5);
  ASSERT_EQ(reference.size(), codes.size());
  struct Case {
    AVCodecID id;
    int32_t type;
    bool msb_first;
  };
  for (const Case& c : {Case{AV_CODEC_ID_ADPCM_G726, kAudioG726Recorder, true},
                        Case{AV_CODEC_ID_ADPCM_G726LE, kAudioG726Standard, false}}) {
    const std::vector<uint8_t> bytes = PackCodes(codes, 5, c.msb_first);
    ASSERT_EQ(UnpackCodes(bytes, 5, c.msb_first), codes);
    const std::vector<int16_t> ours = OurDecode(c.type, bytes, true);
    // 160 samples (20 ms) per block of 100 code bytes.
    ASSERT_EQ(ours.size(), bytes.size() * 8 / 5) << c.type;
    EXPECT_EQ(CountDifferences(ours, reference), 0u) << c.type;
    EXPECT_EQ(FFmpegDecode(c.id, bytes, 5, 100).size(), ours.size()) << c.type;
    // Read in the other bit order the same bytes give other sound.
    const int32_t other = c.type == kAudioG726Standard ? kAudioG726Recorder : kAudioG726Standard;
    EXPECT_GT(CountDifferences(OurDecode(other, bytes, true), reference), ours.size() / 2) << c.type;
  }
}

// At 16 kbit/s (two-bit code words, offered for other recorders) FFmpeg's G.726 is a loose
// rendition of the standard (its encoder, which made the fixture, shares those shortcuts),
// so the decodes are close rather than equal: the same signal, well above 16 kbit/s ADPCM's
// own noise, and the tone comes back.
TEST(AudioDecoder, G726SixteenKbitIsCloseToFFmpegInBothBitOrders) {
  const std::vector<int16_t> original = ToneSamples();
  ASSERT_FALSE(original.empty());
  struct Case {
    const char* file;
    AVCodecID id;
    int32_t type;
  };
  auto decode = [](int32_t type, const std::vector<uint8_t>& bytes) { return DecodeG726Frames(type, 2, bytes, 100); };
  for (const Case& c : {Case{"tone.g726", AV_CODEC_ID_ADPCM_G726, kAudioG726Recorder},
                        Case{"tone.g726le", AV_CODEC_ID_ADPCM_G726LE, kAudioG726Standard}}) {
    const std::vector<uint8_t> bytes = qortest::ReadFixture(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    const std::vector<int16_t> expected = FFmpegDecode(c.id, bytes, 2, 4096);
    const std::vector<int16_t> ours = decode(c.type, bytes);
    ASSERT_EQ(ours.size(), bytes.size() * 4);
    ASSERT_EQ(ours.size(), expected.size());
    EXPECT_GT(SnrDb(expected, ours), 24.0) << c.file;
    EXPECT_GT(SnrDb(original, ours), 20.0) << c.file;
    // The bit order matters: read the other way the tone is lost.
    const int32_t other = c.type == kAudioG726Standard ? kAudioG726Recorder : kAudioG726Standard;
    const std::vector<int16_t> garbled = decode(other, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
    EXPECT_LT(SnrDb(std::vector<int16_t>(original.begin(), original.begin() + static_cast<long>(garbled.size())),
                    garbled),
              3.0)
        << c.file;
  }
}

TEST(AudioDecoder, AudioTypeChoosesDecoderAndMode) {
  struct Case {
    int32_t type;
    bool g711;
    int32_t mode;
  };
  for (const Case& c : {Case{-3, false, 7}, Case{0, false, 7}, Case{1, false, 0x27}, Case{2, false, 7},
                        Case{3, true, 1}, Case{4, true, 2}, Case{5, true, 2}, Case{99, true, 2}}) {
    std::unique_ptr<CADEC> dec(CreateAudioDecoder(c.type));
    EXPECT_EQ(dynamic_cast<CADECG711*>(dec.get()) != nullptr, c.g711) << c.type;
    EXPECT_EQ(dec->Reset(c.type), 1);
    EXPECT_EQ(dec->mode(), c.mode) << c.type;
    EXPECT_EQ(dec->QueryFlag(), 0);
    EXPECT_EQ(dec->InputBlockBytes(), 104);
    EXPECT_EQ(dec->OutputBytes(), 1600);
    EXPECT_EQ(dec->format().samples_per_sec, 8000u);
    EXPECT_EQ(dec->format().bits_per_sample, 16);
    EXPECT_EQ(dec->format().channels, 1);
  }
}

// The block header is taken only when it is consistent; output never exceeds the capacity
// given; empty input fails with 0 samples.
TEST(AudioDecoder, FramingAndLimits) {
  CADECG711 dec;
  dec.Reset(kAudioG711MuLaw);
  int16_t out[8];
  int32_t samples = -1;
  // Header claims 2 words = 4 bytes: only those are decoded.
  const uint8_t with_header[] = {0x00, 0x01, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(dec.Decode(with_header, sizeof(with_header), out, sizeof(out), &samples), 1);
  EXPECT_EQ(samples, 4);
  // Header claims more than the frame holds: the whole frame is payload.
  const uint8_t bad_header[] = {0x00, 0x01, 0x40, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(dec.Decode(bad_header, sizeof(bad_header), out, sizeof(out), &samples), 1);
  EXPECT_EQ(samples, 6);
  // Capacity of 3 samples (7 bytes rounds down).
  std::vector<uint8_t> long_frame(50, 0x55);
  EXPECT_EQ(dec.Decode(long_frame.data(), 50, out, 7, &samples), 1);
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(dec.Decode(long_frame.data(), 0, out, sizeof(out), &samples), 0);
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(dec.Decode(nullptr, 10, out, sizeof(out), &samples), 0);

  CADECG726 g726;
  g726.Reset(kAudioG726Recorder);
  EXPECT_EQ(g726.Decode(long_frame.data(), 50, out, sizeof(out), &samples), 1);
  EXPECT_EQ(samples, 8);
}

// Our decoder against the reference on the same code words at 24, 32 and 40 kbit/s: equal at
// 32 and 40 kbit/s; at 24 kbit/s the reference differs now and then by one step of the
// 14-bit signal. Samples near full scale, where the reference wraps past 16 bits and ours
// clips, are left out.
TEST(AudioDecoder, G726HigherRatesMatchTheReferenceDecoder) {
  ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0) << "sox not installed";
  qortest::ScratchDir dir("g726ref");
  struct Rate {
    int bits;
    int max_difference;
  };
  for (const Rate& rate : {Rate{3, 4}, Rate{4, 0}, Rate{5, 0}}) {
    const std::vector<int> codes = SmallCodes(rate.bits, 8000, 12345);
    const std::vector<uint8_t> packed = PackCodesLsbFirst(codes, rate.bits);
    const std::vector<int16_t> reference = ReferenceDecode(dir, codes, rate.bits);

    // Frames of 90 bytes hold whole code words at every rate.
    const std::vector<int16_t> ours = DecodeG726Frames(kAudioG726Standard, rate.bits, packed, 90);
    const size_t count = std::min(ours.size(), reference.size());
    ASSERT_GT(count, 7000u);
    int worst = 0, compared = 0;
    for (size_t i = 0; i < count; ++i) {
      const int ref = reference[i];
      if (std::abs(ref) > 30000 || std::abs(ours[i]) > 30000) continue;
      worst = std::max(worst, std::abs(ref - ours[i]));
      ++compared;
    }
    EXPECT_GT(compared, 6000) << rate.bits;
    EXPECT_LE(worst, rate.max_difference) << rate.bits << " bits per code";
  }
}

// The blocks of an IMA ADPCM WAV file: its data chunk cut into `block_size` pieces.
std::vector<std::vector<uint8_t>> WavBlocks(const std::vector<uint8_t>& wav, size_t block_size) {
  std::vector<std::vector<uint8_t>> blocks;
  auto le32 = [&wav](size_t at) {
    return static_cast<size_t>(wav[at] | (wav[at + 1] << 8) | (wav[at + 2] << 16) | (uint32_t{wav[at + 3]} << 24));
  };
  for (size_t at = 12; at + 8 <= wav.size(); at += 8 + ((le32(at + 4) + 1) & ~size_t{1})) {
    if (std::memcmp(&wav[at], "data", 4) != 0) continue;
    const size_t end = std::min(wav.size(), at + 8 + le32(at + 4));
    for (size_t b = at + 8; b + block_size <= end; b += block_size)
      blocks.emplace_back(wav.begin() + static_cast<long>(b), wav.begin() + static_cast<long>(b + block_size));
    break;
  }
  return blocks;
}

// sox's decode of a sound file into 16-bit samples; empty when it fails.
std::vector<int16_t> SoxDecode(const std::string& path, const qortest::ScratchDir& dir) {
  const std::string out = dir.File("sox.raw");
  if (std::system(("sox '" + path + "' -t s16 -e signed -b 16 -L '" + out + "' 2>/dev/null").c_str()) != 0) return {};
  const std::vector<uint8_t> bytes = qortest::ReadFileBytes(out);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

// CADECAdpcm leaves Reset to a subclass; this one resets with the decoder's default.
class TestAdpcm : public CADECAdpcm {
 public:
  int32_t Reset(int32_t) override { return ResetDefault(); }
};
static_assert(std::is_abstract<CADECAdpcm>::value, "Reset stays for a subclass to give");

std::vector<int16_t> AdpcmDecode(const std::vector<uint8_t>& frame, int32_t capacity = CADEC::kOutputBytes,
                                 int32_t* result = nullptr) {
  TestAdpcm dec;
  dec.Reset(0);
  std::vector<int16_t> out(static_cast<size_t>(capacity) / 2 + 1, 0x5A5A);
  int32_t samples = -1;
  const int32_t r = dec.Decode(frame.data(), static_cast<int32_t>(frame.size()), out.data(), capacity, &samples);
  if (result) *result = r;
  EXPECT_EQ(out[out.size() - 1], 0x5A5A) << "written past the capacity";
  out.resize(static_cast<size_t>(samples));
  return out;
}

// The tone through FFmpeg's IMA ADPCM encoder (a WAV file of 256-byte blocks) decodes
// sample for sample as sox, which keeps to the reference arithmetic, decodes the same file:
// whole blocks, and the 88-byte input blocks of the voice engine's framing (its header, then
// the first 84 bytes of a block, a block of its own: the block's first 161 samples).
// FFmpeg's own decoder rounds the step differently, so it comes close without being equal.
TEST(AdpcmDecoder, DecodesLikeTheReferenceInBothBlockSizes) {
  ASSERT_EQ(std::system("command -v sox >/dev/null 2>&1"), 0) << "sox not installed";
  const std::string wav_path = qortest::FixtureDir() + "/tone_ima.wav";
  const std::vector<std::vector<uint8_t>> blocks = WavBlocks(qortest::ReadFileBytes(wav_path), 256);
  ASSERT_GT(blocks.size(), 20u) << wav_path;
  qortest::ScratchDir dir("adpcm");
  const std::vector<int16_t> reference = SoxDecode(wav_path, dir);
  ASSERT_EQ(reference.size(), blocks.size() * 505);

  std::vector<uint8_t> whole;
  std::vector<int16_t> ours_whole;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::vector<uint8_t>& block = blocks[i];
    whole.insert(whole.end(), block.begin(), block.end());
    const std::vector<int16_t> decoded = AdpcmDecode(block);
    ASSERT_EQ(decoded.size(), 505u);
    ours_whole.insert(ours_whole.end(), decoded.begin(), decoded.end());

    std::vector<uint8_t> framed = {0x00, 0x01, 42, 0x00};  // 42 words of payload
    framed.insert(framed.end(), block.begin(), block.begin() + 84);
    ASSERT_EQ(framed.size(), static_cast<size_t>(TestAdpcm().InputBlockBytes()));
    const auto first = reference.begin() + static_cast<long>(i * 505);
    EXPECT_EQ(AdpcmDecode(framed), std::vector<int16_t>(first, first + 161)) << "block " << i;
  }
  EXPECT_EQ(ours_whole, reference);
  const std::vector<int16_t> ffmpeg = FFmpegDecode(AV_CODEC_ID_ADPCM_IMA_WAV, whole, 4, 256);
  ASSERT_EQ(ffmpeg.size(), ours_whole.size());
  EXPECT_GT(SnrDb(ffmpeg, ours_whole), 40.0);
  EXPECT_GT(SnrDb(ToneSamples(), ours_whole), 20.0);  // and it is the tone
}

TEST(AdpcmDecoder, BlockSizesFlagAndDefaultReset) {
  TestAdpcm dec;
  EXPECT_EQ(dec.ResetDefault(), 1);
  EXPECT_EQ(dec.mode(), 3);
  EXPECT_EQ(dec.QueryFlag(), 0);
  EXPECT_EQ(dec.InputBlockBytes(), 88);
  EXPECT_EQ(dec.OutputBytes(), 1600);
  EXPECT_EQ(dec.format().samples_per_sec, 8000u);
  EXPECT_EQ(dec.format().bits_per_sample, 16);
}

// Headers that are not an ADPCM block's fail with no samples; output stops at the capacity.
TEST(AdpcmDecoder, BadBlocksAndSmallOutputs) {
  struct Case {
    const char* name;
    std::vector<uint8_t> frame;
    int32_t capacity;
    int32_t result;
    std::vector<int16_t> samples;
  };
  const Case cases[] = {
      {"header only: its sample", {0x34, 0x12, 0, 0}, 1600, 1, {0x1234}},
      {"codes low nibble first", {0x00, 0x00, 0, 0, 0x70}, 1600, 1, {0, 0, 11}},
      {"negative first sample, step index 88", {0x00, 0x80, 88, 0, 0x88}, 1600, 1, {-32768, -32768, -32768}},
      {"capacity of one sample", {0x34, 0x12, 0, 0, 0x77}, 3, 1, {0x1234}},
      {"too short for a header", {0x34, 0x12, 0}, 1600, 0, {}},
      {"voice header around a 2-byte block", {0x00, 0x01, 0x01, 0x00, 0x05, 0x00}, 1600, 0, {}},
      {"step index past the table", {0x00, 0x00, 89, 0, 0x11}, 1600, 0, {}},
      {"byte after the step index not 0", {0x00, 0x00, 5, 1, 0x11}, 1600, 0, {}},
      {"no room for a sample", {0x00, 0x00, 0, 0}, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t result = -1;
    EXPECT_EQ(AdpcmDecode(c.frame, c.capacity, &result), c.samples);
    EXPECT_EQ(result, c.result);
  }
  TestAdpcm dec;
  int16_t out[4];
  int32_t samples = -1;
  EXPECT_EQ(dec.Decode(nullptr, 8, out, sizeof(out), &samples), 0);
  EXPECT_EQ(samples, 0);
}

}  // namespace
