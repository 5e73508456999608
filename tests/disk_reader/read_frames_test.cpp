// Reading records frame by frame, by time and by key frames, through the DR_ exports.
#include <gtest/gtest.h>

#include "tests/disk_reader/read_test_support.h"

namespace trevask_test {
namespace {

// Frame times are whole seconds after this start; PtsOf gives microseconds, so a frame at kT0 + 5
// is compared as (kT0 + 5) * 1000000.
constexpr int64_t kT0 = 1700000000;

// Ten seconds of two channels: video at 1 frame/s with a key frame every 5 s, audio and one
// listed event on channel 0.
BlockPlan TwoChannelBlock(uint32_t rec_seq, int64_t t0 = kT0) {
  BlockPlan b;
  b.rec_time = uint32_t(t0);
  b.rec_seq = rec_seq;
  for (int i = 0; i < 10; ++i) {
    // Seconds 0 and 5 get type 1, the key frame, and the other eight get type 0, so each video
    // channel has two key frames.
    const uint32_t vtype = i % 5 == 0 ? 1 : 0;
    b.frames.push_back(MakeFrame(t0 + i, vtype, 0, 300 + i * 37, 1));
    b.frames.push_back(MakeFrame(t0 + i, vtype, 1, 200 + i, 2));
    // With the type-3 audio and the event at 3 s, channel 0 holds 21 frames and channel 1 holds
    // 10, giving 31 frames in the block.
    b.frames.push_back(MakeFrame(t0 + i, 3, 0, 160, 3));
    if (i == 3) b.frames.push_back(MakeEventFrame(t0 + i, 0, 0x4));
  }
  return b;
}

// Gives the frames a read should deliver, in planted order: a negative ch keeps every channel, as
// all-channel and unit reads give; any other value keeps that channel only. The pointers point
// into b, so b must outlive the result.
std::vector<const FramePlan*> FramesOf(const BlockPlan& b, int32_t ch) {
  std::vector<const FramePlan*> out;
  for (const FramePlan& f : b.frames)
    if (ch < 0 || int32_t(f.channel) == ch) out.push_back(&f);
  return out;
}

// Compares frame by frame and in order. The size check comes first and stops the test, so the loop
// never indexes past either vector.
void ExpectSameFrames(const std::vector<ReadFrameResult>& got, const std::vector<const FramePlan*>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PtsOf(got[i].info), want[i]->pts_us);
    EXPECT_EQ(got[i].info.FrameType, want[i]->type);
    EXPECT_EQ(got[i].info.Channel, want[i]->channel);
    EXPECT_EQ(got[i].info.Length, want[i]->payload.size());
    EXPECT_EQ(got[i].payload, want[i]->payload);
  }
}

// The parameter is PartPlan::fmt_version, so every read below runs once on each block layout.
class FormatVersion : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FormatVersion, ReadsOneChannelAndAllChannelsAsWritten) {
  TestImage img("dr_read_basic");
  PartPlan part;
  part.fmt_version = GetParam();
  const BlockPlan block = TwoChannelBlock(7);
  ASSERT_TRUE(img.Write(part, {block}));
  CReadDisk* h = img.Open();
  ASSERT_NE(h, nullptr);

  for (int32_t ch : {0, 1}) {
    SCOPED_TRACE(ch);
    // SegmentRecord takes the block's layout, the block's number and the channel, and gives a
    // record of that channel's segment.
    const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, uint32_t(ch));
    ReadSession* s = DR_StartRead(h, 0, &rec);
    ASSERT_NE(s, nullptr);
    int32_t end = 0;
    ExpectSameFrames(ReadAll(h, s, &end), FramesOf(block, ch));
    // The code that stopped ReadAll is kept in end: 1 means the record ran out, while -1 would be
    // an error.
    EXPECT_EQ(end, 1);
    EXPECT_EQ(DR_StopRead(h, s), 0);
  }

  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  // Second argument 1 reads all channels. The channel-0 record still fixes where the segment lies,
  // and all 31 frames come out in stored order.
  ReadSession* all = DR_StartRead(h, 1, &rec);
  ASSERT_NE(all, nullptr);
  int32_t end = 0;
  ExpectSameFrames(ReadAll(h, all, &end), FramesOf(block, -1));
  EXPECT_EQ(end, 1);
  EXPECT_EQ(DR_StopRead(h, all), 0);

  // A unit read hands out every frame in stored order.
  ReadSession* unit = DR_StartUnitRead(h, 0);
  ASSERT_NE(unit, nullptr);
  ExpectSameFrames(ReadAll(h, unit, &end, Step::kUnit), FramesOf(block, -1));
  EXPECT_EQ(end, 1);
  EXPECT_EQ(DR_StopUnitRead(h, unit), 0);
}

