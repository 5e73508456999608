#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/audio/DirectSound.h"
#include "platform/debug_output.h"
#include "tests/media_engine/audio/disk_sound.h"
#include "tests/support/wait_for.h"

namespace {

// The audio queue: A-law frames, taken from the device's thread.
struct FrameQueue {
  std::mutex lock;
  std::deque<std::vector<uint8_t>> frames;
  static int32_t Fetch(void* user, uint8_t* buffer, int32_t capacity) {
    auto* q = static_cast<FrameQueue*>(user);
    std::lock_guard<std::mutex> hold(q->lock);
    if (q->frames.empty()) return 0;
    const std::vector<uint8_t> f = std::move(q->frames.front());
    q->frames.pop_front();
    if (static_cast<int32_t>(f.size()) > capacity) return -1;
    std::memcpy(buffer, f.data(), f.size());
    return static_cast<int32_t>(f.size());
  }
};

// The refill's traces of missing bytes, from the device's thread.
class FillTraces {
 public:
  FillTraces() { plat::SetDebugSink(&FillTraces::Sink, this); }
  ~FillTraces() { plat::SetDebugSink(nullptr, nullptr); }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  static void Sink(const char* text, void* user) {
    auto* self = static_cast<FillTraces*>(user);
    if (std::strncmp(text, "DecodeAudioBuf", 14) != 0) return;
    std::lock_guard<std::mutex> hold(self->lock_);
    self->lines_.push_back(text);
  }
  std::mutex lock_;
  std::vector<std::string> lines_;
};

std::vector<int16_t> ReadSamples(const std::string& path) {
  const std::vector<uint8_t> bytes = qortest::ReadFileBytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

TEST(DirectSound, RefusesWithoutADecoder) {
  CDirectSound sound;
  EXPECT_EQ(sound.Open(), 0);
  EXPECT_FALSE(sound.IsOpen());
  sound.Close();  // harmless
}

// The ring of four blocks starts silent; each block played is refilled by the device's
// thread from the queue, so the queued sound follows one ring of silence, sample for sample;
// when the queue runs dry the rest of a block is silence and the shortfall is traced.
TEST(DirectSound, PlaysTheQueueAfterOneRingThenSilence) {
  qortest::ScratchDir dir("direct_sound");
  soundtest::DiskSoundDriver driver(dir, {});
  FillTraces traces;
  CADECG711 decoder;
  decoder.Reset(kAudioG711ALaw);
  FrameQueue queue;
  std::vector<int16_t> expected;
  // 18 frames of 200 codes: 7,200 bytes of sound, four blocks and a half. A-law has no code
  // for 0, so silence and sound are told apart.
  for (int f = 0; f < 18; ++f) {
    std::vector<uint8_t> frame(200);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(f * 13 + i);
    std::vector<int16_t> pcm(200);
    int32_t n = 0;
    decoder.Decode(frame.data(), 200, pcm.data(), 400, &n);
    ASSERT_EQ(n, 200);
    expected.insert(expected.end(), pcm.begin(), pcm.end());
    queue.frames.push_back(frame);
  }

  CDirectSound sound;
  sound.Link(&FrameQueue::Fetch, &queue, &decoder);
  ASSERT_EQ(sound.Open(), 1) << "SDL's disk driver cannot play";
  EXPECT_EQ(sound.Open(), 0);  // open already
  const int32_t block = sound.block_bytes();
  ASSERT_EQ(block, 1600);
  const size_t ring_samples = CDirectSound::kBlocks * block / 2;
  // The sound layer may put a device buffer or two of silence of its own in front while the
  // device starts, so the sound is looked for after the ring's silence rather than at a
  // fixed place. Wanted: the sound and a block of silence behind it.
  size_t start = 0;
  auto played_enough = [&] {
    const std::vector<int16_t> played = ReadSamples(driver.output());
    start = std::find_if(played.begin(), played.end(), [](int16_t s) { return s != 0; }) - played.begin();
    return start < played.size() && played.size() >= start + expected.size() + block / 2;
  };
  EXPECT_TRUE(qortest::WaitFor(played_enough, qortest::Seconds(20)));
  EXPECT_TRUE(qortest::WaitFor([&] { return traces.lines().size() >= 2; }, qortest::Seconds(10)));
  sound.Close();
  EXPECT_FALSE(sound.IsOpen());
  EXPECT_GE(sound.refills(), static_cast<int64_t>(expected.size() * 2 / block));

  const std::vector<int16_t> played = ReadSamples(driver.output());
  ASSERT_GE(played.size(), start + expected.size() + block / 2);
  EXPECT_GE(start, ring_samples);
  EXPECT_EQ(std::vector<int16_t>(played.begin() + start, played.begin() + start + expected.size()), expected);
  const auto after = played.begin() + start + expected.size();
  EXPECT_TRUE(std::all_of(after, after + block / 2, [](int16_t s) { return s == 0; }));
  const std::vector<std::string> lines = traces.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "DecodeAudioBuf FillMemory (800)");  // the half block
  EXPECT_EQ(lines[1], "DecodeAudioBuf FillMemory (1600)");

  queue.frames.push_back(std::vector<uint8_t>(200, 0x55));
  ASSERT_EQ(sound.Open(), 1);  // opens again
}

}  // namespace
