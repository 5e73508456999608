// Damaged and hostile images: every frame delivered is one of the frames planted, exactly
// as planted (time, type, channel, length and bytes), none comes from past the damage or
// outside the frame area, and every read ends with one of the interface's codes; nothing
// crashes (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>
#include <unistd.h>

#include "tests/disk_reader/read_test_support.h"

namespace trevask_test {
namespace {

constexpr int64_t kT0 = 1500000000;

BlockPlan GoodBlock(uint32_t seq, int64_t t0) {
  BlockPlan b;
  b.rec_time = uint32_t(t0);
  b.rec_seq = seq;
  for (int i = 0; i < 12; ++i) {
    b.frames.push_back(MakeFrame(t0 + i, i % 4 == 0 ? 1 : 0, 0, 150 + i * 11));
    b.frames.push_back(MakeFrame(t0 + i, i % 4 == 0 ? 1 : 0, 1, 90 + i));
    if (i % 5 == 2) b.frames.push_back(MakeEventFrame(t0 + i, 0, 1ull << i));
  }
  return b;
}

// The frames planted in blocks 0 and 1, found by time, type and channel (unique in these
// blocks), with their block and their place in it.
class Planted {
 public:
  Planted() {
    const BlockPlan blocks[2] = {GoodBlock(5, kT0), GoodBlock(6, kT0 + 12)};
    for (uint32_t b = 0; b < 2; ++b) {
      for (size_t i = 0; i < blocks[b].frames.size(); ++i) {
        const FramePlan& f = blocks[b].frames[i];
        frames_[Key(f.pts_us, f.type, f.channel)] = Place{b, i, f.payload};
      }
    }
    block0_count_ = blocks[0].frames.size();
  }
  struct Place {
    uint32_t block;
    size_t index;
    std::vector<uint8_t> payload;
  };
  // The planted frame a delivered one is, or null when it is none of them (or differs from
  // it in length or bytes).
  const Place* Find(const ReadFrameResult& r) const {
    const auto it = frames_.find(Key(PtsOf(r.info), r.info.FrameType, r.info.Channel));
    if (it == frames_.end() || r.info.Length != it->second.payload.size() || r.payload != it->second.payload) {
      return nullptr;
    }
    return &it->second;
  }
  size_t block0_count() const { return block0_count_; }

 private:
  using FrameKey = std::tuple<int64_t, uint32_t, uint32_t>;
  static FrameKey Key(int64_t pts, uint32_t type, uint32_t channel) { return FrameKey{pts, type, channel}; }
  std::map<FrameKey, Place> frames_;
  size_t block0_count_ = 0;
};

const Planted& PlantedFrames() {
  static const Planted planted;
  return planted;
}

// Every delivered frame is a planted one, as planted. Records are positioned through the
// block's index, which may lead past a damaged frame to the intact ones after it.
void ExpectPlanted(const std::vector<ReadFrameResult>& got) {
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NE(PlantedFrames().Find(got[k]), nullptr)
        << "frame " << k << " at " << PtsOf(got[k].info) << " type " << got[k].info.FrameType << " channel "
        << got[k].info.Channel << " length " << got[k].info.Length << " is not as planted";
  }
}

struct Patch {
  const char* name;
  std::function<void(TestImage&)> apply;
  bool foreign;  // the head no longer describes a readable partition
  size_t intact;  // frames of block 0, from its start, that stay readable as planted
  int32_t unit_end;  // how reading block 0 frame by frame ends after them
};

constexpr size_t kAll = SIZE_MAX;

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
  for (const FramePlan& f : GoodBlock(5, kT0).frames) iframes += f.type == 1;
  return IndexAt(img) + 260 + 16 * iframes;
}

void Truncate(TestImage& img, uint64_t size) { ASSERT_EQ(::truncate(img.path().c_str(), off_t(size)), 0); }

