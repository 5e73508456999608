// Turning search items into the full list: the entry of each kind of find, what is read
// from the recordings, what is left out, and the order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "common/utility.h"
#include "player/mainframe/MainFrame.h"
#include "player/search/FolderScan.h"
#include "player/search/RecordList.h"
#include "tests/player/file_util.h"
#include "tests/player/sample_folder.h"
#include "tests/support/test_support.h"

namespace {

using qortest::MakeSystemTime;

SearchFile_t Item(const char* path) {
  SearchFile_t item{};
  std::snprintf(item.path, sizeof(item.path), "%s", path);
  return item;
}

std::string Text(const SYSTEMTIME& t) {
  char s[64];
  std::snprintf(s, sizeof(s), "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  return s;
}

TEST(RecordListTest, EntryOfEachKind) {
  const SYSTEMTIME now = MakeSystemTime(2025, 3, 4, 5, 6, 7);
  struct Case {
    const char* path;
    bool opened;         // its information is read from the recording
    int first_slots;     // slots holding the path (12: all)
    const char* start;   // with no information read
    int duration, channels;
  } cases[] = {
      {"/f/a.qor", true, 12, "1970-01-01 00:00:00", 0, 0},
      {"/f/a.QORX", true, 12, "1970-01-01 00:00:00", 0, 0},
      {"/f/a.264", true, 12, "1970-01-01 00:00:00", 0, 0},
      {"/f/A20230115_083010.AVI", false, 12, "2023-01-15 08:30:10", 50, 1},
      // An ".avi" name without a time keeps the working time.
      {"/f/clip.avi", false, 12, "2025-03-04 05:06:07", 50, 1},
      {"/f/thing.mp4", true, 1, "1970-01-01 00:00:00", 0, 0},
  };
  for (const Case& c : cases) {
    SearchFile_t item = Item(c.path);
    SYSTEMTIME working = now;
    VideoItem_t e;
    EntryFromSearchItem(&item, &working, &e);
    EXPECT_EQ(ReadsInfoFromRecording(c.path), c.opened) << c.path;
    for (int s = 0; s < kMaxChannels; ++s) {
      EXPECT_STREQ(e.paths[s], s < c.first_slots ? c.path : "") << c.path << " slot " << s;
      if (c.first_slots == 12) {
        EXPECT_EQ(e.channelIds[s], s) << c.path;
      }
    }
    EXPECT_EQ(Text(e.start), c.start) << c.path;
    EXPECT_EQ(e.durationSec, c.duration) << c.path;
    EXPECT_EQ(e.channelCount, c.channels) << c.path;
  }

  // A disk recording: the block path everywhere, the group's channels and times, not opened.
  SearchFile_t disk = Item("block0_1_2_3.3521");
  disk.channelIds[0] = 2;
  disk.channelIds[1] = 5;
  disk.channelCount = 2;
  disk.startSec = 1717228800;  // 2024-06-01 08:00:00
  disk.endSec = disk.startSec + 600;
  disk.alarm = 4;
  disk.hevc = 1;
  SYSTEMTIME working = now;
  VideoItem_t e;
  EntryFromSearchItem(&disk, &working, &e);
  EXPECT_FALSE(ReadsInfoFromRecording(disk.path));
  EXPECT_STREQ(e.paths[11], "block0_1_2_3.3521");
  EXPECT_EQ(e.channelIds[0], 2);
  EXPECT_EQ(e.channelIds[1], 5);
  EXPECT_EQ(Text(e.start), "2024-06-01 08:00:00");
  EXPECT_EQ(e.durationSec, 600);
  EXPECT_EQ(e.alarm, 4);
  EXPECT_EQ(e.hevc, 1);
  EXPECT_EQ(e.channelCount, 2);
}

TEST(RecordListTest, AsfGroupOpensFromItsLowestChannel) {
  struct Case {
    std::vector<int> channels;
  } cases[] = {{{0, 1, 2, 3}}, {{1, 2, 3}}, {{0, 2}}, {{11}}};
  for (const Case& c : cases) {
    SearchFile_t item = Item("/f/1600000000.asf");
    for (int ch : c.channels) std::snprintf(item.channelPaths[ch], kPathChars, "/f/1600000000_%d.asf", ch);
    SYSTEMTIME working{};
    VideoItem_t e;
    EntryFromSearchItem(&item, &working, &e);
    EXPECT_TRUE(ReadsInfoFromRecording(item.path));
    for (size_t s = 0; s < c.channels.size(); ++s) {
      EXPECT_EQ(std::string(e.paths[s]), "/f/1600000000_" + std::to_string(c.channels[s]) + ".asf");
      EXPECT_EQ(e.channelIds[s], c.channels[s]);
    }
    for (size_t s = c.channels.size(); s < kMaxChannels; ++s) EXPECT_STREQ(e.paths[s], "") << s;
  }
}

// A reader that answers from a table by path: start (UNIX seconds), duration, alarm.
struct FakeInfo {
  const char* path;
  int64_t start;
  int32_t duration;
  int32_t alarm;
  bool opens;
};

EntryInfoReader FakeReader(const std::vector<FakeInfo>& table, std::vector<std::string>* opened) {
  return [table, opened](VideoItem_t* e) -> int32_t {
    opened->push_back(e->paths[0]);
    for (const FakeInfo& f : table) {
      if (std::strcmp(f.path, e->paths[0]) != 0) continue;
      if (!f.opens) {
        e->durationSec = 0;
        return 0;
      }
      UnixToSystemTime(f.start, &e->start);
      e->durationSec = f.duration;
      e->alarm = f.alarm;
      e->channelCount = 4;
      return 1;
    }
    e->durationSec = 0;
    return 0;
  };
}

TEST(RecordListTest, BuildKeepsOrderDropsAndFilters) {
  const int64_t t8 = 1717228800;  // 2024-06-01 08:00:00
  const std::vector<FakeInfo> table = {
      {"/f/late.qor", t8 + 7200, 60, 0, true},
      {"/f/early.qor", t8, 60, 1, true},
      {"/f/same1.qor", t8 + 600, 30, 0, true},
      {"/f/broken.qor", 0, 0, 0, false},   // cannot be opened
      {"/f/empty.qor", t8, 0, 0, true},    // lasts no time
      {"/f/same2.qor", t8 + 600, 90, 1, true},
  };
  std::vector<SearchFile_t> items;
  for (const char* p : {"/f/late.qor", "/f/early.qor", "/f/same1.qor", "/f/broken.qor", "/f/empty.qor",
                        "/f/same2.qor", "/f/A20240601_090000.avi"})
    items.push_back(Item(p));
  const SYSTEMTIME now = MakeSystemTime(2030, 1, 2, 3, 4, 5);

  std::vector<std::string> opened;
  auto result = BuildEntries(&items, false, now, FakeReader(table, &opened), nullptr);
  std::vector<std::string> order;
  for (const VideoItem_t& e : result.entries) order.push_back(e.paths[0]);
  // Ascending by start; equal starts in search order; the ".avi" is listed without opening.
  EXPECT_EQ(order, (std::vector<std::string>{"/f/early.qor", "/f/same1.qor", "/f/same2.qor",
                                             "/f/A20240601_090000.avi", "/f/late.qor"}));
  EXPECT_EQ(opened.size(), 6u);
  // The working time is the start of the last entry added in search order (the ".avi").
  EXPECT_EQ(Text(result.working), "2024-06-01 09:00:00");
  EXPECT_FALSE(result.cancelled);

  // Alarm recordings only: never an ".avi" (listed with no alarm).
  opened.clear();
  result = BuildEntries(&items, true, now, FakeReader(table, &opened), nullptr);
  order.clear();
  for (const VideoItem_t& e : result.entries) order.push_back(e.paths[0]);
  EXPECT_EQ(order, (std::vector<std::string>{"/f/early.qor", "/f/same2.qor"}));

  // Nothing added: the working time is the time given.
  std::vector<SearchFile_t> none = {Item("/f/broken.qor")};
  result = BuildEntries(&none, false, now, FakeReader(table, &opened), nullptr);
  EXPECT_TRUE(result.entries.empty());
  EXPECT_EQ(Text(result.working), "2030-01-02 03:04:05");

  // A stop request is honoured between items.
  std::atomic<bool> cancel{true};
  result = BuildEntries(&items, false, now, FakeReader(table, &opened), &cancel);
  EXPECT_TRUE(result.cancelled);
  EXPECT_TRUE(result.entries.empty());
}

// Disk recordings in any order come out as inserting them one by one by start would put
// them (equal starts in search order), in order or not; each path slot holds the text and
// nothing after it, whatever the item held past its terminator.
TEST(RecordListTest, DiskEntriesSortedAsInsertedOneByOne) {
  const uint32_t t0 = 1717228800;
  const std::vector<std::vector<uint32_t>> orders = {
      {0, 4, 4, 9, 20, 20, 21},         // in order, equal starts
      {9, 0, 4, 20, 4, 21, 0, 20, 3},   // out of order
      {30, 20, 10, 0},                  // reversed
  };
  for (const std::vector<uint32_t>& offsets : orders) {
    std::vector<SearchFile_t> items;
    std::vector<VideoItem_t> expected;
    SYSTEMTIME working{};
    for (size_t i = 0; i < offsets.size(); ++i) {
      SearchFile_t item{};
      std::memset(item.path, 'x', sizeof item.path);
      std::snprintf(item.path, 64, "block\\0000\\0\\1\\%04zu\\0\\0\\0\\1\\0.3521", i);
      item.startSec = t0 + offsets[i];
      item.endSec = item.startSec + 2;
      item.channelCount = 1;
      items.push_back(item);
      VideoItem_t entry;
      SearchFile_t copy = item;
      EntryFromSearchItem(&copy, &working, &entry);
      InsertByStart(&expected, entry);
    }
    const auto result = BuildEntries(&items, false, SYSTEMTIME{}, [](VideoItem_t*) { return 1; });
    ASSERT_EQ(result.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_STREQ(result.entries[i].paths[0], expected[i].paths[0]) << i;
      const VideoItem_t& e = result.entries[i];
      const size_t len = std::strlen(e.paths[0]);
      for (int slot = 0; slot < kMaxChannels; ++slot) {
        EXPECT_STREQ(e.paths[slot], e.paths[0]);
        for (size_t b = len; b < sizeof e.paths[slot]; ++b) ASSERT_EQ(e.paths[slot][b], '\0') << slot << " " << b;
      }
    }
  }
}

// The real engine over the sample folder: every recording opened once, headless.
TEST(RecordListTest, ReadsSampleRecordingsThroughTheEngine) {
  qortest::ScratchDir dir("recordlist");
  const auto made = sampletest::MakeSampleFolder(dir.path(), sampletest::StandardSample());
  ASSERT_FALSE(made.empty()) << "media fixtures missing";
  // A file that only looks like a recording, and one without pictures: both left out.
  ASSERT_TRUE(playertest::WriteFile(dir.File("R20240601_100000.qor"), std::string(5000, 'x')));
  std::vector<SearchFile_t> items;
  ASSERT_TRUE(SearchFolder(dir.path() + "/", false, &items));
  ASSERT_EQ(items.size(), made.size() + 1);
  SYSTEMTIME now{};
  const auto result = BuildEntries(&items, false, now, &CMainFrame::ReadEntryInfo, nullptr);
  ASSERT_EQ(result.entries.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) {
    const VideoItem_t& e = result.entries[i];
    EXPECT_EQ(std::string(e.paths[0]), made[i].path);
    EXPECT_EQ(Text(e.start), Text(made[i].start)) << made[i].path;
    EXPECT_EQ(e.durationSec, made[i].duration_sec) << made[i].path;
    EXPECT_EQ(e.channelCount, made[i].channels) << made[i].path;
    EXPECT_EQ(e.alarm != 0, made[i].alarm) << made[i].path;
    EXPECT_STREQ(e.ioNames.names[0], "IO_0");
    EXPECT_STREQ(e.ioNames.names[7], "IO_7");
    EXPECT_STREQ(e.ioNames.names[8], "");
  }
}

}  // namespace
