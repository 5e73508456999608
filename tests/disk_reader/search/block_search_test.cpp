// One block turned into records and events: the record rule's clipping and sizes, event
// masks and filters, locked channels, blocks without index, and index completion by
// scanning the frames written after the stored index.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/search/PartIo.h"
#include "disk_reader/search/SearchBlock.h"
#include "tests/disk_reader/search/search_image.h"
#include "tests/support/test_support.h"

using namespace searchtest;

namespace {

struct Found {
  std::vector<RecordItem_t> records;
  std::vector<EventItem_t> events;
};

Found SearchUnit(const std::string& image, uint32_t block, const char* password = nullptr) {
  Found f;
  CSearchDisk* h = DR_Search_Init(image.c_str(), 0, 1ull << 40);
  EXPECT_NE(h, nullptr);
  if (password) DR_SearchCheckEncrypt(h, password);
  CCommList<RecordItem_t> records;
  CCommList<EventItem_t> events;
  const int32_t n = DR_SearchUnit(h, block, &records, &events);
  EXPECT_EQ(n, records.count);
  for (auto* p = records.head; p; p = p->next) f.records.push_back(p->item);
  for (auto* p = events.head; p; p = p->next) f.events.push_back(p->item);
  DR_FreeSearchUnit(&records, &events);
  DR_Search_Quit(h);
  return f;
}

std::vector<RecordItem_t> MergedSearch(const std::string& image, SearchCond cond) {
  std::vector<RecordItem_t> out;
  CSearchDisk* h = DR_Search_Init(image.c_str(), 0, 1ull << 40);
  CCommList<RecordItem_t> records;
  const int32_t n = DR_Search(h, &cond, &records);
  EXPECT_EQ(n, records.count);
  for (auto* p = records.head; p; p = p->next) out.push_back(p->item);
  DR_FreeSearch(&records);
  DR_Search_Quit(h);
  return out;
}

Part OneBlock(const Block& b) {
  Part p;
  p.blocks.push_back(b);
  return p;
}

}  // namespace

// The record rule, seen through the merged search's window on a one-segment block.
TEST(BlockSearch, RecordRuleClipsToTheWindow) {
  qortest::ScratchDir dir("block_rule");
  Block b;
  b.rec_time = 100;
  b.rec_seq = 1;
  b.chn_bitmap = 1;
  b.segs[0] = {{100, 200, 64, 5000, 1000}};
  b.tail_start = 100;
  b.tail_end = 200;
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, OneBlock(b)));
  struct Case {
    uint32_t start, end;
    bool listed;
    uint32_t u, w, size;
  } cases[] = {
      {150, 300, true, 150, 200, 500},   // clipped start: share of the bytes
      {100, 150, true, 100, 150, 500},   // clipped end
      {100, 199, true, 100, 200, 1000},  // one second of tolerance at the end
      {100, 200, true, 100, 200, 1000},
      {199, 300, false, 0, 0, 0},        // one second left: not listed
      {201, 300, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    const auto got = MergedSearch(img, SearchCond{0, c.start, c.end, 0});
    if (!c.listed) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].StartTime, c.u);
    EXPECT_EQ(got[0].EndTime, c.w);
    EXPECT_EQ(got[0].Size, c.size);
    EXPECT_EQ(got[0].Flag, 0u);
    EXPECT_EQ(got[0].UnitId, 0u);
  }
}

