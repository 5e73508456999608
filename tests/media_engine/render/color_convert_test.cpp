#include <gtest/gtest.h>

#include <vector>

#include "media_engine/render/ColorConvert.h"

namespace {

// The colour tables: chroma products truncated to integers, luma unscaled, sums clamped.
TEST(ColorConvert, TablesAndClamping) {
  struct Case {
    uint8_t y, u, v;
    int r, g, b;
  };
  const Case cases[] = {{128, 128, 128, 128, 128, 128},
                        {100, 200, 50, 0, 131, 227},
                        {255, 128, 255, 255, 165, 255},
                        {0, 0, 0, 0, 135, 0}};
  for (const Case& c : cases) {
    const uint8_t y[1] = {c.y}, u[1] = {c.u}, v[1] = {c.v};
    const Yv12Planes in{y, u, v, 1, 1, 1, 1};
    uint8_t bgr[3];
    YV12ToBGR24(in, bgr, 3);
    EXPECT_EQ(bgr[2], c.r);
    EXPECT_EQ(bgr[1], c.g);
    EXPECT_EQ(bgr[0], c.b);
    uint16_t rgb565 = 0;
    YV12ToRGB565(in, reinterpret_cast<uint8_t*>(&rgb565), 2);
    EXPECT_EQ(rgb565, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
  }
}

// Two rows and two columns share one chroma sample; a 3 x 3 picture uses 2 x 2 chroma.
TEST(ColorConvert, ChromaSharingOnOddSizes) {
  const std::vector<uint8_t> y(9, 128);
  const std::vector<uint8_t> u = {128, 255, 128, 128};
  const std::vector<uint8_t> v = {128, 128, 128, 128};
  const Yv12Planes in{y.data(), u.data(), v.data(), 3, 2, 3, 3};
  std::vector<uint8_t> bgr(27);
  YV12ToBGR24(in, bgr.data(), 9);
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 3; ++x) {
      const bool blue = row < 2 && x == 2;
      EXPECT_EQ(bgr[row * 9 + x * 3], blue ? 255 : 128) << row << "," << x;
    }
  std::vector<uint8_t> uyvy(2 * 4 * 3);
  YV12ToUYVY(in, uyvy.data(), 8);
  EXPECT_EQ(uyvy[4], 255);   // second pair of row 0 takes U of column 1
  EXPECT_EQ(uyvy[7], 128);   // its missing second pixel repeats the luma
  EXPECT_EQ(uyvy[16 + 4], 128);
}

}  // namespace
