// The merged search's last step: event periods and records cut at their borders.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "disk_reader/search/SearchDisk.h"

using trevask::CSearchDisk;

namespace {

class FakeSource : public trevask::MergeSource {
 public:
  bool GetBlockTimes(uint32_t, uint32_t* pre, uint32_t* post) override {
    *pre = pre_;
    *post = post_;
    return readable_;
  }
  uint32_t GetChnStoreFilter(uint32_t) override { return filter_; }
  uint32_t pre_ = 10, post_ = 30, filter_ = 0xFFFFFFFFu;
  bool readable_ = true;
};

RecordItem_t Rec(uint32_t channel, uint32_t start, uint32_t end, uint32_t segment = 0) {
  RecordItem_t r{};
  r.UnitId = (5u << 16) | (channel << 9) | segment;
  r.Channel = channel;
  r.StartTime = start;
  r.EndTime = end;
  r.Size = 777;
  return r;
}

struct Piece {
  uint64_t mask;
  uint32_t channel, start, end;
  bool operator==(const Piece& o) const {
    return mask == o.mask && channel == o.channel && start == o.start && end == o.end;
  }
};
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "{" << p.mask << " ch" << p.channel << " " << p.start << ".." << p.end << "}";
}

std::vector<Piece> Merge(FakeSource* src, const std::vector<RecordItem_t>& recs,
                         const std::vector<std::pair<uint64_t, uint32_t>>& evs, uint64_t cond) {
  CCommList<RecordItem_t> records, out;
  CCommList<EventItem_t> events;
  for (const auto& r : recs) records.AddTail(r);
  for (const auto& e : evs) events.AddTail(EventItem_t{e.first, 5u << 16, e.second});
  const SearchCond condition{cond, 0, 0xFFFFFFFFu, -1};
  const int32_t n = CSearchDisk::MergeEvents(src, &records, &events, condition, &out);
  EXPECT_EQ(n, out.count);
  EXPECT_EQ(records.count, 0);
  EXPECT_EQ(events.count, 0);
  std::vector<Piece> pieces;
  for (auto* p = out.head; p; p = p->next) {
    pieces.push_back({p->item.EventType, p->item.Channel, p->item.StartTime, p->item.EndTime});
    EXPECT_EQ(p->item.Size, 777u);
  }
  return pieces;
}

}  // namespace

TEST(MergeSearch, RecordCutAtAPeriod) {
  FakeSource src;
  // An event at 210 widens to [200, 240]; post 90 makes it [200, 300].
  src.post_ = 90;
  EXPECT_EQ(Merge(&src, {Rec(0, 100, 400)}, {{0x4, 210}}, 0),
            (std::vector<Piece>{{0, 0, 100, 200}, {0x4, 0, 200, 300}, {0, 0, 300, 400}}));
  // A condition mask sharing no bit drops the piece inside; any mask drops plain pieces.
  EXPECT_EQ(Merge(&src, {Rec(0, 100, 400)}, {{0x4, 210}}, 0x8), std::vector<Piece>{});
  EXPECT_EQ(Merge(&src, {Rec(0, 100, 400)}, {{0x4, 210}}, 0x6), (std::vector<Piece>{{0x4, 0, 200, 300}}));
  // Without events the record comes through whole.
  EXPECT_EQ(Merge(&src, {Rec(0, 100, 400)}, {}, 0), (std::vector<Piece>{{0, 0, 100, 400}}));
}

TEST(MergeSearch, EventsFormPeriods) {
  FakeSource src;
  // Two events 20 s apart: one period from the first - 10 to the second + 30, masks ORed.
  EXPECT_EQ(Merge(&src, {Rec(1, 1000, 2000)}, {{0x1, 1100}, {0x2, 1120}}, 0),
            (std::vector<Piece>{{0, 1, 1000, 1090}, {0x3, 1, 1090, 1150}, {0, 1, 1150, 2000}}));
  // An event whose widened start lies before the open period's start opens a new one.
  src.pre_ = 100;
  EXPECT_EQ(Merge(&src, {Rec(1, 1000, 2000)}, {{0x1, 1500}, {0x2, 1450}}, 0),
            (std::vector<Piece>{{0, 1, 1000, 1400}, {0x1, 1, 1400, 1530}, {0, 1, 1530, 2000}}));
  // Unreadable block heads use 10 and 30 seconds.
  FakeSource dflt;
  dflt.pre_ = 500;
  dflt.readable_ = false;
  EXPECT_EQ(Merge(&dflt, {Rec(1, 1000, 2000)}, {{0x1, 1500}}, 0),
            (std::vector<Piece>{{0, 1, 1000, 1490}, {0x1, 1, 1490, 1530}, {0, 1, 1530, 2000}}));
}