TEST(BlockSearch, ChannelsMasksLocksAndIndexLayout) {
  qortest::ScratchDir dir("block_masks");
  Block b;
  b.rec_time = 1000;
  b.rec_seq = 7;
  // Channel 2 has counts but no bit: it contributes no array bytes.
  b.chn_bitmap = (1u << 1) | (1u << 3);
  b.iframes[1] = {{1000 * 1000000LL, 0}, {1010 * 1000000LL, 100}};
  b.iframes[2] = {{1, 2}, {3, 4}, {5, 6}};
  b.iframes[3] = {{1000 * 1000000LL, 50}};
  b.segs[1] = {{1000, 1100, 0, 900, 9000}, {1200, 1300, 1000, 1900, 4000}};
  b.segs[2] = {{1, 2, 3, 4, 5}};
  b.segs[3] = {{1000, 1300, 50, 2000, 7000}};
  b.events = {{0x100000000ull, 1050 * 1000000LL, 10}, {0x4, 1060 * 1000000LL, 20}, {0x8, 1250 * 1000000LL, 30}};
  b.tail_start = 1000;
  b.tail_end = 1300;
  Part p;
  p.encrypt = 1;
  p.encrypt_map = 1u << 3;
  p.cipher = "open sesame";
  p.blocks.push_back(Block{});  // block 0 unused
  p.blocks.push_back(b);
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));

  // Nothing is locked before a password was refused; records come segment index first.
  Found f = SearchUnit(img, 1);
  ASSERT_EQ(f.records.size(), 3u);
  EXPECT_EQ(f.records[0].UnitId, (1u << 16) | (1u << 9) | 0u);
  EXPECT_EQ(f.records[1].UnitId, (1u << 16) | (3u << 9) | 0u);
  EXPECT_EQ(f.records[2].UnitId, (1u << 16) | (1u << 9) | 1u);
  // Without a filter a record takes its first event with a non-zero low word.
  EXPECT_EQ(f.records[0].EventType, 0x4u);
  EXPECT_EQ(f.records[1].EventType, 0x4u);
  EXPECT_EQ(f.records[2].EventType, 0x8u);
  EXPECT_EQ(f.records[1].StartTime, 1000u);
  EXPECT_EQ(f.records[1].EndTime, 1300u);
  EXPECT_EQ(f.records[1].Size, 7000u);
  ASSERT_EQ(f.events.size(), 3u);
  EXPECT_EQ(f.events[2].EventRef, 65536u + 2);
  EXPECT_EQ(f.events[2].EventTime, 1250u);

  // A refused password locks the channels of EncryptMap; the right one unlocks them.
  f = SearchUnit(img, 1, "wrong");
  ASSERT_EQ(f.records.size(), 2u);
  EXPECT_EQ(f.records[0].Channel, 1u);
  EXPECT_EQ(f.records[1].Channel, 1u);
  EXPECT_EQ(SearchUnit(img, 1, "open sesame").records.size(), 3u);

  // A filter keeps only the records with a matching event.
  const auto filtered = MergedSearch(img, SearchCond{0x8, 0, 0xFFFFFFFF, -1});
  ASSERT_EQ(filtered.size(), 1u);
  EXPECT_EQ(filtered[0].EventType, 0x8u);
  EXPECT_EQ(filtered[0].StartTime, 1240u);
  EXPECT_EQ(filtered[0].EndTime, 1280u);
}

