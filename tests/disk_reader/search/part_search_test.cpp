// The ring of a partition: newest and oldest blocks, unit and bad-unit lists, days, the
// password of the search side, and termination on rings whose RecSeq values make no sense.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/dump/PrintDisk.h"
#include "disk_reader/format/MediaPart.h"
#include "disk_reader/search/SearchDisk.h"
#include "tests/disk_reader/search/search_image.h"
#include "tests/support/test_support.h"

using namespace searchtest;

namespace {

// Owns one search handle for an image path. DR_Search_Quit runs when the scope ends, so each case
// in a loop gets a fresh handle. Tests use the handle even for a device that cannot be read,
// because a non-null handle still comes back then.
struct Handle {
  explicit Handle(const std::string& img) : h(DR_Search_Init(img.c_str(), 0, 1ull << 40)) {}
  ~Handle() { DR_Search_Quit(h); }
  CSearchDisk* h;
};

// Copies the unit list, or the bad-unit list when bad is set, into a vector and then frees the
// library list with the matching free call. It checks that the returned count equals the list
// length and that freeing leaves the list empty, so a miscount or a leak fails the calling test.
std::vector<UnitItem_t> Units(CSearchDisk* h, bool bad = false) {
  CCommList<UnitItem_t> list;
  const int32_t n = bad ? DR_GetBadUnitList(h, &list) : DR_GetUnitList(h, &list);
  EXPECT_EQ(n, list.count);
  std::vector<UnitItem_t> out;
  for (auto* p = list.head; p; p = p->next) out.push_back(p->item);
  bad ? DR_FreeBadUnitList(&list) : DR_FreeUnitList(&list);
  EXPECT_EQ(list.count, 0);
  return out;
}

// The DayKey values are sorted so that tests compare days without depending on the order in which
// the list reports them.
std::vector<uint32_t> Days(CSearchDisk* h) {
  CCommList<DateItem_t> list;
  const int32_t n = DR_GetDateInfo(h, &list);
  EXPECT_EQ(n, list.count);
  std::vector<uint32_t> out;
  for (auto* p = list.head; p; p = p->next) out.push_back(p->item.DayKey);
  DR_FreeDateInfo(&list);
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps list order, so comparing against it checks the ring order the unit list reports, oldest
// block first.
std::vector<uint32_t> BlocksOf(const std::vector<UnitItem_t>& units) {
  std::vector<uint32_t> out;
  for (const UnitItem_t& u : units) out.push_back(u.UnitIndex);
  return out;
}

// Builds a valid block that records channel 0 only, with one stored segment covering [time, time +
// span] and a tail with the same span. Seq and time are set apart, so tests can order the ring by
// seq while choosing times freely.
Block Recorded(uint32_t seq, uint32_t time, uint32_t span = 600) {
  Block b;
  b.rec_seq = seq;
  b.rec_time = time;
  b.chn_bitmap = 1;
  b.segs[0] = {{time, time + span, 0, 100, 1000}};
  b.tail_start = time;
  b.tail_end = time + span;
  return b;
}

}  // namespace

// Seqs 1 to 5 sit in blocks 0 to 4, with times starting at 10000 and 1000 apart, so unit 3 reports
// 10000 + 3 * 1000 = 13000.
TEST(PartSearch, RingThatHasNotWrapped) {
  qortest::ScratchDir dir("ring_fresh");
  Part p;
  for (uint32_t i = 0; i < 10; ++i) p.blocks.push_back(i < 5 ? Recorded(i + 1, 10000 + 1000 * i) : Block{});
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));
  Handle h(img);
  const auto units = Units(h.h);
  EXPECT_EQ(BlocksOf(units), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(units[3].RecTime, 13000u);
  // Blocks 5 to 9 are valid but empty: not bad.
  EXPECT_TRUE(Units(h.h, true).empty());
}

// Closing the part releases it: the handle then reports nothing, as for a foreign part.
TEST(PartSearch, ClosedPartReportsNothing) {
  qortest::ScratchDir dir("ring_closed");
  Part p;
  for (uint32_t i = 0; i < 4; ++i) p.blocks.push_back(Recorded(i + 1, 10000 + 1000 * i));
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));
  Handle h(img);
  ASSERT_EQ(Units(h.h).size(), 4u);
  // The part object behind the handle is closed directly, leaving the handle itself open for the
  // DR_ calls below.
  trevask::CSearchPart& part = reinterpret_cast<trevask::CSearchDisk*>(h.h)->part();
  EXPECT_EQ(part.Close(), 0);
  EXPECT_FALSE(part.HasState());
  EXPECT_TRUE(Units(h.h).empty());
  EXPECT_TRUE(Days(h.h).empty());
  int32_t encrypt = -1;
  EXPECT_EQ(DR_GetEncrypt(h.h, &encrypt), -1);
  // A second Close on a part that is already closed still returns 0.
  EXPECT_EQ(part.Close(), 0);
}