TEST(MergeSearch, ChannelStoreFilterAppliesOutsidePeriods) {
  FakeSource src;
  src.filter_ = 0x1;
  EXPECT_EQ(Merge(&src, {Rec(0, 100, 400), Rec(1, 100, 400)}, {{0x4, 210}}, 0),
            (std::vector<Piece>{{0, 0, 100, 200}, {0x4, 0, 200, 240}, {0x4, 1, 200, 240}, {0, 0, 240, 400}}));
}

TEST(MergeSearch, GroupsWithRecordsOfDifferentSpans) {
  FakeSource src;
  // Channel 1 ended before the period and channel 2 starts after it: neither gets a
  // piece that lies outside its own record.
  EXPECT_EQ(Merge(&src, {Rec(0, 100, 400), Rec(1, 100, 150), Rec(2, 300, 400)}, {{0x4, 210}}, 0),
            (std::vector<Piece>{{0, 0, 100, 200},
                                {0, 1, 100, 150},
                                {0x4, 0, 200, 240},
                                {0, 0, 240, 400},
                                {0, 2, 300, 400}}));
}

TEST(MergeSearch, RecordsAtTheTopOfTheTimeRangeEnd) {
  FakeSource src;
  EXPECT_EQ(Merge(&src, {Rec(0, 0xFFFFF000u, 0xFFFFFFFFu)}, {}, 0),
            (std::vector<Piece>{{0, 0, 0xFFFFF000u, 0xFFFFFFFFu}}));
  // A period reaching past the 32-bit range.
  EXPECT_EQ(Merge(&src, {Rec(0, 0xFFFFF000u, 0xFFFFFFFFu)}, {{0x2, 0xFFFFFFF0u}}, 0),
            (std::vector<Piece>{{0, 0, 0xFFFFF000u, 0xFFFFFFE6u}, {0x2, 0, 0xFFFFFFE6u, 0xFFFFFFFFu}}));
  // Events near the epoch: the widened start does not wrap to the top of the range.
  EXPECT_EQ(Merge(&src, {Rec(0, 0, 100)}, {{0x2, 5}}, 0),
            (std::vector<Piece>{{0x2, 0, 0, 35}, {0, 0, 35, 100}}));
}

TEST(MergeSearch, GroupsFollowBlockAndSegment) {
  FakeSource src;
  // Segment 1 of the same block is a second group; the period lies between them.
  EXPECT_EQ(Merge(&src, {Rec(0, 100, 200, 0), Rec(1, 100, 200, 0), Rec(0, 500, 600, 1)}, {{0x8, 350}}, 0),
            (std::vector<Piece>{{0, 0, 100, 200}, {0, 1, 100, 200}, {0, 0, 500, 600}}));
}

TEST(MergeSearch, PlainPieceBeforeAPeriodFollowsTheRecordsLength) {
  FakeSource src;
  // The period is [200, 240] (event at 210). Records starting 1, 2 and 3 s before it keep
  // their plain second(s); a 2-second record cut after 1 s keeps its first second, and its
  // remaining second inside the period is too short for a piece.
  const struct {
    uint32_t start, end;
    std::vector<Piece> pieces;
  } cases[] = {
      {199, 260, {{0, 0, 199, 200}, {0x4, 0, 200, 240}, {0, 0, 240, 260}}},
      {198, 260, {{0, 0, 198, 200}, {0x4, 0, 200, 240}, {0, 0, 240, 260}}},
      {197, 260, {{0, 0, 197, 200}, {0x4, 0, 200, 240}, {0, 0, 240, 260}}},
      {199, 201, {{0, 0, 199, 200}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Merge(&src, {Rec(0, c.start, c.end)}, {{0x4, 210}}, 0), c.pieces) << c.start << ".." << c.end;
  }
  // A record of one second or less never yields a piece.
  EXPECT_EQ(Merge(&src, {Rec(0, 100, 400), Rec(1, 199, 200)}, {{0x4, 210}}, 0),
            (std::vector<Piece>{{0, 0, 100, 200}, {0x4, 0, 200, 240}, {0, 0, 240, 400}}));
}
