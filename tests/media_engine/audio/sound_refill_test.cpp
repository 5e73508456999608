#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/audio/SoundRefill.h"

namespace {

// A stand-in for the player's audio queue.
struct FakeQueue {
  std::deque<std::vector<uint8_t>> frames;
  int gets = 0;
  static int32_t Fetch(void* user, uint8_t* buffer, int32_t capacity) {
    auto* q = static_cast<FakeQueue*>(user);
    ++q->gets;
    if (q->frames.empty()) return 0;
    std::vector<uint8_t> f = std::move(q->frames.front());
    q->frames.pop_front();
    if (static_cast<int32_t>(f.size()) > capacity) return -1;  // dropped
    std::memcpy(buffer, f.data(), f.size());
    return static_cast<int32_t>(f.size());
  }
};

// mu-law frames of `n` codes each, counting up so every decoded sample can be traced.
std::vector<uint8_t> Frame(int n, int first_code) {
  std::vector<uint8_t> f;
  for (int i = 0; i < n; ++i) f.push_back(static_cast<uint8_t>(first_code + i));
  return f;
}

std::vector<int16_t> Decoded(const std::vector<uint8_t>& frame) {
  CADECG711 dec;
  dec.Reset(kAudioG711MuLaw);
  std::vector<int16_t> out(frame.size());
  int32_t n = 0;
  dec.Decode(frame.data(), static_cast<int32_t>(frame.size()), out.data(), static_cast<int32_t>(out.size() * 2), &n);
  out.resize(static_cast<size_t>(n));
  return out;
}

class SoundRefillTest : public ::testing::Test {
 protected:
  SoundRefillTest() : state_(new SoundRefillState()) { decoder_.Reset(kAudioG711MuLaw); }
  int32_t Refill(std::vector<uint8_t>* buffer, bool paused = false) {
    return SoundRefill(state_.get(), buffer->data(), static_cast<int32_t>(buffer->size()), paused, &FakeQueue::Fetch,
                       &queue_, &decoder_);
  }
  std::unique_ptr<SoundRefillState> state_;
  CADECG711 decoder_;
  FakeQueue queue_;
};

// Frames that do not divide the buffer: the overrun of the last frame is carried into the
// next refill, so the sound continues without a gap or a repeat and nothing is written past
// the buffer.
TEST_F(SoundRefillTest, FullBlocksCarryTheExcess) {
  std::vector<int16_t> expected;
  for (int i = 0; i < 12; ++i) {
    queue_.frames.push_back(Frame(100, i * 7));
    const std::vector<int16_t> d = Decoded(queue_.frames.back());
    expected.insert(expected.end(), d.begin(), d.end());
  }
  std::vector<int16_t> played;
  for (int round = 0; round < 3; ++round) {
    // Exactly 334 bytes, so the sanitizer build sees any write past the buffer.
    std::vector<uint8_t> audio(334, 0x5A);
    EXPECT_EQ(Refill(&audio), 334);
    for (size_t i = 0; i < 334; i += 2) played.push_back(static_cast<int16_t>(audio[i] | (audio[i + 1] << 8)));
  }
  EXPECT_EQ(state_->short_fills, 0);
  ASSERT_LE(played.size(), expected.size());
  EXPECT_TRUE(std::equal(played.begin(), played.end(), expected.begin()));
}

// With too little audio: the first four short refills in a row keep the rest of the buffer
// as it was; from the fifth on the rest is silence. A full refill resets the count.
TEST_F(SoundRefillTest, ShortFillsTurnSilentFromTheFifth) {
  for (int round = 1; round <= 6; ++round) {
    std::vector<uint8_t> buffer(400, 0x77);
    queue_.frames.push_back(Frame(50, 0x10));  // 100 bytes of audio
    EXPECT_EQ(Refill(&buffer), 100);
    const bool silent = round >= 5;
    for (size_t i = 100; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], silent ? 0 : 0x77) << "round " << round;
    EXPECT_EQ(state_->short_fills, round);
  }
  for (int i = 0; i < 4; ++i) queue_.frames.push_back(Frame(100, 0));
  std::vector<uint8_t> buffer(400, 0x77);
  EXPECT_EQ(Refill(&buffer), 400);
  EXPECT_EQ(state_->short_fills, 0);
}

// Paused: the whole buffer is silence and the queue is not touched.
TEST_F(SoundRefillTest, PauseWritesSilenceAndLeavesTheQueue) {
  queue_.frames.push_back(Frame(100, 1));
  std::vector<uint8_t> buffer(400, 0x33);
  EXPECT_EQ(Refill(&buffer, true), 0);
  EXPECT_EQ(queue_.gets, 0);
  EXPECT_EQ(queue_.frames.size(), 1u);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0);
}

// A frame larger than the scratch block is dropped and the next one is used.
TEST_F(SoundRefillTest, OversizedFrameIsDropped) {
  queue_.frames.push_back(std::vector<uint8_t>(SoundRefillState::kFrameBytes + 1, 0x80));
  queue_.frames.push_back(Frame(100, 3));
  std::vector<uint8_t> buffer(200, 0);
  EXPECT_EQ(Refill(&buffer), 200);
  const std::vector<int16_t> d = Decoded(Frame(100, 3));
  EXPECT_EQ(std::memcmp(buffer.data(), d.data(), 200), 0);
}

TEST(SoundVolume, LevelsAndScaling) {
  EXPECT_EQ(VolumeLevel(50), 0x7FFFu);
  EXPECT_EQ(VolumeLevel(100), 0xFFFFu);
  EXPECT_EQ(VolumeLevel(0), 0u);
  EXPECT_EQ(VolumeLevel(150), 0xFFFFu);
  EXPECT_EQ(VolumeLevel(-5), 0u);
  int16_t s[4] = {32767, -32768, 1000, -1};
  ApplyVolume(s, 4, 0xFFFF);
  EXPECT_EQ(s[0], 32767);
  ApplyVolume(s, 4, VolumeLevel(50));
  EXPECT_EQ(s[0], 16383);
  EXPECT_EQ(s[1], -16383);
  EXPECT_EQ(s[2], 499);
  EXPECT_EQ(s[3], 0);
  ApplyVolume(s, 4, 0);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 0);
}

}  // namespace
