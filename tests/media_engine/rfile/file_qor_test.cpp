// The QOR reader over recordings built from the media fixtures: frames per channel, the
// info block, time seek, key-frame steps, side data and unclosed files.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

#include "media_engine/RFile/FileQor.h"
#include "media_engine/RFile/RecFile.h"
#include "common/BFrameRecord.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/media_engine/rfile/read_all.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/test_support.h"

using namespace qortest;

namespace {

// Keeps the recording's frames whose stored channel number matches, in file order.
std::vector<QorFrame> FramesOf(const QorRecording& rec, uint32_t channel) {
  std::vector<QorFrame> out;
  for (const QorFrame& f : rec.frames)
    if (f.channel == channel) out.push_back(f);
  return out;
}

class QorReaderTest : public ::testing::Test {
 protected:
  // A recording built from missing media fixtures fails the test here instead of passing with
  // nothing to compare.
  void SetUp() override {
    rec_ = MakeFixtureRecording();
    if (rec_.frames.empty()) GTEST_FAIL() << "media fixtures missing";
    ASSERT_TRUE(WriteQorFile(path_, rec_));
  }
  std::unique_ptr<CRecFile> Open(int32_t n, int32_t* result = nullptr) {
    int32_t r = 1;
    std::unique_ptr<CRecFile> reader(CreateRecFile(n, path_.c_str(), nullptr, 0, 0, &r));
    if (result) *result = r;
    return reader;
  }
  ScratchDir dir_{"qor_reader"};
  std::string path_ = dir_.File("fixture.qor");
  QorRecording rec_;
};

// Index 0 opens channel 0 and index 1 opens channel 2, the fixture's two channels. Every frame
// must match in kind, pts and bytes. The expected counts are three key frames, 72 other pictures,
// 100 sound blocks on channel 0 only and three side-data records.
TEST_F(QorReaderTest, EachChannelReadsBackExactly) {
  for (int32_t n : {0, 1}) {
    const uint32_t channel = n == 0 ? 0 : 2;
    int32_t result = -1;
    auto reader = Open(n, &result);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(result, 0);
    const std::vector<QorFrame> want = FramesOf(rec_, channel);
    const std::vector<Got> got = ReadAll(reader.get());
    ASSERT_EQ(got.size(), want.size()) << "channel " << channel;
    int kinds[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].kind, want[i].kind) << i;
      EXPECT_EQ(got[i].pts, static_cast<int64_t>(want[i].pts)) << i;
      EXPECT_EQ(got[i].payload, want[i].payload) << i;
      ++kinds[got[i].kind];
    }
    EXPECT_EQ(kinds[0], 3);  // a key frame every 25 of 75 pictures
    EXPECT_EQ(kinds[1], 72);
    EXPECT_EQ(kinds[2], channel == 0 ? 100 : 0);  // 2 s of 20 ms sound blocks of 104 bytes
    EXPECT_EQ(kinds[3], 3);
  }
}

TEST_F(QorReaderTest, InfoBlock) {
  for (int32_t n : {0, 1}) {
    auto reader = Open(n);
    ASSERT_NE(reader, nullptr);
    RecFileInfo_t info;
    reader->GetInfo(&info);
    // 1700000000 s: 2023-11-14 22:13:20, broken down without a time zone.
    EXPECT_EQ(info.start.wYear, 2023);
    EXPECT_EQ(info.start.wMonth, 11);
    EXPECT_EQ(info.start.wDay, 14);
    EXPECT_EQ(info.start.wHour, 22);
    EXPECT_EQ(info.start.wMinute, 13);
    EXPECT_EQ(info.start.wSecond, 20);
    EXPECT_EQ(info.start.wDayOfWeek, 0);
    EXPECT_EQ(info.start.wMilliseconds, 0);
    // The duration runs from the first to the last key frame, not to the last frame. Channel 2
    // starts 20000 pts after channel 0.
    EXPECT_EQ(info.duration, 2000);  // first to last key frame: 50 pictures of 40 ms
    EXPECT_EQ(info.channel, n == 0 ? 0 : 2);
    EXPECT_EQ(info.first_pts, static_cast<int64_t>(kFixturePts0 + (n == 0 ? 0 : 20000)));
    EXPECT_EQ(info.alarm, 1);
    EXPECT_EQ(info.channel_count, 2);
    EXPECT_EQ(info.hevc, 0);
    // end_pts, io_names_present and watermark stay zero for this file.
    EXPECT_EQ(info.end_pts, 0);
    EXPECT_EQ(reader->io_names_present, 0);
    EXPECT_EQ(reader->watermark, 0);
  }
}

