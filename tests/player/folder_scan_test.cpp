// The folder scan: which files of a folder become search items, in which order.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/debug_output.h"
#include "player/search/FolderScan.h"
#include "tests/player/file_util.h"
#include "tests/support/test_support.h"

namespace {

class FolderScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("folderscan");
    folder_ = dir_->path() + "/";
    plat::SetDebugSink([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                       &traces_);
  }
  void TearDown() override { plat::SetDebugSink(nullptr, nullptr); }
  void Touch(const std::string& name) { ASSERT_TRUE(playertest::WriteFile(folder_ + name, "x")) << name; }
  std::vector<std::string> Paths(const std::vector<SearchFile_t>& items) {
    std::vector<std::string> out;
    for (const SearchFile_t& i : items) out.push_back(std::string(i.path).substr(folder_.size()));
    return out;
  }
  std::vector<SearchFile_t> Search(bool alarm_only = false, bool* found = nullptr) {
    std::vector<SearchFile_t> items;
    const bool f = SearchFolder(folder_, alarm_only, &items);
    if (found) *found = f;
    return items;
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::string folder_;
  std::vector<std::string> traces_;
};

using Names = std::vector<std::string>;

TEST_F(FolderScanTest, FirstPatternWithFilesWins) {
  struct Case {
    Names files;
    bool alarm_only;
    Names listed;
  } cases[] = {
      // ".264" before ".asf", ".qor" and ".avi"; the other kinds are not looked at.
      {{"b.264", "a.264", "1600000000_0.asf", "c.qor", "d.avi"}, false, {"a.264", "b.264"}},
      {{"1600000000_0.asf", "c.qor", "d.avi"}, false, {"1600000000.asf"}},
      {{"c.qor", "e.QORX", "f.Qor", "d.avi"}, false, {"c.qor", "e.QORX", "f.Qor"}},
      // Only ".avi" files: found after the three other patterns found nothing.
      {{"A20230115_083010.avi", "notes.txt"}, false, {"A20230115_083010.avi"}},
      // A search for alarm recordings skips ".qor" files: the ".avi" ones are listed.
      {{"c.qor", "d.AVI"}, true, {"d.AVI"}},
      // A name that matches a pattern but ends otherwise is not a recording.
      {{"x.264.bak", "y.qor.txt"}, false, {}},
      // A file matching the ".264" pattern yields an item of its own kind.
      {{"x.264.qor"}, false, {"x.264.qor"}},
  };
  for (const Case& c : cases) {
    dir_.reset();  // the same folder, made afresh
    dir_ = std::make_unique<qortest::ScratchDir>("folderscan");
    for (const std::string& f : c.files) Touch(f);
    bool found = false;
    const auto items = Search(c.alarm_only, &found);
    EXPECT_EQ(Paths(items), c.listed) << c.files.front();
    EXPECT_EQ(found, !c.listed.empty()) << c.files.front();
  }
}

TEST_F(FolderScanTest, AsfGroups) {
  for (const char* f : {"1600000000_0.asf", "1600000000_1.ASF", "1600000060_0.asf",
                        // A group without channel 0.
                        "1600000120_1.asf", "1600000120_3.asf",
                        // Channels outside 0-11 are left out.
                        "1600000000_12.asf", "1600000000_-1.asf",
                        // No number: start 0, channel 0; the later name replaces the earlier.
                        "clip.asf", "other.asf",
                        // Single files: before the first ".asf" name listed, after it ignored.
                        "00.asf.avi", "z.asf.qor"})
    Touch(f);
  std::vector<SearchFile_t> items;
  ASSERT_EQ(ScanFolder(folder_, "*.asf*", &items), 5);
  EXPECT_EQ(Paths(items), (Names{"00.asf.avi", "0.asf", "1600000000.asf", "1600000060.asf", "1600000120.asf"}));
  auto chan = [&](const SearchFile_t& item, int c) {
    const std::string p = item.channelPaths[c];
    return p.empty() ? p : p.substr(folder_.size());
  };
  EXPECT_EQ(chan(items[1], 0), "other.asf");
  EXPECT_EQ(chan(items[2], 0), "1600000000_0.asf");
  EXPECT_EQ(chan(items[2], 1), "1600000000_1.ASF");
  for (int c = 2; c < kMaxChannels; ++c) EXPECT_EQ(chan(items[2], c), "") << c;
  EXPECT_EQ(chan(items[3], 0), "1600000060_0.asf");
  EXPECT_EQ(chan(items[4], 0), "");
  EXPECT_EQ(chan(items[4], 1), "1600000120_1.asf");
  EXPECT_EQ(chan(items[4], 3), "1600000120_3.asf");
  for (const SearchFile_t& i : items) {
    EXPECT_EQ(i.channelCount, 0);
    EXPECT_EQ(i.startSec, 0u);
    EXPECT_EQ(i.alarm, 0);
  }
  int channel_traces = 0;
  for (const std::string& t : traces_) channel_traces += t.find("outside 0-11") != std::string::npos;
  EXPECT_EQ(channel_traces, 2);
}

TEST_F(FolderScanTest, FoldersLongPathsAndForeignNamesLeftOut) {
  ASSERT_EQ(mkdir((folder_ + "dir.qor").c_str(), 0755), 0);
  Touch("ok.qor");
  // The path of this one is exactly 259 bytes: listed. One byte more: left out, not cut.
  const size_t room = 259 - folder_.size();
  ASSERT_GT(room, 20u);
  const std::string fits = std::string(room - 4, 'f') + ".qor";
  const std::string too_long = std::string(room - 3, 'l') + ".qor";
  Touch(fits);
  Touch(too_long);
  Touch("bad\xff\xfe.qor");  // not UTF-8: it would not reopen under the name we hold
  const auto items = Search();
  EXPECT_EQ(Paths(items), (Names{fits, "ok.qor"}));
  int long_traces = 0, utf8_traces = 0;
  for (const std::string& t : traces_) {
    long_traces += t.find("longer than 259") != std::string::npos;
    utf8_traces += t.find("not UTF-8") != std::string::npos;
  }
  EXPECT_EQ(long_traces, 1);
  EXPECT_EQ(utf8_traces, 1);
}

TEST_F(FolderScanTest, NothingFoundAndCancel) {
  bool found = true;
  EXPECT_TRUE(Search(false, &found).empty());
  EXPECT_FALSE(found);
  std::vector<SearchFile_t> items;
  EXPECT_FALSE(SearchFolder(folder_ + "missing/", false, &items));
  EXPECT_FALSE(SearchFolder("", false, &items));
  for (int i = 0; i < 5; ++i) Touch("r" + std::to_string(i) + ".qor");
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(SearchFolder(folder_, false, &items, &cancel));
  EXPECT_TRUE(items.empty());
}

}  // namespace