// Every kind of read, from records good and bad, from their start and positioned by time
// and by bytes: the codes are the interface's, whatever comes is as planted, and a foreign
// part gives nothing.
void ExerciseEverything(CReadDisk* h, bool foreign) {
  const uint32_t units[] = {UnitIdOf(0, 0, 0), UnitIdOf(0, 1, 0), UnitIdOf(0, 0, 1), UnitIdOf(0, 40, 0),
                            UnitIdOf(0, 0, 300), UnitIdOf(1, 0, 0), UnitIdOf(7, 0, 0), 0xFFFFFFFFu};
  for (uint32_t unit : units) {
    for (uint32_t flag : {0u, 1u, 2u, 9u}) {
      for (int32_t all : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "unit " << unit << " flag " << flag << " all " << all);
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
        for (bool seek : {false, true}) {
          ReadSession* s = DR_StartRead(h, all, &rec);
          ASSERT_NE(s, nullptr);
          if (seek) {
            const int64_t pts = (kT0 + 5) * 1000000;
            const int32_t seek_code = DR_SeekTime(h, s, &pts);
            EXPECT_TRUE(seek_code == 0 || seek_code == -1);
            const uint32_t bytes = 500;
            EXPECT_EQ(DR_SeekPos(h, s, &bytes), 0);
          }
          for (Step step : {Step::kNextI, Step::kPrevI, Step::kFrame, Step::kUnit}) {
            int32_t end = 0;
            const std::vector<ReadFrameResult> got = ReadAll(h, s, &end, step, 2000);
            EXPECT_TRUE(end == 1 || end == -1) << "code " << end;
            if (foreign) {
              EXPECT_TRUE(got.empty());
            }
            ExpectPlanted(got);
          }
          EXPECT_EQ(DR_StopRead(h, s), 0);
        }
      }
    }
  }
  ReadSession* u = DR_StartUnitRead(h, 70000);
  EXPECT_EQ(ReadOne(h, u, Step::kUnit).code, -1);
  DR_StopUnitRead(h, u);
}

// Block 0 frame by frame: its first `intact` frames exactly as planted, in order, then the
// read ends with `end`.
void ExpectUnitRead(CReadDisk* h, size_t intact, int32_t end) {
  ReadSession* u = DR_StartUnitRead(h, 0);
  int32_t code = 0;
  const std::vector<ReadFrameResult> got = ReadAll(h, u, &code, Step::kUnit, 2000);
  DR_StopUnitRead(h, u);
  const size_t want = std::min(intact, PlantedFrames().block0_count());
  ASSERT_EQ(got.size(), want);
  for (size_t k = 0; k < got.size(); ++k) {
    const Planted::Place* place = PlantedFrames().Find(got[k]);
    ASSERT_NE(place, nullptr) << "frame " << k << " not as planted";
    EXPECT_EQ(place->block, 0u);
    EXPECT_EQ(place->index, k);
  }
  EXPECT_EQ(code, end);
}

