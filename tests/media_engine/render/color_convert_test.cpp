#include <gtest/gtest.h>

#include <vector>

#include "media_engine/render/ColorConvert.h"

namespace {

// The RGB565 colour tables: chroma products truncated to integers, luma unscaled, sums clamped.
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
    uint16_t rgb565 = 0;
    YV12ToRGB565(in, reinterpret_cast<uint8_t*>(&rgb565), 2);
    EXPECT_EQ(rgb565, ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
  }
}

// The 24- and 32-bit conversions take luma as coded in 16-235: black and white reach 0 and
// 255, the colour bars their colours, and values outside the range clamp; both give the
// same colours.
TEST(ColorConvert, VideoRangeBt601) {
  struct Case {
    uint8_t y, u, v;
    int r, g, b;
  };
  const Case cases[] = {{16, 128, 128, 0, 0, 0},        {235, 128, 128, 255, 255, 255},
                        {126, 128, 128, 128, 128, 128}, {81, 90, 240, 255, 0, 0},
                        {145, 54, 34, 0, 255, 0},       {41, 240, 110, 0, 0, 255},
                        {0, 0, 0, 0, 135, 0},           {255, 255, 255, 255, 125, 255}};
  for (const Case& c : cases) {
    const uint8_t y[1] = {c.y}, u[1] = {c.u}, v[1] = {c.v};
    uint8_t bgr[3];
    YV12ToBGR24(Yv12Planes{y, u, v, 1, 1, 1, 1}, bgr, 3);
    EXPECT_NEAR(bgr[2], c.r, 1) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_NEAR(bgr[1], c.g, 1) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    EXPECT_NEAR(bgr[0], c.b, 1) << int(c.y) << "," << int(c.u) << "," << int(c.v);
    uint8_t bgrx[4];
    YV12ToBGRX32(Yv12Planes{y, u, v, 1, 1, 1, 1}, bgrx, 4);
    EXPECT_EQ(std::vector<uint8_t>(bgrx, bgrx + 4), std::vector<uint8_t>({bgr[0], bgr[1], bgr[2], 0}));
  }
  // Rows bottom-up through a negative stride, chroma shared by two rows and two columns.
  const uint8_t y[4] = {16, 16, 235, 235}, u[1] = {128}, v[1] = {128};
  uint8_t bgr[12];
  YV12ToBGR24(Yv12Planes{y, u, v, 2, 1, 2, 2}, bgr + 6, -6);
  EXPECT_EQ(bgr[0], 255);
  EXPECT_EQ(bgr[5], 255);
  EXPECT_EQ(bgr[6], 0);
  EXPECT_EQ(bgr[11], 0);
}

// Two rows and two columns share one chroma sample; a 3 x 3 picture uses 2 x 2 chroma.
TEST(ColorConvert, ChromaSharingOnOddSizes) {
  const std::vector<uint8_t> y(9, 128);
  const std::vector<uint8_t> u = {128, 255, 128, 128};
  const std::vector<uint8_t> v = {128, 128, 128, 128};
  const Yv12Planes in{y.data(), u.data(), v.data(), 3, 2, 3, 3};
  std::vector<uint8_t> bgr(27);
  YV12ToBGR24(in, bgr.data(), 9);
  const uint8_t grey = bgr[0];
  for (int row = 0; row < 3; ++row)
    for (int x = 0; x < 3; ++x) {
      const bool blue = row < 2 && x == 2;
      EXPECT_EQ(bgr[row * 9 + x * 3], blue ? 255 : grey) << row << "," << x;
    }
  std::vector<uint8_t> uyvy(2 * 4 * 3);
  YV12ToUYVY(in, uyvy.data(), 8);
  EXPECT_EQ(uyvy[4], 255);   // second pair of row 0 takes U of column 1
  EXPECT_EQ(uyvy[7], 128);   // its missing second pixel repeats the luma
  EXPECT_EQ(uyvy[16 + 4], 128);
}

uint16_t Rgb565Of(uint8_t y, uint8_t u, uint8_t v, const PictureAdjust* adjust) {
  const Yv12Planes in{&y, &u, &v, 1, 1, 1, 1};
  uint16_t pixel = 0;
  if (adjust)
    YV12ToRGB565Adjusted(in, reinterpret_cast<uint8_t*>(&pixel), 2, *adjust);
  else
    YV12ToRGB565(in, reinterpret_cast<uint8_t*>(&pixel), 2);
  return pixel;
}

// With the default adjustment the adjusted conversion gives the plain conversion's pixels,
// over every sample value and an odd picture size with padded strides.
TEST(ColorConvert, AdjustedRgb565DefaultsChangeNothing) {
  const int w = 17, h = 15, y_stride = 20, uv_stride = 11;
  std::vector<uint8_t> y(static_cast<size_t>(y_stride) * h), u(static_cast<size_t>(uv_stride) * 8), v(u.size());
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < u.size(); ++i) {
    u[i] = static_cast<uint8_t>(i * 13);
    v[i] = static_cast<uint8_t>(255 - i * 5);
  }
  const Yv12Planes in{y.data(), u.data(), v.data(), y_stride, uv_stride, w, h};
  std::vector<uint8_t> plain(static_cast<size_t>(w) * 2 * h), adjusted(plain.size(), 0xAB);
  YV12ToRGB565(in, plain.data(), w * 2);
  YV12ToRGB565Adjusted(in, adjusted.data(), w * 2, PictureAdjust());
  EXPECT_EQ(adjusted, plain);
}

// Each value moves the samples as documented before the colour tables, clamped to 0..255,
// also for values far outside the usual range.
TEST(ColorConvert, AdjustedRgb565Values) {
  struct Case {
    const char* name;
    PictureAdjust adjust;  // chroma offset, brightness, saturation, contrast
    uint8_t y, u, v;       // picture
    uint8_t ay, au, av;    // the samples the adjustment makes of it
  };
  const Case cases[] = {
      {"brighter", {0, 148, 128, 128}, 100, 128, 128, 120, 128, 128},
      {"darker, clamped", {0, 0, 128, 128}, 100, 90, 160, 0, 90, 160},
      {"no contrast", {0, 128, 128, 0}, 30, 128, 128, 128, 128, 128},
      {"double contrast", {0, 128, 128, 256}, 100, 128, 128, 72, 128, 128},
      {"grey", {0, 128, 0, 128}, 90, 200, 50, 90, 128, 128},
      {"half saturation", {0, 128, 64, 128}, 90, 200, 50, 90, 164, 89},
      {"chroma offset", {-20, 128, 128, 128}, 90, 200, 10, 90, 180, 0},
      {"huge values", {0, 2147483647, 128, 2147483647}, 100, 128, 128, 255, 128, 128},
      {"huge negative saturation", {0, 128, -2147483647 - 1, 128}, 100, 0, 255, 100, 255, 0},
      {"huge negative chroma offset", {-2147483647 - 1, 128, 128, 128}, 100, 0, 255, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rgb565Of(c.y, c.u, c.v, &c.adjust), Rgb565Of(c.ay, c.au, c.av, nullptr));
  }
}

}  // namespace