// Bit 63 of an event type is a type bit like the others: a record keeps the whole 64-bit
// type of its event, and only a filter that no event of the segment matches leaves the
// segment out. Without a filter a record takes its first event whose low word is set.
TEST(BlockSearch, EventTypesWithBit63) {
  qortest::ScratchDir dir("block_bit63");
  constexpr uint64_t kBit63 = 0x8000000000000000ull;
  struct Case {
    uint64_t type;  // of the block's one event, at 1050 inside the segment [1000, 1100]
    uint64_t filter;
    bool listed;
    uint64_t mask;  // the record's event type
  } cases[] = {
      {kBit63 | 1, 0, true, kBit63 | 1},     {kBit63 | 1, 1, true, kBit63 | 1},
      {kBit63 | 1, kBit63, true, kBit63 | 1}, {kBit63 | 1, 2, false, 0},
      {kBit63, 0, true, 0},                   {kBit63, kBit63, true, kBit63},
      {kBit63, 1, false, 0},                  {0x4, 0, true, 0x4},
      {0x4, 0x4, true, 0x4},                  {0x4, kBit63, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << c.type << " filter 0x" << c.filter);
    Block b;
    b.rec_time = 1000;
    b.rec_seq = 3;
    b.chn_bitmap = 1;
    b.segs[0] = {{1000, 1100, 0, 900, 9000}};
    b.events = {{c.type, 1050 * 1000000LL, 10}};
    b.tail_start = 1000;
    b.tail_end = 1100;
    const std::string img = dir.File("p.img");
    ASSERT_TRUE(WriteImage(img, OneBlock(b)));

    // The block's record rule with the filter.
    trevask::PartIo io;
    ASSERT_TRUE(io.Open(img.c_str(), 0, PartBytes(OneBlock(b))));
    trevask::BlockGeometry geo{};
    ASSERT_TRUE(trevask::MakeBlockGeometry(0x10000, 1, &geo));
    trevask::CSearchBlock block(&io, geo);
    CCommList<RecordItem_t> records;
    EXPECT_EQ(block.Search(0, 0, 0xFFFFFFFF, -1, 0, c.filter, &records, nullptr), c.listed ? 1 : 0);
    if (c.listed && records.head) {
      EXPECT_EQ(records.head->item.EventType, c.mask);
      EXPECT_EQ(records.head->item.StartTime, 1000u);
      EXPECT_EQ(records.head->item.EndTime, 1100u);
    }
    records.RemoveAll();

    // The unit search takes no filter: the record is always listed, with its event.
    if (c.filter == 0) {
      const Found f = SearchUnit(img, 0);
      EXPECT_EQ(f.records.size(), 1u);
      if (!f.records.empty()) {
        EXPECT_EQ(f.records[0].EventType, c.mask);
      }
      EXPECT_EQ(f.events.size(), 1u);
      if (!f.events.empty()) {
        EXPECT_EQ(f.events[0].EventType, c.type);
      }
    }

    // The merged search applies the filter to the event's period [1040, 1080]; without one
    // the recording around the period comes too.
    const auto merged = MergedSearch(img, SearchCond{c.filter, 0, 0xFFFFFFFF, -1});
    std::vector<uint64_t> types;
    for (const RecordItem_t& r : merged) types.push_back(r.EventType);
    if (c.filter == 0) {
      EXPECT_EQ(types, (std::vector<uint64_t>{0, c.type, 0}));
    } else if (c.type & c.filter) {
      EXPECT_EQ(types, std::vector<uint64_t>{c.type});
      if (merged.size() == 1) {
        EXPECT_EQ(merged[0].StartTime, 1040u);
        EXPECT_EQ(merged[0].EndTime, 1080u);
      }
    } else {
      EXPECT_TRUE(merged.empty());
    }
  }
}

TEST(BlockSearch, BlockWithoutIndexGivesEstimates) {
  qortest::ScratchDir dir("block_noindex");
  const uint32_t day = 86400 * 20000;
  struct Case {
    uint32_t rec_time, end;
  } cases[] = {
      {day + 3600, day + 3600 + 43200},  // half a day
      {day + 50000, day + 86400},        // never past midnight
      {day, day},                        // started at midnight: start equals end
  };
  for (const Case& c : cases) {
    Block b;
    b.rec_time = c.rec_time;
    b.rec_seq = 3;
    b.chn_bitmap = 0x5;
    b.index = IndexState::kNone;
    b.segs[0] = {{1, 2, 3, 4, 5}};
    Part p;
    p.encrypt = 1;
    p.encrypt_map = 0x4;
    p.cipher = "pw";
    p.blocks.push_back(b);
    const std::string img = dir.File("p.img");
    ASSERT_TRUE(WriteImage(img, p));
    // Channel 2 locked by a refused password: only channel 0 is estimated.
    const Found f = SearchUnit(img, 0, "nope");
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].StartTime, c.rec_time);
    EXPECT_EQ(f.records[0].EndTime, c.end);
    EXPECT_EQ(f.records[0].Size, 0x3C00000u);
    EXPECT_EQ(f.records[0].Flag, 1u);
    EXPECT_EQ(f.records[0].UnitId, 0u);
    EXPECT_TRUE(f.events.empty());
    std::remove(img.c_str());
  }
}