// Value 1 gives the large layout and value 0 the small one.
INSTANTIATE_TEST_SUITE_P(LargeAndSmallLayout, FormatVersion, ::testing::Values(1u, 0u));

TEST(ReadFrames, TimeWindowGraceAndEnd) {
  TestImage img("dr_read_window");
  BlockPlan b;
  b.rec_time = uint32_t(kT0);
  b.rec_seq = 1;
  b.frames = {MakeFrame(kT0, 1, 0, 100), MakeFrame(kT0 + 1, 0, 0, 100),
              MakeFrame(kT0 - 5, 0, 0, 100),   // 5 s before the start: still delivered
              MakeFrame(kT0 - 6, 0, 0, 100),   // 6 s before: ends the record
              MakeFrame(kT0 + 2, 0, 0, 100)};
  BlockPlan c;
  c.rec_time = uint32_t(kT0);
  c.rec_seq = 2;
  c.frames = {MakeFrame(kT0, 1, 0, 100), MakeFrame(kT0 + 5, 0, 0, 100),
              MakeFrame(kT0 + 7, 3, 0, 100),   // audio after the window's end: delivered
              MakeFrame(kT0 + 7, 0, 0, 100),   // video after the end: ends the record
              MakeFrame(kT0 + 8, 0, 0, 100)};
  PartPlan part;
  ASSERT_TRUE(img.Write(part, {b, c}));
  CReadDisk* h = img.Open();

  // Block 0's record gives the frames at kT0 and kT0 + 1, then the one 5 s early, which makes
  // three. The frame 6 s early ends the read, so the one at kT0 + 2 behind it is never delivered.
  RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  ReadSession* s = DR_StartRead(h, 0, &rec);
  int32_t end = 0;
  std::vector<ReadFrameResult> got = ReadAll(h, s, &end);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(PtsOf(got[2].info), (kT0 - 5) * 1000000);
  EXPECT_EQ(end, 1);
  DR_StopRead(h, s);

  rec = SegmentRecord(img.layouts()[1], 1, 0);
  rec.EndTime = uint32_t(kT0 + 5);  // the search clipped the end
  s = DR_StartRead(h, 0, &rec);
  got = ReadAll(h, s, &end);
  // Window kT0 to kT0 + 5: the frames at 0 and 5 s come, the audio at 7 s is still handed out, and
  // the video at 7 s ends the read, so three frames come and the last is of type 3.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].info.FrameType, 3u);
  EXPECT_EQ(end, 1);
  DR_StopRead(h, s);
}

// Fifteen seconds of one channel with key frames at 0, 5 and 10 s.
BlockPlan GopBlock(uint32_t channels) {
  BlockPlan b;
  b.rec_time = uint32_t(kT0);
  b.rec_seq = 3;
  // Each second gets one frame per channel, so all channels share the key times 0, 5 and 10 s;
  // payloads grow as 64 + i bytes.
  for (int i = 0; i < 15; ++i)
    for (uint32_t ch = 0; ch < channels; ++ch) b.frames.push_back(MakeFrame(kT0 + i, i % 5 == 0 ? 1 : 0, ch, 64 + i));
  return b;
}

TEST(ReadFrames, SeekTimeLandsOnKeyFrames) {
  TestImage img("dr_read_seek");
  ASSERT_TRUE(img.Write(PartPlan(), {GopBlock(1)}));
  CReadDisk* h = img.Open();
  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  ReadSession* s = DR_StartRead(h, 0, &rec);
  const struct {
    int64_t seek_to;
    int64_t key_at;
  } cases[] = {{kT0 + 6, kT0 + 10}, {kT0 + 3, kT0 + 5}, {kT0 + 5, kT0 + 5}, {kT0 - 100, kT0}, {kT0 + 100, kT0 + 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seek_to - kT0);
    const int64_t pts = c.seek_to * 1000000;
    ASSERT_EQ(DR_SeekTime(h, s, &pts), 0);
    const ReadFrameResult r = ReadOne(h, s);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.info.FrameType, 1u);
    EXPECT_EQ(PtsOf(r.info), c.key_at * 1000000);
  }
  // Byte positioning goes to the first key frame once the target is passed.
  const uint32_t bytes = 64 * 3;
  // Payloads start at 64 bytes, so 64 * 3 bytes are passed within the first three frames, before 5
  // s; the key frame after that point is the one at 5 s. This holds even though the last time seek
  // left the session at 10 s.
  EXPECT_EQ(DR_SeekPos(h, s, &bytes), 0);
  const ReadFrameResult r = ReadOne(h, s);
  EXPECT_EQ(PtsOf(r.info), (kT0 + 5) * 1000000);
  // A null time pointer is refused with -1.
  EXPECT_EQ(DR_SeekTime(h, s, nullptr), -1);
  DR_StopRead(h, s);
}

