// Grouping a block's segments into recordings, on records given by hand.
#include <gtest/gtest.h>

#include <vector>

#include "player/disk/BlockGroups.h"

namespace {

using disk::CBlockGroups;
using disk::EventTable;
using disk::RecordingGroup;

RecordItem_t Rec(uint32_t channel, uint32_t start, uint32_t end, uint64_t mask = 0) {
  RecordItem_t r{};
  r.EventType = mask;
  r.Channel = channel;
  r.StartTime = start;
  r.EndTime = end;
  return r;
}

std::vector<int32_t> Ids(const RecordingGroup& g) { return std::vector<int32_t>(g.channelIds, g.channelIds + g.channelCount); }

struct GroupCase {
  const char* what;
  std::vector<RecordItem_t> records;
  std::vector<std::pair<uint32_t, std::vector<int32_t>>> groups;  // start, channel ids
};

TEST(BlockGroups, SegmentsGroupByTheirStarts) {
  const uint32_t t = 1700000000;
  const std::vector<GroupCase> cases = {
      {"0, 2 and 4 s one recording, 5 s a new one",
       {Rec(0, t, t + 9), Rec(1, t + 2, t + 9), Rec(2, t + 4, t + 9), Rec(3, t + 5, t + 9)},
       {{t, {0, 1, 2}}, {t + 5, {3}}}},
      {"4 s earlier than the group still joins it",
       {Rec(0, t + 4, t + 9), Rec(1, t, t + 9)},
       {{t + 4, {0, 1}}}},
      {"two recordings an hour apart, four channels each",
       {Rec(0, t, t + 9), Rec(1, t, t + 9), Rec(2, t, t + 9), Rec(3, t, t + 9), Rec(0, t + 3600, t + 3609),
        Rec(1, t + 3600, t + 3609), Rec(2, t + 3601, t + 3609), Rec(3, t + 3601, t + 3609)},
       {{t, {0, 1, 2, 3}}, {t + 3600, {0, 1, 2, 3}}}},
      {"a start equal to an earlier group's joins that group, not the one being built",
       {Rec(0, t, t + 9), Rec(0, t + 100, t + 109), Rec(1, t, t + 9), Rec(1, t + 101, t + 109)},
       {{t, {0, 1}}, {t + 100, {0, 1}}}},
      {"a channel met twice is listed once",
       {Rec(0, t, t + 9), Rec(1, t, t + 9), Rec(0, t + 1, t + 9), Rec(2, t + 1, t + 9)},
       {{t, {0, 1, 2}}}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    CBlockGroups groups(nullptr, nullptr);
    for (const RecordItem_t& r : c.records) groups.Add(r);
    ASSERT_EQ(groups.Groups().size(), c.groups.size());
    size_t i = 0;
    for (const auto& g : groups.Groups()) {
      EXPECT_EQ(g.first, c.groups[i].first);
      EXPECT_EQ(g.second.start, c.groups[i].first);
      EXPECT_EQ(Ids(g.second), c.groups[i].second);
      ++i;
    }
  }
}

TEST(BlockGroups, AGroupKeepsTwelveChannelsAndNoMore) {
  const uint32_t t = 1700000000;
  CBlockGroups groups(nullptr, nullptr);
  for (uint32_t ch = 0; ch < 13; ++ch) groups.Add(Rec(ch, t, t + 5));
  groups.Add(Rec(5, t + 1, t + 5));   // repeated in the full group
  groups.Add(Rec(20, t + 2, t + 5));  // a fourteenth
  ASSERT_EQ(groups.Groups().size(), 1u);
  const RecordingGroup& g = groups.Groups().begin()->second;
  EXPECT_EQ(g.channelCount, 12);
  EXPECT_EQ(Ids(g), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(BlockGroups, TheFirstSegmentGivesTimesAlarmAndVideoType) {
  const uint32_t t = 1700000000;
  EventTable events;
  events[t + 3] = 0x1'0000'0040ull;  // within the first segment: its low bits count
  events[t + 7] = 0x80;
  events[t + 100] = 0x8;  // the next group's end exactly
  int probes = 0;
  CBlockGroups groups(&events, [&](const RecordItem_t& r) {
    ++probes;
    return r.Channel == 2 ? 1 : 0;
  });
  groups.Add(Rec(0, t, t + 10, 0x4));          // event at t+3 replaces the mask
  groups.Add(Rec(2, t + 1, t + 20, 0x2));      // joins: neither mask nor type counts
  groups.Add(Rec(2, t + 90, t + 100, 0x1));    // an event at the end itself
  groups.Add(Rec(3, t + 200, t + 210, 0x3'0000'0002ull));  // no event: its own low bits
  groups.Add(Rec(4, t + 300, t + 300));
  ASSERT_EQ(groups.Groups().size(), 4u);
  auto it = groups.Groups().begin();
  EXPECT_EQ(it->second.end, t + 10);
  EXPECT_EQ(it->second.duration, 10u);
  EXPECT_EQ(it->second.alarm, 0x40);
  EXPECT_EQ(it->second.hevc, 0);
  ++it;
  EXPECT_EQ(it->second.alarm, 0x8);
  EXPECT_EQ(it->second.hevc, 1);
  ++it;
  EXPECT_EQ(it->second.alarm, 0x2);
  ++it;
  EXPECT_EQ(it->second.duration, 0u);
  EXPECT_EQ(it->second.alarm, 0);
  EXPECT_EQ(probes, 4) << "the video type is asked once per group";
}

}  // namespace
