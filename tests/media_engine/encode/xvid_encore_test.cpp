// The MPEG-4 encoder: instance lifecycle, key frames, the output bound on noise, and a
// stream that an outside decoder reads.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "media_engine/encode/XvidEncore.h"
#include "tests/support/test_support.h"

using namespace qortest;

namespace {

std::vector<uint8_t> Picture(int w, int h, uint8_t luma) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3 / 2, 128);
  std::fill(p.begin(), p.begin() + static_cast<long>(w) * h, luma);
  return p;
}

TEST(XvidEncore, InstanceLifecycle) {
  ASSERT_EQ(XvidGlobalInit(), 0);
  EXPECT_EQ(XvidGlobalInit(), 0);  // once per process; later calls repeat the result
  CXvidEncore enc;
  std::vector<uint8_t> out(static_cast<size_t>(CXvidEncore::MaxFrameBytes(64, 48)));
  int32_t key = -7, len = -7;
  EXPECT_EQ(enc.Encode(nullptr, 64, out.data(), &key, &len), 0);
  EXPECT_EQ(key, -7);
  EXPECT_EQ(len, -7);
  EXPECT_EQ(enc.Destroy(), 0);

  // xvidcore refuses a size of 0: Create still answers 1, without an instance.
  EXPECT_EQ(enc.Create(0, 0), 1);
  EXPECT_FALSE(enc.HasInstance());
  EXPECT_EQ(enc.Encode(nullptr, 0, out.data(), &key, &len), 0);

  ASSERT_EQ(enc.Create(64, 48), 1);
  ASSERT_TRUE(enc.HasInstance());
  EXPECT_EQ(enc.Create(640, 480), 0);  // the first instance and its size stay
  const std::vector<uint8_t> pic = Picture(64, 48, 90);
  ASSERT_EQ(enc.Encode(pic.data(), 64, out.data(), &key, &len), 1);
  EXPECT_EQ(key, 2);
  EXPECT_GT(len, 0);
  EXPECT_LT(len, 64 * 48);  // a flat 64 x 48 picture, not a 640 x 480 one
  EXPECT_EQ(enc.Destroy(), 1);
  EXPECT_FALSE(enc.HasInstance());
  EXPECT_EQ(enc.Destroy(), 0);
}

TEST(XvidEncore, KeyFramesFirstAndAtMost250Apart) {
  CXvidEncore enc;
  ASSERT_EQ(enc.Create(64, 48), 1);
  std::vector<uint8_t> out(static_cast<size_t>(CXvidEncore::MaxFrameBytes(64, 48)));
  std::vector<int> keys;
  std::string stream;
  for (int i = 0; i < 560; ++i) {
    // A still picture: only the interval forces key frames.
    const std::vector<uint8_t> pic = Picture(64, 48, 100);
    int32_t key = 0, len = 0;
    ASSERT_EQ(enc.Encode(pic.data(), 64, out.data(), &key, &len), 1);
    ASSERT_GT(len, 0) << i;
    if (key) keys.push_back(i);
    stream.append(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(len));
  }
  enc.Destroy();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys[0], 0);
  for (size_t k = 1; k < keys.size(); ++k) EXPECT_LE(keys[k] - keys[k - 1], 250) << k;
  EXPECT_GE(keys.size(), 3u);

  ScratchDir dir("xvid_stream");
  const std::string path = dir.File("s.m4v");
  ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(stream.begin(), stream.end())));
  std::string frames;
  ASSERT_EQ(RunCapture("ffprobe -v error -count_frames -select_streams v -show_entries "
                       "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" + path + "'",
                       &frames),
            0);
  EXPECT_EQ(frames, "mpeg4,64,48,560\n");
}

// Noise is the hardest picture to code: its frames at quantiser 3 stay within the bound,
// and nothing is written beyond it.
TEST(XvidEncore, NoiseFramesStayWithinTheBound) {
  struct Size {
    int w, h;
  };
  std::mt19937 rng(15);
  for (const Size s : {Size{16, 16}, Size{330, 242}, Size{1408, 1152}}) {
    CXvidEncore enc;
    ASSERT_EQ(enc.Create(s.w, s.h), 1);
    ASSERT_TRUE(enc.HasInstance());
    const int64_t bound = CXvidEncore::MaxFrameBytes(s.w, s.h);
    std::vector<uint8_t> out(static_cast<size_t>(bound) + 4096, 0xA5);
    std::vector<uint8_t> pic(static_cast<size_t>(s.w) * s.h * 3 / 2);
    int64_t largest = 0;
    for (int f = 0; f < 3; ++f) {
      for (uint8_t& b : pic) b = static_cast<uint8_t>(rng());
      int32_t key = 0, len = 0;
      ASSERT_EQ(enc.Encode(pic.data(), s.w, out.data(), &key, &len), 1);
      ASSERT_GT(len, 0);
      largest = std::max<int64_t>(largest, len);
    }
    enc.Destroy();
    EXPECT_LE(largest, bound) << s.w << "x" << s.h;
    // Noise takes about 1.5 bytes a pixel; the bound leaves room for any picture.
    EXPECT_GT(largest, static_cast<int64_t>(s.w) * s.h) << s.w << "x" << s.h;
    for (size_t i = static_cast<size_t>(bound); i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << i;
  }
}

}  // namespace