TEST(PartSearch, WrappedRingStepsOverFlaggedBlocks) {
  qortest::ScratchDir dir("ring_wrapped");
  Part p;
  // Blocks 7, 8, 9 are the oldest, 0 to 5 the newest; block 6 is flagged bad.
  const uint32_t seqs[10] = {20, 21, 22, 23, 24, 25, 16, 17, 18, 19};
  // RecTime rises with seq (100000 + 1000 * seq), so time order and ring order agree. The oldest
  // seq, 16, is in block 6, which the bad bitmap removes, so the list starts at block 7.
  for (uint32_t i = 0; i < 10; ++i) p.blocks.push_back(Recorded(seqs[i], 100000 + 1000 * seqs[i]));
  p.bad_bits = {6};
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));
  Handle h(img);
  EXPECT_EQ(BlocksOf(Units(h.h)), (std::vector<uint32_t>{7, 8, 9, 0, 1, 2, 3, 4, 5}));

  // The merged search starts at the block holding the window's start, across the wrap.
  SearchCond cond{0, 100000 + 1000 * 18 + 100, 100000 + 1000 * 21 + 100, 0};
  CCommList<RecordItem_t> records;
  // The window runs from 118100, inside block 8 (seq 18, recording 118000 to 118600), to 121100,
  // inside block 1 (seq 21). Each record's block number is read from the top 16 bits of UnitId.
  DR_Search(h.h, &cond, &records);
  std::vector<uint32_t> blocks;
  for (auto* r = records.head; r; r = r->next) blocks.push_back(r->item.UnitId >> 16);
  DR_FreeSearch(&records);
  EXPECT_EQ(blocks, (std::vector<uint32_t>{8, 9, 0, 1}));
}

TEST(PartSearch, BadUnitList) {
  qortest::ScratchDir dir("ring_bad");
  Part p;
  for (uint32_t i = 0; i < 6; ++i) p.blocks.push_back(Recorded(i + 1, 5000 + 100 * i));
  p.blocks[1].valid = false;  // damaged head: listed with the time read
  p.bad_bits = {3};           // bitmap
  p.counters = {{4, 2}};      // counter table only: deleted
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));
  Handle h(img);
  EXPECT_EQ(BlocksOf(Units(h.h)), (std::vector<uint32_t>{0, 2, 5}));
  const auto bad = Units(h.h, true);
  ASSERT_EQ(BlocksOf(bad), (std::vector<uint32_t>{1, 3, 4}));
  // Only the block with the damaged head carries a time, 5000 + 100 * 1; blocks flagged by the
  // bitmap or the counter table report 0.
  EXPECT_EQ(bad[0].RecTime, 5100u);
  EXPECT_EQ(bad[1].RecTime, 0u);
  EXPECT_EQ(bad[2].RecTime, 0u);
}

TEST(PartSearch, DaysOfTheRing) {
  qortest::ScratchDir dir("ring_days");
  // A whole number of days since the epoch, so every block time below lies 3600 s into its day.
  const uint32_t day = 86400 * 19000;
  struct Case {
    std::vector<uint32_t> block_days;  // day offset of each block, in ring order
  } cases[] = {
      {{0, 0, 0, 0, 1, 2, 2, 2, 2}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 5}},
  };
  for (const Case& c : cases) {
    Part p;
    std::vector<uint32_t> want;
    for (size_t i = 0; i < c.block_days.size(); ++i) {
      const uint32_t t = day + c.block_days[i] * 86400 + 3600;
      p.blocks.push_back(Recorded(uint32_t(i + 1), t));
      // The expected key is the start of the block's day plus one second. Because block_days never
      // falls, skipping a value equal to the last one removes repeats; for example, the first case
      // gives three keys, for days 0, 1 and 2.
      if (want.empty() || want.back() != day + c.block_days[i] * 86400 + 1) want.push_back(day + c.block_days[i] * 86400 + 1);
    }
    const std::string img = dir.File("p.img");
    ASSERT_TRUE(WriteImage(img, p));
    Handle h(img);
    EXPECT_EQ(Days(h.h), want);
    // WriteImage opens the file without truncating it, so the image is removed before the next
    // case to keep an earlier, longer ring from leaving blocks behind.
    std::remove(img.c_str());
  }
}

