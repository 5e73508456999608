// The reader of recordings on recorder disks, on images with real pictures: the channel
// choice, the block path, every frame and side-data record as the disk holds it, the end
// limit, seeks (also in a block without index), key-frame steps and passwords.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/RFile/File3521.h"
#include "platform/debug_output.h"
#include "tests/disk_reader/support/RecorderScene.h"
#include "tests/media_engine/rfile/disk_scene.h"
#include "tests/support/system_time.h"
#include "tests/support/test_support.h"

namespace {

using namespace disktest;
using trevask_test::BlockPlan;
using trevask_test::FramePlan;
using trevask_test::PartPlan;

struct Packet {
  int32_t kind;
  int64_t pts;
  std::vector<uint8_t> bytes;
};

// Packets until the reader stops; the code it stopped with goes to *end.
std::vector<Packet> ReadAll(CRecFile* r, int32_t* end, size_t limit = 10000) {
  std::vector<Packet> out;
  for (size_t i = 0; i < limit; ++i) {
    FramePacket_t* p = nullptr;
    *end = r->ReadFrame(&p);
    if (*end != kRecReadOk) break;
    out.push_back({p->kind, p->pts, std::vector<uint8_t>(p->data, p->data + p->length)});
    r->FreeFrame(p);
  }
  return out;
}

Packet ReadOne(CRecFile* r) {
  int32_t end = 0;
  std::vector<Packet> one = ReadAll(r, &end, 1);
  return one.empty() ? Packet{-1, 0, {}} : one[0];
}

// Collects trace lines.
struct Traces {
  Traces() { plat::SetDebugSink(&Traces::Sink, this); }
  ~Traces() { plat::SetDebugSink(nullptr, nullptr); }
  static void Sink(const char* text, void* user) {
    std::string line(text);
    if (line != "\n") static_cast<Traces*>(user)->lines.push_back(line);
  }
  std::vector<std::string> lines;
};

class DiskReader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeDiskScene(dir_.File("disk.img"), &scene_)) << kDiskSceneMissing;
    drive_.reset(new trevask_test::DriveZero(scene_.path));
  }
  std::unique_ptr<CFile3521> OpenChannel(uint32_t ch, const std::string& path, int32_t* code = nullptr) {
    std::unique_ptr<CFile3521> r(new CFile3521(ch));
    const int32_t c = r->Open(path.c_str(), nullptr, 0, 0);
    if (code) *code = c;
    return r;
  }
  // The frames of one channel in block 0, in disk order.
  std::vector<FramePlan> Planted(uint32_t block, uint32_t ch) const {
    std::vector<FramePlan> out;
    for (const FramePlan& f : scene_.blocks[block].frames)
      if (f.channel == ch) out.push_back(f);
    return out;
  }

  qortest::ScratchDir dir_{"disk_reader"};
  DiskScene scene_;
  std::unique_ptr<trevask_test::DriveZero> drive_;
};

TEST_F(DiskReader, ChoiceCountsEveryMatchingSegmentInListOrder) {
  const std::string path = scene_.BlockPath(1, uint32_t(kBlock1T0), uint32_t(kBlock1T0 + 30), 3);
  const int32_t expected[] = {1, 1, 3, -1};
  for (int32_t n = 0; n < 4; ++n) EXPECT_EQ(ChooseDiskChannel(path.c_str(), n, nullptr, 0), expected[n]) << n;
  EXPECT_EQ(ChooseDiskChannel(path.c_str(), -1, nullptr, 0), -1);
  // Block 0's four channels, and the factory that asks the choice.
  for (int32_t n = 0; n < 5; ++n) {
    int32_t result = 77;
    std::unique_ptr<CRecFile> r(CreateRecFile(n, scene_.FourChannels().c_str(), nullptr, 0, 0, &result));
    if (n < 4) {
      ASSERT_NE(r, nullptr) << n;
      EXPECT_EQ(result, kRecOpenOk);
      RecFileInfo_t info;
      r->GetInfo(&info);
      EXPECT_EQ(info.channel, n);
      EXPECT_NE(dynamic_cast<CFile3521*>(r.get()), nullptr);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(result, kRecOpenFailed);
    }
  }
}

