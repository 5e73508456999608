// The block path in both directions: the builder's text parses back to its fields, and
// every text that differs from the format is refused with the name of the part at fault.
#include "common/BlockPath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

bool SameFields(const BlockPath_t& a, const BlockPath_t& b) {
  return a.drive == b.drive && a.part_offset == b.part_offset && a.part_length == b.part_length &&
         a.block == b.block && a.start == b.start && a.end == b.end && a.duration == b.duration &&
         a.channel_count == b.channel_count && a.rec_time == b.rec_time;
}

const char kGood[] = "block\\0002\\1048576\\41943040\\0017\\1700000000\\1700000060\\60\\4\\1699999990.3521";

TEST(BlockPath, ParsesEveryField) {
  BlockPath_t p{};
  const char* bad = nullptr;
  ASSERT_TRUE(ParseBlockPath(kGood, &p, &bad));
  EXPECT_EQ(p.drive, 2u);
  EXPECT_EQ(p.part_offset, 1048576u);
  EXPECT_EQ(p.part_length, 41943040u);
  EXPECT_EQ(p.block, 17u);
  EXPECT_EQ(p.start, 1700000000u);
  EXPECT_EQ(p.end, 1700000060u);
  EXPECT_EQ(p.duration, 60u);
  EXPECT_EQ(p.channel_count, 4);
  EXPECT_EQ(p.rec_time, 1699999990u);
  char device[kBlockPathDeviceSize];
  BlockPathDevice(p, device);
  EXPECT_STREQ(device, "\\\\.\\PhysicalDrive2");
}

TEST(BlockPath, BuilderTextParsesBack) {
  const BlockPath_t cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0},
      {2, 1048576, 41943040, 17, 1700000000, 1700000060, 60, 4, 1699999990},
      // Widest fields: five-digit blocks (the disk search writes "%04d"), 63-bit offsets,
      // times after 2038 and at the top of the unsigned range.
      {9999, INT64_MAX, INT64_MAX, 65535, UINT32_MAX, UINT32_MAX, UINT32_MAX, INT32_MAX, UINT32_MAX},
      {7, 512, 1, 10000, 2147483648u, 4102444800u, 86400 * 3, 12, 2147483647u},
  };
  for (const BlockPath_t& c : cases) {
    char text[260];
    const int32_t n = FormatBlockPath(c, text, sizeof text);
    ASSERT_GT(n, 0);
    EXPECT_EQ(size_t(n), std::strlen(text));
    BlockPath_t back{};
    ASSERT_TRUE(ParseBlockPath(text, &back, nullptr)) << text;
    EXPECT_TRUE(SameFields(back, c)) << text;
  }
  char text[260];
  ASSERT_GT(FormatBlockPath(cases[1], text, sizeof text), 0);
  EXPECT_STREQ(text, kGood);
  ASSERT_GT(FormatBlockPath(cases[3], text, sizeof text), 0);
  EXPECT_STREQ(text, "block\\0007\\512\\1\\10000\\2147483648\\4102444800\\259200\\12\\2147483647.3521");
  // Fields the parser would refuse are not written, nor is a text that does not fit.
  BlockPath_t out_of_range = cases[1];
  out_of_range.block = 65536;
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(FormatBlockPath(out_of_range, text, sizeof text), -1);
  EXPECT_EQ(text[0], 'x');
  out_of_range = cases[1];
  out_of_range.drive = 10000;
  EXPECT_EQ(FormatBlockPath(out_of_range, text, sizeof text), -1);
  out_of_range = cases[1];
  out_of_range.channel_count = -1;
  EXPECT_EQ(FormatBlockPath(out_of_range, text, sizeof text), -1);
  out_of_range = cases[1];
  out_of_range.part_offset = uint64_t(INT64_MAX) + 1;
  EXPECT_EQ(FormatBlockPath(out_of_range, text, sizeof text), -1);
  EXPECT_EQ(FormatBlockPath(cases[1], text, std::strlen(kGood)), -1);
  EXPECT_EQ(FormatBlockPath(cases[1], text, std::strlen(kGood) + 1), int32_t(std::strlen(kGood)));
}

