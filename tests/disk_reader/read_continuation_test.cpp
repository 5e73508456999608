// A one-channel recording that overflows its block continues in the block whose sequence
// number is one higher, up to that block's first key frame of the channel.
#include <gtest/gtest.h>

#include "tests/disk_reader/read_test_support.h"

namespace trevask_test {
namespace {

constexpr int64_t kT0 = 1600000000;

// The record's block: channel 0 (two segments, 20 s apart) and channel 1, then the end marker.
BlockSpec FirstBlock(uint32_t seq) {
  BlockSpec b;
  b.rec_time = uint32_t(kT0);
  b.rec_seq = seq;
  for (int i = 0; i < 3; ++i) b.frames.push_back(MakeFrame(kT0 + i, i == 0 ? 1 : 0, 0, 100 + i));
  for (int i = 0; i < 4; ++i) {
    b.frames.push_back(MakeFrame(kT0 + 30 + i, i == 0 ? 1 : 0, 0, 200 + i));
    b.frames.push_back(MakeFrame(kT0 + 30 + i, i == 0 ? 1 : 0, 1, 50 + i));
  }
  return b;
}

// A following block: channel 0 goes on with two frames, then its next recording starts
// with a key frame; channel 1 frames in between are skipped.
BlockSpec NextBlock(uint32_t seq) {
  BlockSpec b;
  b.rec_time = uint32_t(kT0 + 34);
  b.rec_seq = seq;
  b.frames = {MakeFrame(kT0 + 34, 0, 0, 300), MakeFrame(kT0 + 34, 0, 1, 60), MakeFrame(kT0 + 35, 2, 0, 301),
              MakeFrame(kT0 + 36, 1, 0, 302), MakeFrame(kT0 + 37, 0, 0, 303)};
  return b;
}

BlockSpec Empty() {
  BlockSpec b;
  b.valid_flag = 0;
  b.end_marker = false;
  return b;
}

BlockSpec Older(uint32_t continuation) {
  BlockSpec b = NextBlock(3);
  b.rec_time = uint32_t(kT0 - 1000);
  b.tail_continuation = continuation;
  return b;
}

struct Case {
  const char* name;
  std::vector<BlockSpec> blocks;
  std::vector<uint32_t> bad;
  uint32_t record_block;
  size_t continued;  // frames read from the following block (0: the recording ends)
};

TEST(ReadContinuation, FollowsTheRing) {
  const Case cases[] = {
      {"next block", {FirstBlock(10), NextBlock(11), Empty(), Empty()}, {}, 0, 2},
      {"bad block stepped over", {FirstBlock(10), NextBlock(11), NextBlock(11), Empty()}, {1}, 0, 2},
      {"older block marked to step over", {FirstBlock(10), Older(1), NextBlock(11), Empty()}, {}, 0, 2},
      {"invalid block stepped over", {FirstBlock(10), Empty(), NextBlock(11), Empty()}, {}, 0, 2},
      {"older block ends the recording", {FirstBlock(10), Older(0), NextBlock(11), Empty()}, {}, 0, 0},
      {"sequence gap ends the recording", {FirstBlock(10), NextBlock(12), Empty(), Empty()}, {}, 0, 0},
      {"wrapped ring", {NextBlock(11), Older(1), Older(1), FirstBlock(10)}, {}, 3, 2},
      {"no usable block", {FirstBlock(10), Empty(), Empty(), Empty()}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage img("dr_cont");
    PartSpec part;
    part.bad_blocks = c.bad;
    ASSERT_TRUE(img.Write(part, c.blocks));
    CReadDisk* h = img.Open();
    const BlockLayout& layout = img.layouts()[c.record_block];
    // Segment 1 of channel 0: its index means nothing in the next block, which has one segment.
    const RecordItem_t rec = SegmentRecord(layout, c.record_block, 0, 1);
    ReadSession* s = DR_StartRead(h, 0, &rec);
    int32_t end = 0;
    const std::vector<ReadFrameResult> got = ReadAll(h, s, &end);
    EXPECT_EQ(end, 1);
    ASSERT_EQ(got.size(), 4 + c.continued);
    const BlockSpec next = NextBlock(0);
    const FrameSpec* continued[] = {&next.frames[0], &next.frames[2]};
    for (size_t i = 0; i < c.continued; ++i) {
      EXPECT_EQ(PtsOf(got[4 + i].info), continued[i]->pts_us);
      EXPECT_EQ(got[4 + i].info.Channel, 0u);
      EXPECT_EQ(got[4 + i].info.FrameType, continued[i]->type);
      EXPECT_EQ(got[4 + i].payload, continued[i]->payload);
    }
    // The record's own frames come first, unchanged.
    const BlockSpec first = FirstBlock(0);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i].payload, first.frames[3 + 2 * i].payload);
    // Stepping by key frames never leaves the record's block.
    if (c.continued) {
      EXPECT_EQ(ReadOne(h, s, Step::kNextI).code, 1);
    }
    // Seeking goes back to the record's own block, also after a continuation.
    const int64_t pts = (kT0 + 31) * 1000000;
    EXPECT_EQ(DR_SeekTime(h, s, &pts), 0);
    const ReadFrameResult r = ReadOne(h, s);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(PtsOf(r.info), (kT0 + 30) * 1000000);
    DR_StopRead(h, s);

    // An all-channel session ends with its block.
    ReadSession* all = DR_StartRead(h, 1, &rec);
    ReadAll(h, all, &end);
    EXPECT_EQ(end, 1);
    DR_StopRead(h, all);
  }
}

TEST(ReadContinuation, BlockFilledUpToItsIndexArea) {
  // 64 KiB blocks of the large layout have 59,392 bytes of frame area: eight frames of
  // 7,424 bytes fill it exactly, leaving no room for an end marker.
  BlockSpec full;
  full.rec_time = uint32_t(kT0);
  full.rec_seq = 10;
  full.end_marker = false;
  for (int i = 0; i < 8; ++i) full.frames.push_back(MakeFrame(kT0 + i, i == 0 ? 1 : 0, 0, 7400));
  TestImage img("dr_cont_full");
  ASSERT_TRUE(img.Write(PartSpec(), {full, NextBlock(11)}));
  ASSERT_EQ(img.layouts()[0].frame_area_end, 59392u);
  CReadDisk* h = img.Open();
  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  ReadSession* s = DR_StartRead(h, 0, &rec);
  int32_t end = 0;
  EXPECT_EQ(ReadAll(h, s, &end).size(), 8u + 2u);
  EXPECT_EQ(end, 1);
  DR_StopRead(h, s);
}

}  // namespace
}  // namespace trevask_test