TEST_F(QorReaderTest, TimeSeekAndKeyFrameSteps) {
  auto reader = Open(1);  // channel 2
  ASSERT_NE(reader, nullptr);
  const int64_t ch2_0 = static_cast<int64_t>(kFixturePts0 + 20000);
  FramePacket_t* p = nullptr;

  // Into the second group: reading resumes at its key frame.
  EXPECT_EQ(reader->SeekTime(ch2_0 + 1500000, 0), 0);
  ASSERT_EQ(reader->ReadFrame(&p), 0);
  EXPECT_EQ(p->kind, 0);
  EXPECT_EQ(p->pts, ch2_0 + 1000000);
  reader->FreeFrame(p);
  ASSERT_EQ(reader->ReadFrame(&p), 0);
  EXPECT_EQ(p->pts, ch2_0 + 1040000);
  reader->FreeFrame(p);

  // Before the channel's first key frame: nothing moves.
  EXPECT_EQ(reader->SeekTime(ch2_0 - 1, 0), 0);
  ASSERT_EQ(reader->ReadFrame(&p), 0);
  EXPECT_EQ(p->pts, ch2_0 + 1080000);
  reader->FreeFrame(p);

  // Key-frame steps from the start deliver only this channel's key frames.
  EXPECT_EQ(reader->SeekFirst(), 0);
  std::vector<int64_t> keys;
  while (reader->ReadNextIFrame(&p) == 0) {
    EXPECT_EQ(p->kind, 0);
    keys.push_back(p->pts);
    reader->FreeFrame(p);
  }
  EXPECT_EQ(keys, (std::vector<int64_t>{ch2_0, ch2_0 + 1000000, ch2_0 + 2000000}));
  // After the last key frame, a backward step also returns 1.
  EXPECT_EQ(reader->ReadPrevIFrame(&p), 1);
  // Reading on after the steps continues behind the last key frame read.
  EXPECT_EQ(reader->SeekTime(ch2_0 + 1000000, 0), 0);
  ASSERT_EQ(reader->ReadNextIFrame(&p), 0);
  EXPECT_EQ(p->pts, ch2_0 + 1000000);
  reader->FreeFrame(p);
  ASSERT_EQ(reader->ReadFrame(&p), 0);
  EXPECT_EQ(p->pts, ch2_0 + 1040000);
  reader->FreeFrame(p);
}

TEST_F(QorReaderTest, SideDataArrivesAsStored) {
  auto reader = Open(0);
  ASSERT_NE(reader, nullptr);
  std::vector<Got> side;
  for (const Got& g : ReadAll(reader.get()))
    if (g.kind == kPacketSideData) side.push_back(g);
  ASSERT_EQ(side.size(), 3u);
  GpsInfo_t gps;
  // The first record carries status 'V' and yields no valid position. The second is stored byte
  // for byte as GpsRecord('A', 40).
  EXPECT_FALSE(BFrameGetValidGps(side[0].payload.data(), side[0].payload.size(), &gps));  // 'V'
  ASSERT_TRUE(BFrameGetValidGps(side[1].payload.data(), side[1].payload.size(), &gps));
  EXPECT_EQ(gps.lat_deg, 40);
  EXPECT_EQ(gps.heading, 9000);
  EXPECT_EQ(side[1].payload, GpsRecord('A', 40));
}

TEST_F(QorReaderTest, PoolRunsDryWhenPacketsAreKept) {
  auto reader = Open(0);
  ASSERT_NE(reader, nullptr);
  FramePacket_t* held[5];
  // Keeping five packets without freeing them exhausts the reader's supply. The sixth read fails
  // with kRecReadFailed, not the end, and reading resumes once they are freed.
  for (FramePacket_t*& p : held) ASSERT_EQ(reader->ReadFrame(&p), 0);
  FramePacket_t* p = nullptr;
  EXPECT_EQ(reader->ReadFrame(&p), kRecReadFailed);  // not the end: the frame could not be handed out
  for (FramePacket_t* h : held) reader->FreeFrame(h);
  EXPECT_EQ(reader->ReadFrame(&p), 0);
  reader->FreeFrame(p);
}

