// Damaged and hostile images: every read ends with one of the interface's codes, delivered
// payloads are never larger than what the frame head says, and nothing crashes (the
// sanitizer build runs these too).
#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

#include "tests/disk_reader/read_test_support.h"

namespace trevask_test {
namespace {

constexpr int64_t kT0 = 1500000000;

BlockSpec GoodBlock(uint32_t seq, int64_t t0) {
  BlockSpec b;
  b.rec_time = uint32_t(t0);
  b.rec_seq = seq;
  for (int i = 0; i < 12; ++i) {
    b.frames.push_back(MakeFrame(t0 + i, i % 4 == 0 ? 1 : 0, 0, 150 + i * 11));
    b.frames.push_back(MakeFrame(t0 + i, i % 4 == 0 ? 1 : 0, 1, 90 + i));
    if (i % 5 == 2) b.frames.push_back(MakeEventFrame(t0 + i, 0, 1ull << i));
  }
  return b;
}

struct Patch {
  const char* name;
  std::function<void(TestImage&)> apply;
  bool foreign;  // the head no longer describes a readable partition
};

uint64_t Block0() { return kBlocksStart; }
uint64_t FrameAt(const TestImage& img, size_t i) { return Block0() + 2048 + img.layouts()[0].frame_pos[i]; }
uint64_t IndexAt(const TestImage& img) {
  const uint64_t reserved = (512 + img.part().blk_size / 256 + 4095) / 4096 * 4096;
  return Block0() + img.part().blk_size - reserved;
}
// Offset of the first I-frame entry and of channel 0's first segment entry in block 0.
uint64_t FirstIFrameEntry(const TestImage& img) { return IndexAt(img) + 260; }
uint64_t FirstSegmentEntry(const TestImage& img) {
  size_t iframes = 0;
  for (const FrameSpec& f : GoodBlock(5, kT0).frames) iframes += f.type == 1;
  return IndexAt(img) + 260 + 16 * iframes;
}

void Truncate(TestImage& img, uint64_t size) { ASSERT_EQ(::truncate(img.path().c_str(), off_t(size)), 0); }

void ExerciseEverything(CReadDisk* h, bool foreign) {
  const uint32_t units[] = {UnitIdOf(0, 0, 0), UnitIdOf(0, 1, 0), UnitIdOf(0, 0, 1), UnitIdOf(0, 40, 0),
                            UnitIdOf(0, 0, 300), UnitIdOf(1, 0, 0), UnitIdOf(7, 0, 0), 0xFFFFFFFFu};
  for (uint32_t unit : units) {
    for (uint32_t flag : {0u, 1u, 2u, 9u}) {
      for (int32_t all : {0, 1}) {
        RecordItem_t rec{};
        rec.UnitId = unit;
        rec.StartTime = uint32_t(kT0 + 1);
        rec.EndTime = uint32_t(kT0 + 8);
        rec.Size = flag == 2 ? 0xFFFFFF00u : 1000;
        rec.Flag = flag;
        ChannelInfo_t info;
        const int32_t info_code = DR_GetInfo(h, &info, &rec);
        EXPECT_TRUE(info_code == 0 || info_code == -1);
        if (foreign) {
          EXPECT_EQ(info_code, -1);
        }
        ReadSession* s = DR_StartRead(h, all, &rec);
        ASSERT_NE(s, nullptr);
        const int64_t pts = (kT0 + 5) * 1000000;
        const int32_t seek = DR_SeekTime(h, s, &pts);
        EXPECT_TRUE(seek == 0 || seek == -1);
        const uint32_t bytes = 500;
        EXPECT_EQ(DR_SeekPos(h, s, &bytes), 0);
        for (Step step : {Step::kNextI, Step::kPrevI, Step::kFrame, Step::kUnit}) {
          int32_t end = 0;
          const std::vector<ReadFrameResult> got = ReadAll(h, s, &end, step, 2000);
          EXPECT_TRUE(end == 1 || end == -1) << "code " << end;
          if (foreign) {
            EXPECT_TRUE(got.empty());
          }
          for (const ReadFrameResult& r : got) EXPECT_EQ(r.payload.size(), r.info.Length);
        }
        EXPECT_EQ(DR_StopRead(h, s), 0);
      }
    }
  }
  ReadSession* u = DR_StartUnitRead(h, 0);
  int32_t end = 0;
  const std::vector<ReadFrameResult> got = ReadAll(h, u, &end, Step::kUnit, 2000);
  EXPECT_TRUE(end == 1 || end == -1);
  if (foreign) {
    EXPECT_EQ(end, -1);
  }
  DR_StopUnitRead(h, u);
  u = DR_StartUnitRead(h, 70000);
  EXPECT_EQ(ReadOne(h, u, Step::kUnit).code, -1);
  DR_StopUnitRead(h, u);
}

TEST(ReadCorruption, DamagedImagesGiveErrorCodes) {
  const Patch patches[] = {
      {"intact", [](TestImage&) {}, false},
      {"frame size beyond the frame area", [](TestImage& i) { i.PokeLE32(FrameAt(i, 3) + 20, 0xFFFFFFF0u); }, false},
      {"frame size one byte past the frame area",
       [](TestImage& i) {
         const uint64_t area = IndexAt(i) - Block0() - 2048;
         i.PokeLE32(FrameAt(i, 4) + 20, uint32_t(area - i.layouts()[0].frame_pos[4] - 24 + 1));
       },
       false},
      {"broken magic mid-block", [](TestImage& i) { i.PokeLE32(FrameAt(i, 6) + 8, 0x12345678); }, false},
      {"huge I-frame count", [](TestImage& i) { i.PokeLE32(IndexAt(i), 0x10000000u); }, false},
      {"counts overflowing 32 bits",
       [](TestImage& i) {
         i.PokeLE32(IndexAt(i), 0x40000000u);
         i.PokeLE32(IndexAt(i) + 4, 0xC0000000u);
       },
       false},
      {"huge event count", [](TestImage& i) { i.PokeLE32(IndexAt(i) + 64 * 4, 0xFFFFFFFFu); }, false},
      {"bitmap drops a channel with counts", [](TestImage& i) { i.PokeLE32(Block0() + 68, 0x2); }, false},
      {"I-frame positions outside the frame area",
       [](TestImage& i) {
         for (int k = 0; k < 6; ++k) i.PokeLE32(FirstIFrameEntry(i) + 16 * k + 8, 0xFFFFFF00u - k);
       },
       false},
      {"I-frame position inside a payload", [](TestImage& i) { i.PokeLE32(FirstIFrameEntry(i) + 16 + 8, 7); }, false},
      {"segment start outside the frame area",
       [](TestImage& i) { i.PokeLE32(FirstSegmentEntry(i) + 8, 0xFFFFFFF0u); }, false},
      {"segment ends before it starts", [](TestImage& i) { i.PokeLE32(FirstSegmentEntry(i) + 4, 1); }, false},
      {"block head not valid", [](TestImage& i) { i.PokeLE32(Block0(), 0); }, false},
      {"end marker zeroed", [](TestImage& i) { i.PokeLE64(Block0() + 2048 + i.layouts()[0].frame_area_end, 0); },
       false},
      {"image ends inside block 1", [](TestImage& i) { Truncate(i, Block0() + i.part().blk_size + 900); }, false},
      {"image ends inside block 0", [](TestImage& i) { Truncate(i, FrameAt(i, 5)); }, false},
      {"foreign flag", [](TestImage& i) { i.PokeLE32(0, 0xAA55AA55u); }, true},
      {"no blocks", [](TestImage& i) { i.PokeLE32(8, 0); }, true},
      {"more blocks than a UnitId holds", [](TestImage& i) { i.PokeLE32(8, 65537); }, true},
      {"blocks beyond the partition", [](TestImage& i) { i.PokeLE32(8, 1000); }, true},
      {"block size zero", [](TestImage& i) { i.PokeLE32(12, 0); }, true},
      {"block size leaves no frame area", [](TestImage& i) { i.PokeLE32(12, 4096); }, true},
      {"bad-block table outside the partition", [](TestImage& i) { i.PokeLE32(16, 0xFFFFFFF0u); }, true},
      {"counter table outside the partition", [](TestImage& i) { i.PokeLE32(20, 0xFFFFFFF0u); }, true},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    TestImage img("dr_corrupt");
    PartSpec part;
    part.blk_count = 3;
    ASSERT_TRUE(img.Write(part, {GoodBlock(5, kT0), GoodBlock(6, kT0 + 12)}));
    p.apply(img);
    CReadDisk* h = img.Open();
    ASSERT_NE(h, nullptr);
    ExerciseEverything(h, p.foreign);
  }
}

TEST(ReadCorruption, MissingDeviceAndOverlongPath) {
  CReadDisk* h = DR_Read_Init("/nonexistent/trevask.img", 0, 1 << 30);
  ASSERT_NE(h, nullptr);  // a handle whose reads fail
  ExerciseEverything(h, true);
  EXPECT_EQ(DR_ReadCheckEncrypt(h, "x"), -1);
  EXPECT_EQ(DR_Read_Quit(h), 0);
  EXPECT_EQ(DR_Read_Quit(nullptr), -1);

  const std::string longest(127, 'a');
  h = DR_Read_Init(longest.c_str(), 0, 1 << 20);
  EXPECT_NE(h, nullptr);
  DR_Read_Quit(h);
  const std::string too_long(128, 'a');
  EXPECT_EQ(DR_Read_Init(too_long.c_str(), 0, 1 << 20), nullptr);
  EXPECT_EQ(DR_Read_Init(nullptr, 0, 1 << 20), nullptr);
  // A partition beyond the 63-bit offset range is refused as well.
  EXPECT_EQ(DR_Read_Init("/tmp/x", 0x7FFFFFFFFFFFFFF0ull, 0x100), nullptr);
}

TEST(ReadCorruption, SessionsBelongToTheirHandle) {
  TestImage img("dr_owner");
  ASSERT_TRUE(img.Write(PartSpec(), {GoodBlock(1, kT0)}));
  CReadDisk* a = img.Open();
  CReadDisk* b = img.Open();
  const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, 0);
  ReadSession* s = DR_StartRead(a, 0, &rec);
  EXPECT_EQ(ReadOne(b, s).code, -1);
  EXPECT_EQ(DR_StopRead(b, s), -1);
  EXPECT_EQ(ReadOne(a, s).code, 0);
  EXPECT_EQ(DR_StopRead(a, s), 0);
}

}  // namespace
}  // namespace trevask_test
