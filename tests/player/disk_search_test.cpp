// The search of recorder disks over disk images reached through TREVASK_DISKS: what each
// block's recordings become, locked partitions and the person asked for a password, no
// partition, a search ended by a fault, and that a search leaves no handle open and every
// image as it was.
#include <gtest/gtest.h>

#include <dirent.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "player/disk/DiskSearch.h"
#include "tests/player/disk_fixture.h"
#include "tests/support/test_support.h"

namespace {

using disk::DiskSearchHooks;
using disk::DiskSearchResult;
using namespace playerdisk;

int OpenFds() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

struct Found {
  std::string path;
  std::vector<int32_t> ids;
  uint32_t start, end;
  int32_t alarm, hevc;
};

std::vector<Found> Summary(const std::vector<SearchFile_t>& items) {
  std::vector<Found> out;
  for (const SearchFile_t& i : items) {
    out.push_back({i.path, std::vector<int32_t>(i.channelIds, i.channelIds + i.channelCount), i.startSec, i.endSec,
                   i.alarm, i.hevc});
  }
  return out;
}

class DiskSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new qortest::ScratchDir("disk-search");
    search_ = new DiskImage;
    video_ = new DiskImage;
    ASSERT_TRUE(MakeSearchDisk(dir_->File("search.img"), search_));
    ASSERT_TRUE(MakeVideoDisk(dir_->File("video.img"), video_)) << "media fixtures missing";
  }
  static void TearDownTestSuite() {
    delete search_;
    delete video_;
    delete dir_;
  }

  // The hooks with the given stored passwords; the person's answers are counted.
  DiskSearchHooks Hooks(std::vector<PwdItem_t>* stored) {
    DiskSearchHooks h;
    h.passwords = [stored] { return *stored; };
    h.ask_password = [this](const disk::PasswordCheck& check) {
      ++asked_;
      return answer_ ? answer_(check) : 0;
    };
    h.progress = [this](int percent) { progress_.push_back(percent); };
    return h;
  }

  static qortest::ScratchDir* dir_;
  static DiskImage* search_;
  static DiskImage* video_;
  int asked_ = 0;
  std::function<int(const disk::PasswordCheck&)> answer_;
  std::vector<int> progress_;
};

qortest::ScratchDir* DiskSearchTest::dir_ = nullptr;
DiskImage* DiskSearchTest::search_ = nullptr;
DiskImage* DiskSearchTest::video_ = nullptr;