TEST(PartSearch, PasswordAndForeignParts) {
  qortest::ScratchDir dir("ring_password");
  struct Case {
    uint32_t flag, encrypt;
    int32_t get_encrypt, wrong, right;
  } cases[] = {
      {kMediaFlag, 1, 0, -1, 0},
      {kMediaFlag, 7, 0, -1, 0},  // any other code locks like 1
      {kMediaFlag, 2, 0, 0, 0},   // enciphered parts ask no password
      {kMediaFlag, 0, 0, 0, 0},
      {0xAA55AA55u, 1, -1, -1, -1},  // foreign
  };
  for (const Case& c : cases) {
    Part p;
    p.flag = c.flag;
    p.encrypt = c.encrypt;
    // Every case stores the cipher key with encrypt_map 1, so the near miss and the null password
    // below are checked against the same stored value as the right one.
    p.encrypt_map = 1;
    p.cipher = "key";
    p.blocks.push_back(Recorded(1, 5000));
    const std::string img = dir.File("p.img");
    ASSERT_TRUE(WriteImage(img, p));
    Handle h(img);
    int32_t enc = -5;
    EXPECT_EQ(DR_GetEncrypt(h.h, &enc), c.get_encrypt);
    if (c.get_encrypt == 0) {
      EXPECT_EQ(enc, int32_t(c.encrypt));
    }
    EXPECT_EQ(DR_SearchCheckEncrypt(h.h, "kez"), c.wrong);
    EXPECT_EQ(DR_SearchCheckEncrypt(h.h, nullptr), c.wrong);
    CCommList<RecordItem_t> records;
    // Before the right password, block 0's single record comes back only for parts that ask no
    // password; a foreign part never returns it.
    EXPECT_EQ(DR_SearchUnit(h.h, 0, &records, nullptr), c.wrong == 0 && c.get_encrypt == 0 ? 1 : 0);
    DR_FreeSearch(&records);
    EXPECT_EQ(DR_SearchCheckEncrypt(h.h, "key"), c.right);
    // After the right password, every part carrying the media flag returns its one record.
    EXPECT_EQ(DR_SearchUnit(h.h, 0, &records, nullptr), c.get_encrypt == 0 ? 1 : 0);
    DR_FreeSearch(&records);
    if (c.get_encrypt != 0) {
      EXPECT_TRUE(Units(h.h).empty());
    }
    std::remove(img.c_str());
  }
  // A null handle makes both calls return -1.
  EXPECT_EQ(DR_GetEncrypt(nullptr, nullptr), -1);
  EXPECT_EQ(DR_GetUnitList(nullptr, nullptr), -1);
  // A missing device still gives a handle that reports nothing.
  Handle missing(dir.File("missing.img"));
  ASSERT_NE(missing.h, nullptr);
  EXPECT_TRUE(Units(missing.h).empty());
  EXPECT_TRUE(Days(missing.h).empty());
}

// Rings whose RecSeq and RecTime values contradict the ring order: every walk and
// bisection must still end (a hang fails the test by its time-out).
TEST(PartSearch, InconsistentRingsTerminate) {
  qortest::ScratchDir dir("ring_chaos");
  // A fixed seed makes the 40 rounds repeat exactly, so a ring that fails can be rebuilt.
  std::mt19937 rng(1234);
  for (int round = 0; round < 40; ++round) {
    Part p;
    const uint32_t n = 5 + rng() % 40;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t seq = 0;
      // round % 4 picks the seq pattern, so each pattern is tried ten times.
      switch (round % 4) {
        case 0: seq = rng() % 5; break;          // many equal
        case 1: seq = 1000 - i; break;           // falling
        case 2: seq = rng(); break;              // random
        default: seq = (i % 3 == 0) ? 0 : i; break;
      }
      // Times are random within 400000 s above 1000000, so RecTime order contradicts seq order as
      // well. About a quarter of the heads are invalid, and the index state is drawn from its
      // first three values.
      Block b = Recorded(seq, 1000000 + (rng() % 400000));
      b.valid = rng() % 4 != 0;
      b.index = IndexState(rng() % 3);
      p.blocks.push_back(b);
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (rng() % 6 == 0) p.bad_bits.insert(i);
    }
    const std::string img = dir.File("p.img");
    ASSERT_TRUE(WriteImage(img, p));
    Handle h(img);
    // The lists are thrown away: getting past these calls is itself the check.
    Units(h.h);
    Units(h.h, true);
    Days(h.h);
    for (int w = 0; w < 8; ++w) {
      const uint32_t a = 1000000 + uint32_t(rng() % 400000);
      SearchCond cond{0, a, a + uint32_t(rng() % 200000), -1};
      CCommList<RecordItem_t> records;
      DR_Search(h.h, &cond, &records);
      // Whatever the search returns must name a block inside the ring.
      for (auto* r = records.head; r; r = r->next) EXPECT_LT(r->item.UnitId >> 16, n);
      DR_FreeSearch(&records);
    }
    std::remove(img.c_str());
  }
}

