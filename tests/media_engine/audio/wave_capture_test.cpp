#include <gtest/gtest.h>

#include <vector>

#include "media_engine/audio/WaveSound.h"
#include "tests/media_engine/audio/disk_sound.h"
#include "tests/support/wait_for.h"

namespace {

// Sound to capture: bytes that do not repeat within a capture buffer or two.
std::vector<uint8_t> CaptureInput(size_t bytes) {
  std::vector<uint8_t> input(bytes);
  for (size_t i = 0; i < bytes; ++i) input[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return input;
}

// The last filled capture buffer once at least `count` were filled, with its number.
std::vector<uint8_t> WaitForCapturedBuffer(const CWaveSound& sound, int64_t count, int64_t* number) {
  *number = 0;
  if (!qortest::WaitFor([&] { return sound.captured_buffers() >= count; }, qortest::Seconds(10))) return {};
  return sound.LastCapturedBuffer(number);
}

// Capture fills its two buffers in turn with what the device captured, byte for byte and in
// order (the buffers do not divide SDL's chunks), while output plays on beside it; closing
// capture leaves output running; capture opens again.
TEST(WaveCapture, CapturesIntoTwoBuffersBesideOutput) {
  qortest::ScratchDir dir("wave_capture");
  const std::vector<uint8_t> input = CaptureInput(64000);  // 4 s
  soundtest::DiskSoundDriver driver(dir, input);
  const int32_t length = 1000;

  CWaveSound sound;
  EXPECT_EQ(sound.OpenCapture(0), 0);
  EXPECT_EQ(sound.OpenCapture(-1), 0);
  EXPECT_EQ(sound.capture_state(), CWaveSound::kClosed);
  ASSERT_EQ(sound.OpenCapture(length), 1) << "SDL's disk driver offers no capture";
  EXPECT_EQ(sound.OpenCapture(length), 0);  // open already
  EXPECT_EQ(sound.capture_state(), CWaveSound::kOpen);
  ASSERT_EQ(sound.Open(CWaveSound::kFormatPcm8kMono200ms), 1);

  int64_t number = 0;
  std::vector<uint8_t> last = WaitForCapturedBuffer(sound, 3, &number);
  ASSERT_GE(number, 3);
  ASSERT_EQ(last.size(), static_cast<size_t>(length));
  const auto from = input.begin() + (number - 1) * length;
  EXPECT_EQ(last, std::vector<uint8_t>(from, from + length)) << "buffer " << number;

  sound.CloseCapture();
  EXPECT_EQ(sound.capture_state(), CWaveSound::kClosed);
  EXPECT_TRUE(sound.LastCapturedBuffer(&number).empty());
  EXPECT_EQ(number, 0);
  sound.CloseCapture();  // harmless
  const int64_t refills = sound.refills();
  EXPECT_TRUE(qortest::WaitFor([&] { return sound.refills() >= refills + 2; }, qortest::Seconds(10)))
      << "output stopped";

  // Open again, with another buffer length: a new device reads its input from the start.
  ASSERT_EQ(sound.OpenCapture(700), 1);
  last = WaitForCapturedBuffer(sound, 2, &number);
  ASSERT_EQ(last.size(), 700u);
  const auto again = input.begin() + (number - 1) * 700;
  EXPECT_EQ(last, std::vector<uint8_t>(again, again + 700));
  // The destructor closes both sides.
}

}  // namespace