TEST_F(DiskSearchTest, EveryBlocksRecordingsInOrder) {
  Drives drives({search_->path, dir_->File("no-such-disk.img"), video_->path});
  std::vector<PwdItem_t> stored;
  std::vector<SearchFile_t> items;
  const int fds = OpenFds();
  ASSERT_EQ(disk::SearchRecorderDisks(&items, Hooks(&stored)), DiskSearchResult::kSearched);
  EXPECT_EQ(OpenFds(), fds) << "every device closed";

  const uint32_t t = kDay1;
  auto path1 = [&](uint32_t block, uint32_t start, uint32_t end, int32_t n, uint32_t rec) {
    return BlockPathOf(0, *search_, 1, block, start, end, n, rec);
  };
  auto video = [&](uint32_t block, uint32_t start, uint32_t end, int32_t n, uint32_t rec) {
    return BlockPathOf(2, *video_, 0, block, start, end, n, rec);
  };
  const std::vector<Found> expected = {
      // The unreadable partition gives nothing; partition 1, block by block:
      {path1(0, t, t + 9, 3, t), {0, 1, 2}, t, t + 9, 0, 0},
      {path1(0, t + 5, t + 14, 1, t), {3}, t + 5, t + 14, 0, 0},
      {path1(1, t + 3600, t + 3609, 4, t + 3600), {0, 1, 2, 3}, t + 3600, t + 3609, 0, 0},
      {path1(1, t + 7200, t + 7209, 4, t + 3600), {0, 1, 2, 3}, t + 7200, t + 7209, 0, 0},
      {path1(2, t + 10800, t + 10805, 12, t + 10800), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, t + 10800, t + 10805, 0, 0},
      {path1(3, t + 14400, t + 14404, 1, t + 14400), {0}, t + 14400, t + 14404, 0, 0},
      {path1(4, t + 14425, t + 14440, 1, t + 14425), {0}, t + 14425, t + 14440, 0x10, 0},
      {path1(5, t + 18000, t + 18004, 1, t + 18000), {0}, t + 18000, t + 18004, 0, 1},
      {path1(6, t + 18600, t + 18604, 1, t + 18600), {0}, t + 18600, t + 18604, 0, 0},
      // The locked partition without a password: channel 1 is left out.
      {BlockPathOf(0, *search_, 2, 0, t + 21600, t + 21607, 1, t + 21600), {0}, t + 21600, t + 21607, 0, 0},
      // Drive 1 is missing; drive 2's recordings (its locked channel 0 is left out).
      {video(0, kDay2, kDay2 + 9, 4, kDay2), {0, 1, 2, 3}, kDay2, kDay2 + 9, 0, 0},
      {video(1, kDay2 + 600, kDay2 + 603, 2, kDay2 + 600), {1, 2}, kDay2 + 600, kDay2 + 603, 0, 0},
      {video(2, kDay2 + 1200, kDay2 + 1203, 1, kDay2 + 1200), {0}, kDay2 + 1200, kDay2 + 1203, 0, 0},
      {video(2, kDay2 + 1260, kDay2 + 1263, 1, kDay2 + 1200), {0}, kDay2 + 1260, kDay2 + 1263, 0, 0},
      {video(3, kDay2 + 1800, kDay2 + 1803, 1, kDay2 + 1800), {0}, kDay2 + 1800, kDay2 + 1803, 0, 0},
  };
  const std::vector<Found> got = Summary(items);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].path, expected[i].path);
    EXPECT_EQ(got[i].ids, expected[i].ids);
    EXPECT_EQ(got[i].start, expected[i].start);
    EXPECT_EQ(got[i].end, expected[i].end);
    EXPECT_EQ(got[i].alarm, expected[i].alarm);
    EXPECT_EQ(got[i].hevc, expected[i].hevc);
  }
  // The exact text, offset beyond 32 bits included.
  EXPECT_EQ(got[0].path, "block\\0000\\4296015872\\17301504\\0000\\1709287200\\1709287209\\9\\3\\1709287200.3521");
  EXPECT_EQ(asked_, 2) << "each locked partition asks once";
  ASSERT_FALSE(progress_.empty());
  EXPECT_EQ(progress_.back(), 100);
  for (size_t i = 1; i < progress_.size(); ++i) EXPECT_GT(progress_[i], progress_[i - 1]);
}

TEST_F(DiskSearchTest, LockedPartitionsAndThePersonsPassword) {
  Drives drives({search_->path});
  const std::string locked_path_prefix = BlockPathOf(0, *search_, 2, 0, kDay1 + 21600, kDay1 + 21607, 1, 0);
  auto locked_group = [&](const std::vector<SearchFile_t>& items) {
    for (const SearchFile_t& i : items)
      if (i.startSec == kDay1 + 21600) return std::vector<int32_t>(i.channelIds, i.channelIds + i.channelCount);
    return std::vector<int32_t>();
  };
  {
    SCOPED_TRACE("a stored password fits: nobody is asked");
    std::vector<PwdItem_t> stored = {Password("wrong"), Password(kLockedPassword)};
    std::vector<SearchFile_t> items;
    asked_ = 0;
    ASSERT_EQ(disk::SearchRecorderDisks(&items, Hooks(&stored)), DiskSearchResult::kSearched);
    EXPECT_EQ(asked_, 0);
    EXPECT_EQ(locked_group(items), (std::vector<int32_t>{0, 1}));
  }
  {
    SCOPED_TRACE("none fits: asked once; cancelled, the open channel is still listed");
    std::vector<PwdItem_t> stored = {Password("wrong")};
    std::vector<SearchFile_t> items;
    asked_ = 0;
    ASSERT_EQ(disk::SearchRecorderDisks(&items, Hooks(&stored)), DiskSearchResult::kSearched);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(locked_group(items), (std::vector<int32_t>{0}));
  }
  {
    SCOPED_TRACE("the person gives a password the check accepts: it is stored and opens the channel");
    std::vector<PwdItem_t> stored;
    std::vector<std::string> tried;
    answer_ = [&](const disk::PasswordCheck& check) {
      for (const char* text : {"guess", kLockedPassword}) {
        tried.push_back(text);
        if (check(text)) {
          stored.push_back(Password(text));
          return 1;
        }
      }
      return 0;
    };
    std::vector<SearchFile_t> items;
    asked_ = 0;
    ASSERT_EQ(disk::SearchRecorderDisks(&items, Hooks(&stored)), DiskSearchResult::kSearched);
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(tried, (std::vector<std::string>{"guess", kLockedPassword}));
    EXPECT_EQ(locked_group(items), (std::vector<int32_t>{0, 1}));
  }
}