TEST_F(DiskReader, SegmentsMatchWithinTenSeconds) {
  const uint32_t s = uint32_t(kT0), e = uint32_t(kT0 + 2);
  const struct {
    uint32_t start, end;
    bool match;
  } cases[] = {{s, e, true},          {s - 10, e, true},      {s + 10, e + 10, true}, {s - 11, e, false},
               {s, e + 11, false},    {s + 11, e, false},     {s - 10, e - 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(int64_t(c.start) - s) + " " + std::to_string(int64_t(c.end) - e));
    const std::string path = scene_.BlockPath(0, c.start, c.end, 4);
    EXPECT_EQ(ChooseDiskChannel(path.c_str(), 0, nullptr, 0), c.match ? 0 : -1);
    int32_t code = -1;
    OpenChannel(0, path, &code);
    EXPECT_EQ(code, c.match ? kRecOpenOk : kRecOpenFailed);
  }
}

TEST_F(DiskReader, EveryFrameAndSideDataRecordAsTheDiskHoldsIt) {
  int32_t code = -1;
  std::unique_ptr<CFile3521> r = OpenChannel(0, scene_.FourChannels(), &code);
  ASSERT_EQ(code, kRecOpenOk);
  RecFileInfo_t info;
  r->GetInfo(&info);
  const SYSTEMTIME start = qortest::MakeSystemTime(2023, 11, 14, 22, 13, 20);  // no day of week
  EXPECT_EQ(0, std::memcmp(&info.start, &start, sizeof start));
  EXPECT_EQ(info.duration, 2000);
  EXPECT_EQ(info.channel, 0);
  EXPECT_EQ(info.first_pts, kT0 * 1000000);
  EXPECT_EQ(info.end_pts, (kT0 + 2) * 1000000);
  EXPECT_EQ(info.alarm, 0x4);  // the event's type inside the segment
  EXPECT_EQ(info.channel_count, 4);
  EXPECT_EQ(info.hevc, 0);

  int32_t end = 0;
  const std::vector<Packet> got = ReadAll(r.get(), &end);
  EXPECT_EQ(end, kRecReadEnd);
  const std::vector<FramePlan> planted = Planted(0, 0);
  ASSERT_EQ(got.size(), planted.size());
  // Records built from the disk's payloads, byte by byte.
  const std::vector<uint8_t> gps = trevask_test::GpsInfoPayload(48);
  std::vector<uint8_t> gps_record = {0x08, 0, 4, 0};
  gps_record.insert(gps_record.end(), gps.begin() + 8, gps.begin() + 28);
  gps_record.insert(gps_record.end(), 4, 0);
  const std::vector<uint8_t> gsensor_record = {0x01, 0, 4, 0, 0x88, 0xFF, 35, 0, 0xD5, 0x03, 100, 0, 0, 0, 0, 0};
  std::vector<uint8_t> event_record(148, 0);
  event_record[0] = 0x10;
  event_record[2] = 4;
  event_record[8] = 22;  // code 5: BLUES
  event_record[12] = 1;
  size_t side = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const FramePlan& f = planted[i];
    EXPECT_EQ(got[i].pts, f.pts_us);
    const int32_t kinds[] = {kPacketVideo, kPacketKeyVideo, kPacketVideo, kPacketAudio, kPacketAlarm, kPacketSideData,
                             kPacketSideData};
    EXPECT_EQ(got[i].kind, kinds[f.type]);
    if (f.type < 4) {
      EXPECT_EQ(got[i].bytes, f.payload);
      continue;
    }
    // In disk order: GPS, G-sensor, sub-kind 2, type 6, the event, the refused event.
    const std::vector<std::vector<uint8_t>> expected = {gps_record, gsensor_record, f.payload,
                                                        f.payload,  event_record,   f.payload};
    ASSERT_LT(side, expected.size());
    EXPECT_EQ(got[i].bytes, expected[side]) << "side-data frame " << side;
    ++side;
  }
  EXPECT_EQ(side, 6u);
  // After the end the reader stays at the end; SeekFirst starts again.
  EXPECT_EQ(r->ReadFrame(nullptr), kRecReadEnd);
  EXPECT_EQ(ReadOne(r.get()).kind, -1);
  EXPECT_EQ(r->SeekFirst(), 0);
  EXPECT_EQ(ReadOne(r.get()).pts, kT0 * 1000000);
}

