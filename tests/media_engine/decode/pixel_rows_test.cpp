#include <gtest/gtest.h>

#include <vector>

#include "media_engine/decode/PixelRows.h"

namespace {

// A block of 24-bit pixels in padded rows; pixel (x, y) holds the bytes x, y and 100 + x + 10y.
struct Block {
  static constexpr int kPad = 3;
  Block(int w, int h) : width(w), height(h), row_bytes(w * 3 + kPad), bytes(static_cast<size_t>(row_bytes) * h, 0xEE) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = At(x, y);
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(100 + x + 10 * y);
      }
  }
  uint8_t* At(int x, int y) { return bytes.data() + y * row_bytes + x * 3; }
  int width, height, row_bytes;
  std::vector<uint8_t> bytes;
};

// Each operation moves every pixel (or its bytes) where it belongs, odd sizes included
// (the middle row or column stays), and leaves the row padding alone.
TEST(PixelRows, ReverseMirrorAndSwap) {
  struct Case {
    const char* name;
    int width, height;
    int op;  // 0 reverse rows, 1 mirror rows, 2 swap red and blue
  };
  for (const Case& c : {Case{"reverse even", 4, 4, 0}, Case{"reverse odd", 3, 5, 0}, Case{"mirror even", 4, 2, 1},
                        Case{"mirror odd", 5, 3, 1}, Case{"mirror one column", 1, 3, 1}, Case{"swap", 3, 3, 2}}) {
    SCOPED_TRACE(c.name);
    Block before(c.width, c.height), after(c.width, c.height);
    const bool done = c.op == 2 ? SwapRedBlue(after.bytes.data(), c.width, c.height, after.row_bytes)
                                : FlipRows(after.bytes.data(), c.width, c.height, after.row_bytes,
                                           c.op == 0 ? FlipMode::kReverseRows : FlipMode::kMirrorRows);
    ASSERT_TRUE(done);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint8_t* got = after.At(x, y);
        const uint8_t* from = c.op == 0   ? before.At(x, c.height - 1 - y)
                              : c.op == 1 ? before.At(c.width - 1 - x, y)
                                          : before.At(x, y);
        const int order[3] = {c.op == 2 ? 2 : 0, 1, c.op == 2 ? 0 : 2};
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], from[order[k]]) << x << "," << y << " byte " << k;
      }
      for (int k = 0; k < Block::kPad; ++k) EXPECT_EQ(after.At(c.width, y)[k], 0xEE) << "padding of row " << y;
    }
  }
}

TEST(PixelRows, BadBlocksAreLeftAlone) {
  Block block(2, 2);
  const std::vector<uint8_t> original = block.bytes;
  for (FlipMode mode : {FlipMode::kReverseRows, FlipMode::kMirrorRows}) {
    EXPECT_FALSE(FlipRows(nullptr, 2, 2, block.row_bytes, mode));
    EXPECT_FALSE(FlipRows(block.bytes.data(), 0, 2, block.row_bytes, mode));
    EXPECT_FALSE(FlipRows(block.bytes.data(), 2, -1, block.row_bytes, mode));
    EXPECT_FALSE(FlipRows(block.bytes.data(), 2, 2, 5, mode));  // rows shorter than two pixels
  }
  EXPECT_FALSE(SwapRedBlue(block.bytes.data(), 2, 2, 5));
  EXPECT_FALSE(SwapRedBlue(nullptr, 2, 2, block.row_bytes));
  EXPECT_EQ(block.bytes, original);
}

}  // namespace