TEST(ReadCorruption, DamagedImagesGiveErrorCodes) {
  const Patch patches[] = {
      {"intact", [](TestImage&) {}, false, kAll, 1},
      {"frame size beyond the frame area", [](TestImage& i) { i.PokeLE32(FrameAt(i, 3) + 20, 0xFFFFFFF0u); }, false,
       3, 1},
      {"frame size one byte past the frame area",
       [](TestImage& i) {
         const uint64_t area = IndexAt(i) - Block0() - 2048;
         i.PokeLE32(FrameAt(i, 4) + 20, uint32_t(area - i.layouts()[0].frame_pos[4] - 24 + 1));
       },
       false, 4, 1},
      {"broken magic mid-block", [](TestImage& i) { i.PokeLE32(FrameAt(i, 6) + 8, 0x12345678); }, false, 6, 1},
      {"huge I-frame count", [](TestImage& i) { i.PokeLE32(IndexAt(i), 0x10000000u); }, false, kAll, 1},
      {"counts overflowing 32 bits",
       [](TestImage& i) {
         i.PokeLE32(IndexAt(i), 0x40000000u);
         i.PokeLE32(IndexAt(i) + 4, 0xC0000000u);
       },
       false, kAll, 1},
      {"huge event count", [](TestImage& i) { i.PokeLE32(IndexAt(i) + 64 * 4, 0xFFFFFFFFu); }, false, kAll, 1},
      {"bitmap drops a channel with counts", [](TestImage& i) { i.PokeLE32(Block0() + 68, 0x2); }, false, kAll, 1},
      {"I-frame positions outside the frame area",
       [](TestImage& i) {
         for (int k = 0; k < 6; ++k) i.PokeLE32(FirstIFrameEntry(i) + 16 * k + 8, 0xFFFFFF00u - k);
       },
       false, kAll, 1},
      {"I-frame position inside a payload", [](TestImage& i) { i.PokeLE32(FirstIFrameEntry(i) + 16 + 8, 7); }, false,
       kAll, 1},
      {"segment start outside the frame area",
       [](TestImage& i) { i.PokeLE32(FirstSegmentEntry(i) + 8, 0xFFFFFFF0u); }, false, kAll, 1},
      {"segment ends before it starts", [](TestImage& i) { i.PokeLE32(FirstSegmentEntry(i) + 4, 1); }, false, kAll,
       1},
      {"block head not valid", [](TestImage& i) { i.PokeLE32(Block0(), 0); }, false, kAll, 1},
      {"end marker zeroed", [](TestImage& i) { i.PokeLE64(Block0() + 2048 + i.layouts()[0].frame_area_end, 0); },
       false, kAll, 1},
      {"image ends inside block 1", [](TestImage& i) { Truncate(i, Block0() + i.part().blk_size + 900); }, false,
       kAll, 1},
      // The block's tail is gone with the rest of it: the block cannot be opened at all.
      {"image ends inside block 0", [](TestImage& i) { Truncate(i, FrameAt(i, 5)); }, false, 0, -1},
      {"foreign flag", [](TestImage& i) { i.PokeLE32(0, 0xAA55AA55u); }, true, 0, -1},
      {"no blocks", [](TestImage& i) { i.PokeLE32(8, 0); }, true, 0, -1},
      {"more blocks than a UnitId holds", [](TestImage& i) { i.PokeLE32(8, 65537); }, true, 0, -1},
      {"blocks beyond the partition", [](TestImage& i) { i.PokeLE32(8, 1000); }, true, 0, -1},
      {"block size zero", [](TestImage& i) { i.PokeLE32(12, 0); }, true, 0, -1},
      {"block size leaves no frame area", [](TestImage& i) { i.PokeLE32(12, 4096); }, true, 0, -1},
      {"bad-block table outside the partition", [](TestImage& i) { i.PokeLE32(16, 0xFFFFFFF0u); }, true, 0, -1},
      {"counter table outside the partition", [](TestImage& i) { i.PokeLE32(20, 0xFFFFFFF0u); }, true, 0, -1},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    TestImage img("dr_corrupt");
    PartPlan part;
    part.blk_count = 3;
    ASSERT_TRUE(img.Write(part, {GoodBlock(5, kT0), GoodBlock(6, kT0 + 12)}));
    p.apply(img);
    CReadDisk* h = img.Open();
    ASSERT_NE(h, nullptr);
    ExpectUnitRead(h, p.intact, p.unit_end);
    ExerciseEverything(h, p.foreign);
  }
}

TEST(ReadCorruption, MissingDeviceAndOverlongPath) {
  CReadDisk* h = DR_Read_Init("/nonexistent/trevask.img", 0, 1 << 30);
  ASSERT_NE(h, nullptr);  // a handle whose reads fail
  ExpectUnitRead(h, 0, -1);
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
  ASSERT_TRUE(img.Write(PartPlan(), {GoodBlock(1, kT0)}));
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