TEST(ReadFrames, ClippedStartBeginsAtKeyFrameOfTheStart) {
  TestImage img("dr_read_clip");
  ASSERT_TRUE(img.Write(PartPlan(), {GopBlock(1)}));
  CReadDisk* h = img.Open();
  RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  // The start moves to 6 s, between the key frames at 5 and 10 s. The read begins at the next key
  // frame, 10 s, not at the one before the start.
  rec.StartTime = uint32_t(kT0 + 6);
  ReadSession* s = DR_StartRead(h, 0, &rec);
  ReadFrameResult r = ReadOne(h, s);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(PtsOf(r.info), (kT0 + 10) * 1000000);
  DR_StopRead(h, s);
}

TEST(ReadFrames, KeyFrameStepsOneChannel) {
  TestImage img("dr_read_isteps");
  ASSERT_TRUE(img.Write(PartPlan(), {GopBlock(1)}));
  CReadDisk* h = img.Open();
  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  ReadSession* s = DR_StartRead(h, 0, &rec);
  // The session stands on the key frame at 0 s; the first step passes it.
  ReadFrameResult r = ReadOne(h, s, Step::kNextI);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(PtsOf(r.info), (kT0 + 5) * 1000000);
  r = ReadOne(h, s, Step::kNextI);
  EXPECT_EQ(PtsOf(r.info), (kT0 + 10) * 1000000);
  // No key frame lies after 10 s in the record, so the step returns 1, the end code.
  EXPECT_EQ(ReadOne(h, s, Step::kNextI).code, 1);
  // Sequential reading goes on after the key frame reached.
  r = ReadOne(h, s);
  EXPECT_EQ(PtsOf(r.info), (kT0 + 11) * 1000000);

  // Backwards: set up at the current frame, then the first key frame after it is handed out
  // and each further step goes one key frame back.
  const int64_t pts = (kT0 + 1) * 1000000;
  ASSERT_EQ(DR_SeekTime(h, s, &pts), 0);  // lands on 5 s
  std::vector<int64_t> seen;
  for (int i = 0; i < 4; ++i) {
    r = ReadOne(h, s, Step::kPrevI);
    if (r.code != 0) break;
    seen.push_back(PtsOf(r.info) / 1000000 - kT0);
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{10, 5, 0}));
  // Once at 0 s, no earlier key frame is left, so the step returns 1.
  EXPECT_EQ(ReadOne(h, s, Step::kPrevI).code, 1);
  DR_StopRead(h, s);
}

TEST(ReadFrames, KeyFrameStepsAllChannelsTieGoesToLowerChannel) {
  TestImage img("dr_read_isteps_all");
  ASSERT_TRUE(img.Write(PartPlan(), {GopBlock(2)}));
  CReadDisk* h = img.Open();
  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  ReadSession* s = DR_StartRead(h, 1, &rec);
  std::vector<std::pair<int64_t, uint32_t>> seen;
  int32_t end = 0;
  for (const ReadFrameResult& r : ReadAll(h, s, &end, Step::kNextI))
    seen.push_back({PtsOf(r.info) / 1000000 - kT0, r.info.Channel});
  EXPECT_EQ(end, 1);
  // Both channels have key frames at the same times, and at each time channel 0 comes before
  // channel 1.
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, uint32_t>>{{5, 0}, {5, 1}, {10, 0}, {10, 1}}));

  DR_StopRead(h, s);
  // A new session starts again at the record's start. Stepping backwards first hands out the key
  // frames after it, at 5 s, then goes back to 0 s, with channel 0 first at each time.
  s = DR_StartRead(h, 1, &rec);
  seen.clear();
  for (const ReadFrameResult& r : ReadAll(h, s, &end, Step::kPrevI))
    seen.push_back({PtsOf(r.info) / 1000000 - kT0, r.info.Channel});
  EXPECT_EQ(seen, (std::vector<std::pair<int64_t, uint32_t>>{{5, 0}, {5, 1}, {0, 0}, {0, 1}}));
  DR_StopRead(h, s);
}

