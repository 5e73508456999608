#include <gtest/gtest.h>

#include <atomic>

#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/audio/WaveSound.h"
#include "tests/support/wait_for.h"

namespace {

using qortest::WaitFor;

struct CountingQueue {
  std::atomic<int> gets{0};
  static int32_t Fetch(void* user, uint8_t* buffer, int32_t capacity) {
    auto* q = static_cast<CountingQueue*>(user);
    q->gets.fetch_add(1);
    if (capacity < 100) return -1;
    for (int i = 0; i < 100; ++i) buffer[i] = static_cast<uint8_t>(i);
    return 100;
  }
};

// On SDL's dummy driver: the device opens once, refills its buffers from the queue as they
// are played out, stops touching the queue while paused, and closes cleanly.
TEST(WaveSound, OpenRefillPauseClose) {
  CADECG711 decoder;
  decoder.Reset(kAudioG711ALaw);
  CountingQueue queue;
  CWaveSound sound;
  sound.Link(&CountingQueue::Fetch, &queue, &decoder);
  EXPECT_EQ(sound.Open(0), 0);  // mu-law output is not offered
  ASSERT_EQ(sound.Open(CWaveSound::kFormatPcm8kMono200ms), 1);
  EXPECT_EQ(sound.buffer_length(), 3200);
  EXPECT_EQ(sound.Open(CWaveSound::kFormatPcm8kMono200ms), 0);  // already open: untouched
  EXPECT_EQ(sound.state(), CWaveSound::kOpen);
  EXPECT_TRUE(WaitFor([&] { return sound.refills() >= 2; }));
  EXPECT_GT(queue.gets.load(), 0);

  sound.SetPaused(1);
  const int64_t refills = sound.refills();
  EXPECT_TRUE(WaitFor([&] { return sound.refills() >= refills + 2; }));
  const int gets = queue.gets.load();
  EXPECT_TRUE(WaitFor([&] { return sound.refills() >= refills + 3; }));
  EXPECT_EQ(queue.gets.load(), gets);
  sound.SetPaused(0);

  sound.SetVolume(50);
  EXPECT_EQ(sound.GetVolume(), 0x7FFFu);
  sound.Close();
  EXPECT_EQ(sound.state(), CWaveSound::kClosed);
  sound.Close();  // harmless
  ASSERT_EQ(sound.Open(CWaveSound::kFormatPcm8kMono200ms), 1);  // can be opened again
}

}  // namespace