// The merged search over an image: records cut at the event period, plain recording
// reported only for the channels the block stores outside events.
TEST(PartSearch, MergedSearchOverAnImage) {
  qortest::ScratchDir dir("ring_merged");
  Part p;
  // Block 0 records channels 0 and 1 from 1000 to 1400, with one event of mask 0x4 at 1200 s (pts
  // in microseconds). Store mode 1 with map 0x1 reports only channel 0 outside event periods.
  Block b = Recorded(1, 1000, 400);
  b.chn_bitmap = 0x3;
  b.segs[1] = {{1000, 1400, 0, 100, 1000}};
  b.events = {{0x4, 1200 * 1000000LL, 0}};
  b.chn_store_mode = 1;
  b.chn_store_map = 0x1;
  p.blocks.push_back(b);
  Block later = Recorded(2, 5000, 400);
  p.blocks.push_back(later);
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));
  Handle h(img);
  struct Want {
    uint64_t mask;
    uint32_t channel, start, end;
  };
  auto search = [&](SearchCond cond) {
    CCommList<RecordItem_t> records;
    const int32_t n = DR_Search(h.h, &cond, &records);
    std::vector<Want> got;
    for (auto* r = records.head; r; r = r->next) {
      got.push_back({r->item.EventType, r->item.Channel, r->item.StartTime, r->item.EndTime});
    }
    EXPECT_EQ(n, int32_t(got.size()));
    DR_FreeSearch(&records);
    return got;
  };
  auto got = search({0, 0, 4000, -1});
  // The event second 1200 widens to [1190, 1230]. Channel 1 appears only inside that period;
  // channel 0 appears before, inside and after it.
  const Want want[] = {{0, 0, 1000, 1190}, {0x4, 0, 1190, 1230}, {0x4, 1, 1190, 1230}, {0, 0, 1230, 1400}};
  ASSERT_EQ(got.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].mask, want[i].mask) << i;
    EXPECT_EQ(got[i].channel, want[i].channel) << i;
    EXPECT_EQ(got[i].start, want[i].start) << i;
    EXPECT_EQ(got[i].end, want[i].end) << i;
  }
  // A window that starts after the newest block began walks that block only.
  got = search({0, 5100, 0xFFFFFFFFu, -1});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].start, 5100u);
  EXPECT_EQ(got[0].end, 5400u);
  // A window ending before the oldest recording finds nothing.
  EXPECT_TRUE(search({0, 10, 900, -1}).empty());
  EXPECT_EQ(DR_Search(nullptr, nullptr, nullptr), -1);
}

// The path is padded with x to at least 140 characters. The image is written there, yet the handle
// reports no encryption state and no units.
TEST(PartSearch, OverlongDevicePathIsRefused) {
  qortest::ScratchDir dir("ring_path");
  Part p;
  p.blocks.push_back(Recorded(1, 5000));
  std::string img = dir.path() + "/";
  while (img.size() < 140) img += "x";
  ASSERT_TRUE(WriteImage(img, p));
  Handle h(img);
  ASSERT_NE(h.h, nullptr);
  int32_t enc = 0;
  EXPECT_EQ(DR_GetEncrypt(h.h, &enc), -1);
  EXPECT_TRUE(Units(h.h).empty());
}