TEST(QorReader, UnclosedFileStopsAfterLastIndexedKeyFrame) {
  ScratchDir dir("qor_reader_unclosed");
  const std::string path = dir.File("u.qor");
  const QorRecording rec = MakeSyntheticRecording();
  ASSERT_TRUE(WriteQorFile(path, rec));
  // With this head field patched, the reader stops after the last key frame in the index. Each
  // channel then yields only its frames among the first last_key + 1 frames of the file.
  ASSERT_TRUE(Patch32(path, 24 + 52, 0x401000));
  size_t last_key = 0;
  for (size_t k = 0; k < rec.frames.size(); ++k)
    if (rec.frames[k].kind == 0) last_key = k;
  for (uint32_t channel : {0u, 1u}) {
    CFileQor reader(static_cast<int32_t>(channel));
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, 0, 0), 0);
    EXPECT_EQ(static_cast<int>(ReadAll(&reader).size()), CountChannel(rec, channel, last_key + 1));
  }
}

TEST(QorReader, ChannelMaskWithoutLowChannelsLeavesInfoZero) {
  ScratchDir dir("qor_reader_mask");
  const std::string path = dir.File("m.qor");
  QorRecording rec = MakeSyntheticRecording();
  // Mask 0x100 has no bit set among the low channels. Open still returns 0, but GetInfo leaves
  // every byte of the info zero.
  rec.channel_mask = 0x100;
  ASSERT_TRUE(WriteQorFile(path, rec));
  CFileQor reader(0);
  EXPECT_EQ(reader.Open(path.c_str(), nullptr, 0, 0), 0);
  RecFileInfo_t info;
  reader.GetInfo(&info);
  const RecFileInfo_t zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

TEST(QorReader, UnreadableFileGivesASafeEmptyReader) {
  ScratchDir dir("qor_reader_empty");
  int32_t result = -1;
  // For a missing file, a reader is still returned with result 0. Reads and key-frame steps return
  // 1, SeekTime and repeated Close calls return 0, and p is never set.
  std::unique_ptr<CRecFile> reader(CreateRecFile(0, dir.File("missing.qor").c_str(), nullptr, 0, 0, &result));
  ASSERT_NE(reader, nullptr);  // callers rely on this
  EXPECT_EQ(result, 0);
  FramePacket_t* p = nullptr;
  EXPECT_EQ(reader->SeekFirst(), 1);
  EXPECT_EQ(reader->ReadFrame(&p), 1);
  EXPECT_EQ(reader->ReadNextIFrame(&p), 1);
  EXPECT_EQ(reader->ReadPrevIFrame(&p), 1);
  EXPECT_EQ(reader->SeekTime(0, 0), 0);
  EXPECT_EQ(reader->Close(), 0);
  EXPECT_EQ(reader->Close(), 0);
  EXPECT_EQ(p, nullptr);
}

TEST(QorReader, ChannelWithoutFramesFailsToOpen) {
  ScratchDir dir("qor_reader_noframes");
  const std::string path = dir.File("n.qor");
  QorRecording rec = MakeSyntheticRecording();
  // Claiming an empty channel makes CreateRecFile return null with result 1.
  rec.channel_mask = 0x7;  // claims channel 2, which holds nothing
  ASSERT_TRUE(WriteQorFile(path, rec));
  int32_t result = -1;
  EXPECT_EQ(CreateRecFile(2, path.c_str(), nullptr, 0, 0, &result), nullptr);
  EXPECT_EQ(result, 1);
}

TEST(QorReader, FrameBeyondTheFirstBufferIsDelivered) {
  ScratchDir dir("qor_reader_big");
  const std::string path = dir.File("b.qor");
  QorRecording rec = MakeSyntheticRecording();
  // The 3 MiB payload with its varying pattern must arrive whole and in order.
  std::vector<uint8_t>& big = rec.frames[2].payload;  // channel 0's second picture
  big.resize(3 << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + (i >> 16));
  ASSERT_TRUE(WriteQorFile(path, rec));
  CFileQor reader(0);
  ASSERT_EQ(reader.Open(path.c_str(), nullptr, 0, 0), 0);
  const std::vector<Got> got = ReadAll(&reader);
  ASSERT_EQ(static_cast<int>(got.size()), CountChannel(rec, 0, rec.frames.size()));
  EXPECT_EQ(got[1].payload, big);
}

}  // namespace