TEST_F(DiskReader, FramesUpToOneSecondPastTheEndBelongToTheRecording) {
  std::unique_ptr<CFile3521> r =
      OpenChannel(0, scene_.BlockPath(3, uint32_t(kEndLimitT0), uint32_t(kEndLimitT0 + 2), 1));
  int32_t end = 0;
  const std::vector<Packet> got = ReadAll(r.get(), &end);
  EXPECT_EQ(end, kRecReadEnd);
  ASSERT_EQ(got.size(), size_t(kPictures) + 1);
  EXPECT_EQ(got.back().kind, kPacketAudio);
  EXPECT_EQ(got.back().pts, (kEndLimitT0 + 3) * 1000000);
}

TEST_F(DiskReader, SeeksAndKeyFrameSteps) {
  std::unique_ptr<CFile3521> r = OpenChannel(2, scene_.FourChannels());
  const int64_t t0 = kT0 * 1000000 + 2 * kStaggerUs;
  // The first key frame in or after the target's second (keys at 0, 1 and 2 s).
  const struct {
    int64_t target;
    int64_t key;
  } seeks[] = {{t0 + 1500000, t0 + 1000000}, {t0 + 2999999, t0 + 2000000}, {t0, t0}, {t0 + 9000000, t0 + 2000000}};
  for (const auto& s : seeks) {
    EXPECT_EQ(r->SeekTime(s.target, 0), 0);
    const Packet p = ReadOne(r.get());
    EXPECT_EQ(p.kind, kPacketKeyVideo);
    EXPECT_EQ(p.pts, s.key) << s.target;
  }
  // Key-frame steps go through the index; their packets hold the key pictures as stored.
  ASSERT_EQ(r->SeekTime(t0, 0), 0);
  FramePacket_t* p = nullptr;
  ASSERT_EQ(r->ReadNextIFrame(&p), 0);
  EXPECT_EQ(p->kind, kPacketKeyVideo);
  EXPECT_EQ(p->pts, t0 + 1000000);
  EXPECT_EQ(std::vector<uint8_t>(p->data, p->data + p->length), Planted(0, 2)[25].payload);
  r->FreeFrame(p);
  ASSERT_EQ(r->ReadNextIFrame(&p), 0);
  EXPECT_EQ(p->pts, t0 + 2000000);
  r->FreeFrame(p);
  EXPECT_EQ(r->ReadNextIFrame(&p), 1);
  EXPECT_EQ(r->ReadNextIFrame(nullptr), 1);
  // Without a session every call reports the end.
  r->Close();
  EXPECT_EQ(r->SeekFirst(), 1);
  EXPECT_EQ(r->SeekTime(t0, 0), 1);
  EXPECT_EQ(r->ReadFrame(&p), kRecReadEnd);
  EXPECT_EQ(r->ReadPrevIFrame(&p), 1);
}

// A block without index cannot seek on the disk: the reader starts its session again, so a
// replay after reading ahead and a seek both land where they should.
TEST_F(DiskReader, BlockWithoutIndexStartsAgainToSeek) {
  int32_t code = -1;
  std::unique_ptr<CFile3521> r = OpenChannel(0, scene_.NoIndex(), &code);
  ASSERT_EQ(code, kRecOpenOk);
  const int64_t t0 = kNoIndexT0 * 1000000;
  for (int i = 0; i < 7; ++i) ReadOne(r.get());
  EXPECT_EQ(r->SeekFirst(), 0);
  EXPECT_EQ(ReadOne(r.get()).pts, t0);
  const struct {
    int64_t target;
    int64_t key;  // -1: the recording ends
  } seeks[] = {{t0 + 1500000, t0 + 1000000}, {t0 + 1000000, t0 + 1000000}, {t0 + 2000001, t0 + 2000000},
               {t0, t0},                     {t0 + 3000000, -1}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.target - t0);
    EXPECT_EQ(r->SeekTime(s.target, 0), 0);
    const Packet p = ReadOne(r.get());
    if (s.key < 0) {
      EXPECT_EQ(p.kind, -1);
      continue;
    }
    EXPECT_EQ(p.kind, kPacketKeyVideo);
    EXPECT_EQ(p.pts, s.key);
    // Reading goes on with the frame after the key frame.
    EXPECT_EQ(ReadOne(r.get()).pts, s.key + kFrameUs);
  }
  EXPECT_EQ(r->SeekFirst(), 0);
  int32_t end = 0;
  EXPECT_EQ(ReadAll(r.get(), &end).size(), size_t(kPictures));
  EXPECT_EQ(end, kRecReadEnd);
}