TEST_F(DiskSearchTest, NoPartitionAFaultAndAStopEndTheSearch) {
  std::vector<PwdItem_t> stored;
  {
    SCOPED_TRACE("no recorder partition on any disk");
    Drives drives({dir_->File("missing-a.img"), dir_->File("missing-b.img")});
    std::vector<SearchFile_t> items;
    EXPECT_EQ(disk::SearchRecorderDisks(&items, Hooks(&stored)), DiskSearchResult::kNoPartition);
    EXPECT_TRUE(items.empty());
  }
  {
    SCOPED_TRACE("an exception in the middle: what was found stays, every handle is released");
    Drives drives({search_->path});
    answer_ = [](const disk::PasswordCheck&) -> int { throw std::runtime_error("window failed"); };
    std::vector<SearchFile_t> items;
    const int fds = OpenFds();
    EXPECT_EQ(disk::SearchRecorderDisks(&items, Hooks(&stored)), DiskSearchResult::kFailed);
    EXPECT_EQ(OpenFds(), fds);
    EXPECT_EQ(items.size(), 9u) << "partition 1's recordings, found before the locked partition";
    answer_ = nullptr;
  }
  {
    SCOPED_TRACE("a stop request between blocks");
    Drives drives({search_->path});
    std::atomic<bool> stop{false};
    DiskSearchHooks h = Hooks(&stored);
    h.progress = [&](int percent) {
      if (percent > 0) stop = true;
    };
    h.cancel = &stop;
    std::vector<SearchFile_t> items;
    const int fds = OpenFds();
    EXPECT_EQ(disk::SearchRecorderDisks(&items, h), DiskSearchResult::kCancelled);
    EXPECT_EQ(OpenFds(), fds);
    EXPECT_LT(items.size(), 9u);
  }
}

TEST_F(DiskSearchTest, ProbeTellsH265ByVideoTypeOne) {
  Drives drives({search_->path});
  MediaPartInfo_t part{0, kSearchPart1, search_->part_lengths[1]};
  const std::string device = disk::PartitionDevice(part);
  EXPECT_EQ(device, "\\\\.\\PhysicalDrive0");
  RecordItem_t r{};
  r.UnitId = (5u << 16);
  r.StartTime = kDay1 + 18000;
  r.EndTime = kDay1 + 18004;
  EXPECT_EQ(disk::ProbeHevc(0, part, device.c_str(), r), 1);
  r.UnitId = (6u << 16);
  EXPECT_EQ(disk::ProbeHevc(0, part, device.c_str(), r), 0) << "video type 3";
  EXPECT_EQ(disk::ProbeHevc(-1, part, device.c_str(), r), 0);
  MediaPartInfo_t gone{7, 0, 1 << 20};
  EXPECT_EQ(disk::ProbeHevc(0, gone, "\\\\.\\PhysicalDrive7", r), 0);
}

TEST_F(DiskSearchTest, SearchingChangesNoImage) {
  const std::string before_search = Sha256(search_->path), before_video = Sha256(video_->path);
  ASSERT_FALSE(before_search.empty());
  std::string tool;
  ASSERT_EQ(qortest::RunCapture("sha256sum '" + video_->path + "'", &tool), 0);
  EXPECT_EQ(tool.substr(0, 64), before_video) << "the sparse-aware digest is the file's SHA-256";
  Drives drives({search_->path, video_->path});
  std::vector<PwdItem_t> stored = {Password(kLockedPassword)};
  std::vector<SearchFile_t> items;
  ASSERT_EQ(disk::SearchRecorderDisks(&items, Hooks(&stored)), DiskSearchResult::kSearched);
  EXPECT_EQ(Sha256(search_->path), before_search);
  EXPECT_EQ(Sha256(video_->path), before_video);
}

}  // namespace