// Stored times are unsigned 32-bit seconds, good to 2106: a complete block recorded 1,000 s
// past 2^31 seconds (2038-01-19 03:30:48) and an extended one a day later are found by
// every list and search, and the dump shows their times.
TEST(PartSearch, BlocksRecordedAfter2038) {
  qortest::ScratchDir dir("ring_2038");
  // t0 lies 1000 s past 2^31, beyond the signed 32-bit range; t1 is one day later.
  const uint32_t t0 = 0x80000000u + 1000;
  const uint32_t t1 = t0 + 86400;
  const int64_t s = 1000000;
  Part p;
  Block complete = Recorded(1, t0);
  // The event at t0 + 100 s gives a period from t0 + 90 to t0 + 130, around which the merged
  // search below splits the block.
  complete.events = {{0x4, (t0 + 100) * s, 64}};
  p.blocks.push_back(complete);
  Block extended;
  extended.rec_seq = 2;
  extended.rec_time = t1;
  extended.chn_bitmap = 1;
  extended.index = IndexState::kExtended;
  extended.frames = {
      {t1 * s, 1, 0, 100, {}},         // key, indexed
      {(t1 + 5) * s, 0, 0, 50, {}},    // after the index: extends the stored segment
      {(t1 + 40) * s, 0, 0, 60, {}},   // a new segment
      {(t1 + 50) * s, 0, 0, 60, {}},
  };
  // The index holds one key frame and one segment that starts and ends at t1 and spans only the
  // first frame's bytes, so the later frames exist only in the frame area.
  const std::vector<uint32_t> pos = FramePositions(extended);
  extended.iframes[0] = {{t1 * s, pos[0]}};
  extended.segs[0] = {{t1, t1, pos[0], pos[1], 120}};
  p.blocks.push_back(extended);
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, p));
  Handle h(img);

  const auto units = Units(h.h);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].RecTime, t0);
  EXPECT_EQ(units[1].RecTime, t1);
  // Each day key is the block time floored to a multiple of 86400, plus one.
  EXPECT_EQ(Days(h.h), (std::vector<uint32_t>{t0 / 86400 * 86400 + 1, t1 / 86400 * 86400 + 1}));

  struct Unit {
    std::vector<RecordItem_t> records;
    size_t events = 0;
  };
  auto search_unit = [&h](uint32_t block) {
    Unit u;
    CCommList<RecordItem_t> records;
    CCommList<EventItem_t> events;
    // The returned count must equal the number of records listed; events come back in their own
    // list.
    EXPECT_EQ(DR_SearchUnit(h.h, block, &records, &events), records.count);
    for (auto* r = records.head; r; r = r->next) u.records.push_back(r->item);
    u.events = size_t(events.count);
    DR_FreeSearchUnit(&records, &events);
    return u;
  };
  auto spans = [](const Unit& u) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const RecordItem_t& r : u.records) out.emplace_back(r.StartTime, r.EndTime);
    return out;
  };
  using Spans = std::vector<std::pair<uint32_t, uint32_t>>;
  const Unit u0 = search_unit(0);
  EXPECT_EQ(spans(u0), (Spans{{t0, t0 + 600}}));
  if (!u0.records.empty()) {
    EXPECT_EQ(u0.records[0].EventType, 0x4u);
  }
  EXPECT_EQ(u0.events, 1u);
  // Flag 2: completed by scanning.
  const Unit u1 = search_unit(1);
  EXPECT_EQ(spans(u1), (Spans{{t1, t1 + 5}, {t1 + 40, t1 + 50}}));
  for (const RecordItem_t& r : u1.records) EXPECT_EQ(r.Flag, 2u);

  CCommList<RecordItem_t> records;
  SearchCond cond{0, 0, 0xFFFFFFFFu, -1};
  DR_Search(h.h, &cond, &records);
  std::vector<uint32_t> starts;
  for (auto* r = records.head; r; r = r->next) starts.push_back(r->item.StartTime);
  DR_FreeSearch(&records);
  // The complete block's recording around its event's period, then the extended block's.
  EXPECT_EQ(starts, (std::vector<uint32_t>{t0, t0 + 90, t0 + 130, t1, t1 + 40}));

  std::string dump;
  trevask::PartOpenParam param;
  // The dump reads the same image through a media-part open parameter sized by PartBytes. Print is
  // given 3 and CollectDumpText, which appends each printed line to dump.
  ASSERT_TRUE(trevask::MakePartOpenParam(trevask::kPartKindMedia, img.c_str(), 0, PartBytes(p), &param));
  EXPECT_EQ(trevask::CPrintDisk().Print(&param, 3, CollectDumpText, &dump), 0);
  // Both block times must be printed as calendar dates, which needs t0 and t1 to be read as
  // unsigned.
  EXPECT_NE(dump.find("[2038.01.19 03:30:48]"), std::string::npos);
  EXPECT_NE(dump.find("[2038.01.20 03:30:48]"), std::string::npos);
}