TEST(BlockSearch, ExtendedIndexIsCompletedByScanning) {
  qortest::ScratchDir dir("block_rebuild");
  const int64_t s = 1000000;
  Block b;
  b.rec_time = 1000;
  b.rec_seq = 5;
  b.chn_bitmap = 1;
  b.index = IndexState::kExtended;
  std::vector<uint8_t> event_payload(16, 0);
  event_payload[0] = 0x20;
  event_payload[9] = 1;
  b.frames = {
      {1000 * s, 1, 0, 100, {}},            // 0 key, indexed
      {1003 * s, 0, 0, 50, {}},             // 1
      {1005 * s, 1, 0, 100, {}},            // 2 key, last indexed
      {1010 * s, 0, 0, 40, {}},             // 3 extends the stored segment (5 s)
      {1026 * s, 0, 0, 60, {}},             // 4 16 s away: new segment
      {1030 * s, 4, 0, 16, event_payload},  // 5 listed event
      {1031 * s, 3, 0, 32, {}},             // 6 audio: adds nothing
      {1041 * s, 0, 0, 70, {}},             // 7 15 s away: extends
      {900 * s, 0, 0, 10, {}},              // 8 left from an earlier pass: ends the scan
      {1050 * s, 0, 0, 10, {}},             // 9 never reached
  };
  const std::vector<uint32_t> pos = FramePositions(b);
  b.iframes[0] = {{1000 * s, pos[0]}, {1005 * s, pos[2]}};
  b.segs[0] = {{1000, 1005, pos[0], pos[3], 3000}};
  Part p;
  p.blocks.push_back(b);
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));

  const Found f = SearchUnit(img, 0);
  ASSERT_EQ(f.records.size(), 2u);
  // Flag 2: the size field holds the segment's start in the frame area.
  EXPECT_EQ(f.records[0].Flag, 2u);
  EXPECT_EQ(f.records[0].StartTime, 1000u);
  EXPECT_EQ(f.records[0].EndTime, 1010u);
  EXPECT_EQ(f.records[0].Size, pos[0]);
  EXPECT_EQ(f.records[0].EventType, 0u);
  EXPECT_EQ(f.records[1].StartTime, 1026u);
  EXPECT_EQ(f.records[1].EndTime, 1041u);
  EXPECT_EQ(f.records[1].Size, pos[4]);
  EXPECT_EQ(f.records[1].UnitId, 1u);
  EXPECT_EQ(f.records[1].EventType, 0x20u);
  ASSERT_EQ(f.events.size(), 1u);
  EXPECT_EQ(f.events[0].EventTime, 1030u);

  // A second search of the same block gives the same (no segments added twice).
  const Found again = SearchUnit(img, 0);
  ASSERT_EQ(again.records.size(), 2u);
  EXPECT_EQ(again.records[1].EndTime, 1041u);
}

TEST(BlockSearch, DamagedIndexGivesNothing) {
  qortest::ScratchDir dir("block_damaged");
  Block b;
  b.rec_time = 1000;
  b.rec_seq = 2;
  b.chn_bitmap = 1;
  b.segs[0] = {{1000, 1100, 0, 10, 10}};
  struct Case {
    uint32_t index, value;
  } cases[] = {{32, 0xFFFFFFFFu}, {0, 0x40000000u}, {64, 0x10000000u}, {32, 3000}, {32, 170}};
  for (const Case& c : cases) {
    b.count_override = {{c.index, c.value}};
    Part p;
    p.blocks.push_back(b);
    const std::string img = dir.File("p.img");
    ASSERT_TRUE(WriteImage(img, p));
    EXPECT_TRUE(SearchUnit(img, 0).records.empty()) << c.index;
    std::remove(img.c_str());
  }
  // A block number beyond the partition gives nothing either.
  Part p;
  p.blocks.push_back(b);
  p.blocks[0].count_override.clear();
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));
  EXPECT_EQ(SearchUnit(img, 0).records.size(), 1u);
  EXPECT_TRUE(SearchUnit(img, 1).records.empty());
  EXPECT_TRUE(SearchUnit(img, 0xFFFF).records.empty());
}