TEST(ReadFrames, ChannelOutsideTheBitmapHasNoArrays) {
  // Channel 1 has frames and index counts but no bit: its arrays are absent, and channel
  // 2's arrays follow channel 0's directly.
  TestImage img("dr_read_bitmap");
  BlockPlan b = GopBlock(3);
  b.explicit_bitmap = true;
  // Bits 0 and 2 are set, so channel 1 is left out of the bitmap even though GopBlock wrote frames
  // for it.
  b.chn_bitmap = 0x5;
  ASSERT_TRUE(img.Write(PartPlan(), {b}));
  CReadDisk* h = img.Open();
  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 2);
  ReadSession* s = DR_StartRead(h, 0, &rec);
  const int64_t pts = (kT0 + 7) * 1000000;
  // Channel 2 lands on its 10 s key frame only if its index arrays are found right after channel
  // 0's.
  ASSERT_EQ(DR_SeekTime(h, s, &pts), 0);
  ReadFrameResult r = ReadOne(h, s);
  EXPECT_EQ(r.info.Channel, 2u);
  EXPECT_EQ(PtsOf(r.info), (kT0 + 10) * 1000000);
  DR_StopRead(h, s);
  ChannelInfo_t info;
  RecordItem_t rec1 = rec;
  rec1.UnitId = UnitIdOf(0, 1, 0);
  // Channel 1 has no bitmap bit, so asking for its info fails with -1.
  EXPECT_EQ(DR_GetInfo(h, &info, &rec1), -1);
}

TEST(ReadFrames, EstimatedAndScannedRecords) {
  TestImage img("dr_read_flags");
  BlockPlan none = GopBlock(1);
  none.index = IndexKind::kNone;
  BlockPlan extended = GopBlock(1);
  extended.index = IndexKind::kExtended;
  // Of block 1's frames, only the first 7 are counted in its extended index.
  extended.indexed_frames = 7;
  ASSERT_TRUE(img.Write(PartPlan(), {none, extended}));
  CReadDisk* h = img.Open();

  // Flag 1: no index; the record covers the whole block from the frame area's start.
  RecordItem_t est{};
  est.UnitId = UnitIdOf(0, 0, 0);
  est.StartTime = uint32_t(kT0);
  est.EndTime = uint32_t(kT0 + 43200);
  est.Size = 0x3C00000;
  est.Flag = 1;
  ReadSession* s = DR_StartRead(h, 0, &est);
  int32_t end = 0;
  // EndTime lies 12 hours on, yet the read ends with the block after its 15 frames, returning end
  // code 1.
  EXPECT_EQ(ReadAll(h, s, &end).size(), 15u);
  EXPECT_EQ(end, 1);
  const int64_t pts = (kT0 + 6) * 1000000;
  // A record with flag 1 has no index to search, so seeking by time returns -1.
  EXPECT_EQ(DR_SeekTime(h, s, &pts), -1);
  DR_StopRead(h, s);

  // Flag 2: the size field carries the segment's start in the frame area.
  RecordItem_t scanned{};
  scanned.UnitId = UnitIdOf(1, 0, 0);
  scanned.StartTime = uint32_t(kT0 + 5);
  scanned.EndTime = uint32_t(kT0 + 14);
  // frame_pos[5] is where block 1's key frame at 5 s starts in the frame area.
  scanned.Size = img.layouts()[1].frame_pos[5];
  scanned.Flag = 2;
  s = DR_StartRead(h, 0, &scanned);
  std::vector<ReadFrameResult> got = ReadAll(h, s, &end);
  // The read runs from the 5 s frame through 14 s, which is ten frames.
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(PtsOf(got[0].info), (kT0 + 5) * 1000000);
  DR_StopRead(h, s);
}

TEST(ReadFrames, ReadsLargerThanTheCache) {
  TestImage img("dr_read_large");
  PartPlan part;
  part.blk_count = 1;
  // A single 4 MiB block leaves room for the 1.5 MB payload and the others.
  part.blk_size = 4 * 1024 * 1024;
  BlockPlan b;
  b.rec_time = uint32_t(kT0);
  b.rec_seq = 1;
  // A payload beyond the cache, one above the direct-read size, small ones between.
  const uint32_t sizes[] = {600, 1500000, 700, 70000, 20, 1023999, 100000, 5};
  for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i)
    b.frames.push_back(MakeFrame(kT0 + int64_t(i), i == 0 ? 1 : 0, 0, sizes[i], uint32_t(i)));
  ASSERT_TRUE(img.Write(part, {b}));
  CReadDisk* h = img.Open();
  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  ReadSession* s = DR_StartRead(h, 0, &rec);
  int32_t end = 0;
  // Every payload, small or larger than the cache, must come back byte for byte.
  ExpectSameFrames(ReadAll(h, s, &end), FramesOf(b, 0));
  DR_StopRead(h, s);
}