TEST(BlockPath, TextsOffTheFormatAreRefusedByField) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"", "prefix"},
      {"Block\\0002\\1\\2\\0017\\1\\2\\3\\4\\5.3521", "prefix"},
      {"block/0002/1/2/0017/1/2/3/4/5.3521", "prefix"},
      {"xblock\\0002\\1\\2\\0017\\1\\2\\3\\4\\5.3521", "prefix"},
      {"block\\00002\\1\\2\\0017\\1\\2\\3\\4\\5.3521", "drive"},  // five digits
      {"block\\\\1\\2\\0017\\1\\2\\3\\4\\5.3521", "drive"},       // empty
      {"block\\-001\\1\\2\\0017\\1\\2\\3\\4\\5.3521", "drive"},   // sign
      {"block\\ 002\\1\\2\\0017\\1\\2\\3\\4\\5.3521", "drive"},   // blank
      {"block\\0002\\+1\\2\\0017\\1\\2\\3\\4\\5.3521", "partition offset"},
      {"block\\0002\\9223372036854775808\\2\\0017\\1\\2\\3\\4\\5.3521", "partition offset"},  // 2^63
      {"block\\0002\\1\\18446744073709551616\\0017\\1\\2\\3\\4\\5.3521", "partition length"},
      {"block\\0002\\1\\2\\65536\\1\\2\\3\\4\\5.3521", "block"},
      {"block\\0002\\1\\2\\000017\\1\\2\\3\\4\\5.3521", "block"},  // six digits
      {"block\\0002\\1\\2\\0017\\4294967296\\2\\3\\4\\5.3521", "start"},
      {"block\\0002\\1\\2\\0017\\1\\-2\\3\\4\\5.3521", "end"},
      {"block\\0002\\1\\2\\0017\\1\\2\\3x\\4\\5.3521", "duration"},
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\2147483648\\5.3521", "channel count"},
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\-1\\5.3521", "channel count"},
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\4\\5", "recording time"},
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\4\\5\\6.3521", "recording time"},  // a field too many
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\4.3521", "channel count"},         // a field too few
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\4\\5.352", "suffix"},
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\4\\5.3521 ", "suffix"},
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\4\\5.3521.3521", "suffix"},
      {"block\\0002\\1\\2\\0017\\1\\2\\3\\4\\5.qor", "suffix"},
  };
  for (const auto& c : cases) {
    BlockPath_t p;
    std::memset(&p, 0xAB, sizeof p);
    const char* bad = nullptr;
    EXPECT_FALSE(ParseBlockPath(c.text, &p, &bad)) << c.text;
    EXPECT_STREQ(bad, c.field) << c.text;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&p);
    for (size_t i = 0; i < sizeof p; ++i) ASSERT_EQ(bytes[i], 0xAB) << c.text;
  }
  const char* bad = nullptr;
  EXPECT_FALSE(ParseBlockPath(nullptr, nullptr, &bad));
  BlockPath_t p;
  EXPECT_FALSE(ParseBlockPath(nullptr, &p, &bad));
  EXPECT_STREQ(bad, "prefix");
  // Drive and block with fewer digits than the builder writes are still the same fields.
  ASSERT_TRUE(ParseBlockPath("block\\2\\1\\2\\17\\1\\2\\3\\4\\5.3521", &p, nullptr));
  EXPECT_EQ(p.drive, 2u);
  EXPECT_EQ(p.block, 17u);
}

}  // namespace

namespace {

TEST(BlockPath, SegmentsMatchWithinTenSecondsAtBothEnds) {
  const BlockPath_t p{0, 0, 0, 0, 1000, 2000, 1000, 1, 1000};
  struct Case {
    uint32_t start, end;
    bool match;
  } cases[] = {{1000, 2000, true}, {990, 2010, true}, {1010, 1990, true}, {989, 2000, false},
               {1000, 2011, false}, {1011, 2000, false}, {0, 0, false}, {UINT32_MAX, UINT32_MAX, false}};
  for (const Case& c : cases) EXPECT_EQ(BlockPathMatches(p, c.start, c.end), c.match) << c.start << " " << c.end;
  const BlockPath_t edge{0, 0, 0, 0, UINT32_MAX, 5, 0, 1, 0};
  EXPECT_TRUE(BlockPathMatches(edge, UINT32_MAX - 10, 0));
  EXPECT_FALSE(BlockPathMatches(edge, 0, 5)) << "no wrap-around";
}

}  // namespace