TEST_F(DiskReader, HevcFlagFollowsTheVideoType) {
  int32_t code = -1;
  std::unique_ptr<CFile3521> r =
      OpenChannel(3, scene_.BlockPath(1, uint32_t(kBlock1T0), uint32_t(kBlock1T0 + 30), 3), &code);
  ASSERT_EQ(code, kRecOpenOk);
  RecFileInfo_t info;
  r->GetInfo(&info);
  EXPECT_EQ(info.hevc, 1);
  EXPECT_EQ(info.first_pts, (kBlock1T0 - 10) * 1000000);
  EXPECT_EQ(info.duration, 30000);
}

TEST_F(DiskReader, BlockPathsOffTheFormatAreRefusedWithOneTrace) {
  const std::string good = scene_.FourChannels();
  const struct {
    std::string path;
    const char* field;  // null: accepted
  } cases[] = {
      {good, nullptr},
      // Fewer digits in drive and block are the same fields.
      {"block\\0\\0\\" + std::to_string(scene_.part_length) + "\\0\\1700000000\\1700000002\\2\\4\\1700000000.3521",
       nullptr},
      {"block\\00000\\0\\" + std::to_string(scene_.part_length) + "\\0000\\1700000000\\1700000002\\2\\4\\1.3521",
       "drive"},
      {"block\\0000\\0\\" + std::to_string(scene_.part_length) + "\\-001\\1700000000\\1700000002\\2\\4\\1.3521",
       "block"},
      {"block\\0000\\0\\" + std::to_string(scene_.part_length) + "\\0000\\1700000000 \\1700000002\\2\\4\\1.3521",
       "start"},
      {"block\\0000\\0\\" + std::to_string(scene_.part_length) + "\\0000\\1700000000\\4294967296\\2\\4\\1.3521", "end"},
      {"block\\0000\\0\\" + std::to_string(scene_.part_length) + "\\0000\\1700000000\\1700000002\\2\\\\1.3521",
       "channel count"},
      {"block\\0000\\0\\" + std::to_string(scene_.part_length) + "\\0000\\1700000000\\1700000002\\2\\4\\1.3521x",
       "suffix"},
      {"BLOCK\\0000\\0\\1\\0000\\1\\2\\2\\4\\1.3521", "prefix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Traces traces;
    const int32_t channel = ChooseDiskChannel(c.path.c_str(), 0, nullptr, 0);
    int32_t code = -1;
    OpenChannel(0, c.path, &code);
    if (!c.field) {
      EXPECT_EQ(channel, 0);
      EXPECT_EQ(code, kRecOpenOk);
      EXPECT_TRUE(traces.lines.empty());
      continue;
    }
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(code, kRecOpenFailed);
    // One line for each of the two calls, naming the field.
    ASSERT_EQ(traces.lines.size(), 2u);
    for (const std::string& line : traces.lines)
      EXPECT_NE(line.find(std::string(c.field) + " field"), std::string::npos) << line;
  }
}

TEST(DiskReaderBlocks, BlockTenThousand) {
  qortest::ScratchDir dir("disk_reader_10000");
  PartPlan part;
  part.blk_count = 10001;
  part.blk_size = 16 * 1024;
  // The blocks before it are marked bad, so the end of the recording does not probe each.
  for (uint32_t i = 0; i < 10000; ++i) part.bad_blocks.push_back(i);
  BlockPlan b;
  b.rec_time = 1800000000;
  b.rec_seq = 1;
  for (int s = 0; s < 5; ++s) b.frames.push_back(trevask_test::MakeFrame(1800000000 + s, s == 0 ? 1 : 0, 0, 500));
  // Only block 10,000 is written; the image stays sparse.
  const std::string img = dir.File("big.img");
  {
    trevask_test::FileSink sink(img);
    trevask_test::ImageWriter writer(&sink, part);
    ASSERT_TRUE(writer.WriteHead());
    ASSERT_TRUE(writer.WriteBlock(10000, b));
  }
  trevask_test::DriveZero drive(img);
  trevask_test::ImageWriter sizing(nullptr, part);
  const BlockPath_t fields{0, 0, sizing.PartLength(), 10000, 1800000000u, 1800000004u, 4, 1, 1800000000u};
  char path[260];
  ASSERT_GT(FormatBlockPath(fields, path, sizeof path), 0);
  EXPECT_NE(std::string(path).find("\\10000\\"), std::string::npos);
  EXPECT_EQ(ChooseDiskChannel(path, 0, nullptr, 0), 0);
  CFile3521 r(0);
  ASSERT_EQ(r.Open(path, nullptr, 0, 0), kRecOpenOk);
  int32_t end = 0;
  EXPECT_EQ(ReadAll(&r, &end).size(), 5u);
  EXPECT_EQ(end, kRecReadEnd);
}

// A locked partition whose password fills a whole 40-byte entry.
TEST(DiskReaderPasswords, EntriesAreOfferedInOrderWithinTheirFortyBytes) {
  qortest::ScratchDir dir("disk_reader_pwd");
  const std::string cipher(40, 'k');
  PartPlan part;
  part.encrypt = 1;
  part.encrypt_map = 0x1;
  part.cipher_code = cipher;
  std::vector<BlockPlan> blocks(1);
  blocks[0].rec_time = 1800000000;
  blocks[0].rec_seq = 1;
  for (int s = 0; s < 5; ++s)
    for (uint32_t ch = 0; ch < 2; ++ch)
      blocks[0].frames.push_back(trevask_test::MakeFrame(1800000000 + s, s == 0 ? 1 : 0, ch, 200));
  const std::string img = dir.File("locked.img");
  ASSERT_TRUE(trevask_test::WriteImageFile(img, part, blocks));
  trevask_test::DriveZero drive(img);
  trevask_test::ImageWriter sizing(nullptr, part);
  const BlockPath_t fields{0, 0, sizing.PartLength(), 0, 1800000000u, 1800000004u, 4, 2, 1800000000u};
  char path[260];
  ASSERT_GT(FormatBlockPath(fields, path, sizeof path), 0);

  PwdItem_t wrong{}, right{}, unterminated;
  std::strcpy(wrong.text, "nope");
  std::strcpy(right.text, cipher.substr(0, 39).c_str());  // 39 characters: not the code
  std::memcpy(unterminated.text, cipher.data(), 40);       // all 40, no terminator
  const PwdItem_t right_list[] = {wrong, unterminated};
  const PwdItem_t wrong_list[] = {wrong, right};
  const struct {
    const char* name;
    const PwdItem_t* list;
    int32_t count;
    int32_t first_channel;  // the choice for n = 0
    int32_t read_end;       // how channel 0 ends when it opens
  } cases[] = {
      {"accepted", right_list, 2, 0, kRecReadEnd},
      {"refused", wrong_list, 2, 1, kRecReadEnd},  // the locked channel 0 is left out
      {"none", nullptr, 0, 0, kRecReadFailed},     // opens locked, ends at once
      {"count 0", right_list, 0, 0, kRecReadFailed},
      {"negative count", right_list, -1, 0, kRecReadFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseDiskChannel(path, 0, c.list, c.count), c.first_channel);
    CFile3521 r(0);
    const int32_t code = r.Open(path, c.list, c.count, 1);
    if (c.first_channel != 0) {
      EXPECT_EQ(code, kRecOpenFailed);
      continue;
    }
    ASSERT_EQ(code, kRecOpenOk);
    int32_t end = 0;
    const size_t frames = ReadAll(&r, &end).size();
    EXPECT_EQ(end, c.read_end);
    EXPECT_EQ(frames, c.read_end == kRecReadEnd ? 5u : 0u);
  }
}

}  // namespace