TEST(ReadFrames, ChannelInfoFromTheBlockHead) {
  TestImage img("dr_read_info");
  BlockPlan b = TwoChannelBlock(4);
  b.pre_rec_time = 10;
  b.alm_delay_time = 20;
  b.vehicle_num = "AB-1234";
  b.vehicle_id = "VIN0123456789";
  ChannelPropPlan& p = b.prop[1];
  // A negative bitrate checks that the signed field comes through as it is.
  p.bitrate = -5;
  p.vtype = 1;
  p.frame_rate = 25;
  p.resolution = 5;
  p.gop = 50;
  p.sample = 8000;
  p.bit_width = 16;
  p.audio_frame_len = 320;
  p.atype = 3;
  p.reserved = 9;
  ASSERT_TRUE(img.Write(PartPlan(), {b}));
  CReadDisk* h = img.Open();
  RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 1);
  // 77 is a channel the block never recorded; DR_GetInfo overwrites it with the UnitId's channel,
  // 1.
  rec.Channel = 77;
  ChannelInfo_t info;
  ASSERT_EQ(DR_GetInfo(h, &info, &rec), 0);
  EXPECT_EQ(rec.Channel, 1u);
  EXPECT_EQ(info.pre_RecTime, 10u);
  EXPECT_EQ(info.AlmDelayTime, 20u);
  EXPECT_EQ(info.Channel, 1u);
  EXPECT_EQ(info.VType, 1u);
  EXPECT_EQ(info.FrameRate, 25u);
  EXPECT_EQ(info.AType, 3u);
  EXPECT_EQ(info.Bitrate, -5);
  EXPECT_EQ(info.gop, 50u);
  EXPECT_EQ(info.Sample, 8000u);
  EXPECT_EQ(info.BitWidth, 16u);
  EXPECT_EQ(info.audio_frame_len, 320u);
  EXPECT_EQ(info.Reserved, 9u);
  EXPECT_EQ(info.Resolution, 5u);
  EXPECT_STREQ(info.VehicleNum, "AB-1234");
  EXPECT_STREQ(info.VehicleID, "VIN0123456789");

  // A channel the block did not record: -1 and a zeroed record.
  rec.UnitId = UnitIdOf(0, 5, 0);
  EXPECT_EQ(DR_GetInfo(h, &info, &rec), -1);
  EXPECT_EQ(info.FrameRate, 0u);
  EXPECT_EQ(info.VehicleNum[0], '\0');
  // A null info pointer or a null handle returns -1.
  EXPECT_EQ(DR_GetInfo(h, nullptr, &rec), -1);
  EXPECT_EQ(DR_GetInfo(nullptr, &info, &rec), -1);
}

TEST(ReadFrames, PayloadSlotDiscipline) {
  // Every call gets a null slot and releases it, whatever it returned; LeakSanitizer checks.
  TestImage img("dr_read_free");
  ASSERT_TRUE(img.Write(PartPlan(), {GopBlock(2)}));
  CReadDisk* h = img.Open();
  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 1);
  ReadSession* s = DR_StartRead(h, 0, &rec);
  int codes[3] = {};
  for (int i = 0; i < 60; ++i) {
    FrameInfo_t info;
    unsigned char* payload = nullptr;
    // Calls 3, 10, 17 and so on step by key frame, and the rest read the next frame. After the
    // end, each call keeps returning a code.
    const int32_t code = i % 7 == 3 ? DR_ReadNextIFrame(h, s, &info, &payload) : DR_ReadFrame(h, s, &info, &payload);
    ASSERT_GE(code, -1);
    ASSERT_LE(code, 1);
    // Codes -1, 0 and 1 go to slots 0, 1 and 2; the asserts above keep the index in range.
    codes[code + 1]++;
    EXPECT_EQ(DR_FreeFrame(&payload), 0);
  }
  EXPECT_GT(codes[1], 0);  // frames
  EXPECT_GT(codes[2], 0);  // end
  unsigned char* none = nullptr;
  // Freeing a slot that is already null still returns 0.
  EXPECT_EQ(DR_FreeFrame(&none), 0);
  FrameInfo_t info;
  unsigned char* payload = nullptr;
  EXPECT_EQ(DR_ReadFrame(h, nullptr, &info, &payload), -1);
  EXPECT_EQ(DR_ReadFrame(nullptr, s, &info, &payload), -1);
  // A null session is refused with -1, and the real session still stops with 0 afterwards.
  EXPECT_EQ(DR_StopRead(h, nullptr), -1);
  EXPECT_EQ(DR_StopRead(h, s), 0);
}

}  // namespace
}  // namespace trevask_test
