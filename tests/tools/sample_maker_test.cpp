// The sample maker as the main command runs it: the program writes the sample into a new
// folder (and refuses an existing one), and every file it writes opens through the
// engine's exports with its information, pictures on every channel and side data with a
// valid GPS fix; the recorder disk image is found as drive 0 and its recordings play the
// same way, by the block paths the player's disk search names them with.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/BlockPath.h"
#include "common/le_bytes.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "media_engine/api/Vorpex.h"
#include "media_engine/audio/G711.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"
#include "tools/sample/SampleDisk.h"
#include "tools/sample/SampleMaker.h"
#include "tools/sample/TestPattern.h"

namespace {

constexpr int kChannels = 4;

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What a play handle delivered: pictures per window and the side-data blocks seen.
struct Seen {
  std::atomic<int> pictures[kChannels] = {};
  std::mutex lock;
  int gps_valid = 0;
  int gsensor = 0;
  uint8_t lat_deg = 0, lon_deg = 0;
  std::vector<std::array<int32_t, 3>> events;  // code, type, state

  bool AllChannels(int at_least) const {
    for (const auto& p : pictures)
      if (p.load() < at_least) return false;
    return true;
  }
};

struct Window {
  QorWindow window{};
  std::atomic<int>* pictures = nullptr;
  Window() {
    window.user = this;
    window.formats = 0;  // the engine's software path: 24-bit pictures
    window.present = [](QorWindow* w, const QorCanvas*, const QorRect*) -> int32_t {
      static_cast<Window*>(w->user)->pictures->fetch_add(1);
      return 0;
    };
    window.post_message = [](QorWindow*, uint32_t, WPARAM, LPARAM) -> int32_t { return 0; };
    window.get_size = [](QorWindow*, int32_t* width, int32_t* height) -> int32_t {
      *width = 320;
      *height = 180;
      return 0;
    };
  }
};

// Reads the blocks of a side-data record (flags, header length, blocks in bit order).
int32_t OnSideData(int32_t, const void* data, int32_t length, uint32_t, uint32_t, void* user) {
  Seen* seen = static_cast<Seen*>(user);
  const uint8_t* rec = static_cast<const uint8_t*>(data);
  if (length < 4) return 0;
  const uint16_t flags = le::U16(rec);
  size_t at = le::U16(rec + 2);
  const size_t sizes[5] = {8, 4, 12, 24, 144};
  std::lock_guard<std::mutex> hold(seen->lock);
  for (int bit = 0; bit < 5; ++bit) {
    if (!(flags & (1u << bit))) continue;
    if (at + sizes[bit] > size_t(length)) return 0;
    if (bit <= 1) ++seen->gsensor;
    if (bit == 3 && rec[at] == 'A') {
      ++seen->gps_valid;
      seen->lat_deg = rec[at + 4];
      seen->lon_deg = rec[at + 6];
    }
    if (bit == 4) seen->events.push_back({le::I32(rec + at), le::I32(rec + at + 4), le::I32(rec + at + 8)});
    at += sizes[bit];
  }
  return 0;
}

// One recording opened in four players (its channels 0 to 3) with windows.
class OpenRecording {
 public:
  explicit OpenRecording(const std::string& path) {
    char paths[kChannels][MAX_PATH] = {};
    HWND hwnds[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      std::strncpy(paths[c], path.c_str(), MAX_PATH - 1);
      windows_[c].pictures = &seen_.pictures[c];
      hwnds[c] = &windows_[c].window;
    }
    opened_ = ASF_OpenFile(paths, hwnds, kChannels, nullptr, 0, 0, &handle_, 3, 0);
    if (handle_) ASF_SetBFrameCallBack(handle_, &seen_, &OnSideData);
  }
  ~OpenRecording() {
    if (handle_) ASF_CloseFile(handle_);
  }
  int32_t opened() const { return opened_; }
  ASF_HANDLE handle() const { return handle_; }
  Seen& seen() { return seen_; }

  // Plays (from `seek_ms` when given) until `done` holds.
  template <typename Done>
  ::testing::AssertionResult PlayUntil(Done done, int32_t seek_ms = -1) {
    if (ASF_Play(handle_) != 0) return ::testing::AssertionFailure() << "play refused";
    if (seek_ms >= 0 && ASF_SetPlayTime(handle_, seek_ms) != 0) return ::testing::AssertionFailure() << "seek refused";
    const ::testing::AssertionResult ok = qortest::WaitFor(done);
    ASF_Stop(handle_);
    return ok;
  }

 private:
  Window windows_[kChannels];
  Seen seen_;
  ASF_HANDLE handle_ = nullptr;
  int32_t opened_ = -1;
};

// Pictures on every channel and a valid GPS fix near the map's default centre.
void ExpectPicturesAndGps(OpenRecording& rec, const std::string& what) {
  Seen& seen = rec.seen();
  EXPECT_TRUE(rec.PlayUntil([&] {
    std::lock_guard<std::mutex> hold(seen.lock);
    return seen.AllChannels(5) && seen.gps_valid > 0 && seen.gsensor > 0;
  })) << what;
  for (int c = 0; c < kChannels; ++c) EXPECT_GE(seen.pictures[c].load(), 5) << what << " channel " << c;
  std::lock_guard<std::mutex> hold(seen.lock);
  EXPECT_GT(seen.gps_valid, 0) << what;
  EXPECT_GT(seen.gsensor, 0) << what;
  EXPECT_EQ(seen.lat_deg, 22) << what;
  EXPECT_EQ(seen.lon_deg, 113) << what;
}

// After a seek to `ms`, the event (code, type, state) arrives.
void ExpectEventAfter(OpenRecording& rec, int32_t ms, std::array<int32_t, 3> event, const std::string& what) {
  Seen& seen = rec.seen();
  auto has = [&] {
    std::lock_guard<std::mutex> hold(seen.lock);
    return std::find(seen.events.begin(), seen.events.end(), event) != seen.events.end();
  };
  EXPECT_TRUE(rec.PlayUntil(has, ms)) << what;
}

class SampleMakerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new qortest::ScratchDir("sample_maker");
    sample_ = dir_->File("made/sample");
    std::string out;
    status_ = qortest::RunCapture(std::string(QOR_SAMPLE_MAKER) + " '" + sample_ + "'", &out);
    output_ = out;
    ASF_Initialize();
  }
  static void TearDownTestSuite() {
    ASF_UnInitialize();
    delete dir_;
  }

  static qortest::ScratchDir* dir_;
  static std::string sample_, output_;
  static int status_;
};
qortest::ScratchDir* SampleMakerTest::dir_ = nullptr;
std::string SampleMakerTest::sample_, SampleMakerTest::output_;
int SampleMakerTest::status_ = -1;

TEST_F(SampleMakerTest, WritesANewFolderOnlyAndNothingBeside) {
  ASSERT_EQ(status_, 0) << output_;
  EXPECT_NE(output_.find("Sample written to " + sample_), std::string::npos) << output_;
  EXPECT_EQ(Entries(sample_), (std::vector<std::string>{"recorder-disk.img", "recordings"}));
  EXPECT_EQ(Entries(sample_ + "/recordings"),
            (std::vector<std::string>{"R20240514_081000.qor", "R20240514_081030.qor", "R20240514_174500.qor",
                                      "R20240515_092000.qor", "R20240515_092030.qor"}));
  // No temporary folder is left beside it; a second run leaves the sample as it is.
  EXPECT_EQ(Entries(dir_->File("made")), std::vector<std::string>{"sample"});
  std::string out;
  EXPECT_EQ(qortest::RunCapture(std::string(QOR_SAMPLE_MAKER) + " '" + sample_ + "' 2>&1", &out), 1);
  EXPECT_NE(out.find("exists already"), std::string::npos) << out;
  EXPECT_EQ(Entries(dir_->File("made")), std::vector<std::string>{"sample"});
  EXPECT_EQ(Entries(sample_ + "/recordings").size(), 5u);
  EXPECT_EQ(qortest::RunCapture(std::string(QOR_SAMPLE_MAKER) + " 2>/dev/null", &out), 2);
}

TEST_F(SampleMakerTest, EveryRecordingPlaysWithSideData) {
  ASSERT_EQ(status_, 0) << output_;
  struct Expected {
    const char* name;
    WORD day, hour, minute, second;
    bool alarm;
  };
  const Expected recordings[] = {
      {"R20240514_081000.qor", 14, 8, 10, 0, false}, {"R20240514_081030.qor", 14, 8, 10, 30, false},
      {"R20240514_174500.qor", 14, 17, 45, 0, true},  {"R20240515_092000.qor", 15, 9, 20, 0, false},
      {"R20240515_092030.qor", 15, 9, 20, 30, false},
  };
  for (const Expected& e : recordings) {
    SCOPED_TRACE(e.name);
    OpenRecording rec(sample_ + "/recordings/" + e.name);
    ASSERT_EQ(rec.opened(), 0);
    MediaFileInfo_t info{};
    ASSERT_EQ(ASF_GetFileInfo(rec.handle(), &info), 0);
    EXPECT_EQ(info.start.wYear, 2024);
    EXPECT_EQ(info.start.wMonth, 5);
    EXPECT_EQ(info.start.wDay, e.day);
    EXPECT_EQ(info.start.wHour, e.hour);
    EXPECT_EQ(info.start.wMinute, e.minute);
    EXPECT_EQ(info.start.wSecond, e.second);
    EXPECT_EQ(info.total_seconds, 30);
    EXPECT_EQ(info.channel_count, kChannels);
    EXPECT_EQ(info.alarm != 0, e.alarm);
    int32_t w = 0, h = 0;
    EXPECT_EQ(ASF_GetVideoSize(rec.handle(), 0, &w, &h), 0);
    GpsInfo_t first{};
    EXPECT_EQ(ASF_ReadFirstGPSInfo(rec.handle(), 0, 100, &first), 0);
    EXPECT_EQ(first.status, 'A');
    EXPECT_EQ(first.ns, 'N');
    EXPECT_EQ(first.ew, 'E');
    ExpectPicturesAndGps(rec, e.name);
    EXPECT_EQ(ASF_GetVideoSize(rec.handle(), 0, &w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_EQ(ASF_GetVideoSize(rec.handle(), 3, &w, &h), 0);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    // The alarm recording: braking, then the collision at 18 s.
    if (e.alarm) {
      ExpectEventAfter(rec, 17000, {0, 26, 1}, "brake");
      ExpectEventAfter(rec, 17000, {25, 0, 1}, "collision");
    }
  }
}

TEST_F(SampleMakerTest, TheDiskImageIsARecorderDiskWhoseRecordingsPlay) {
  ASSERT_EQ(status_, 0) << output_;
  const std::string image = sample_ + "/recorder-disk.img";
  setenv("TREVASK_DISKS", image.c_str(), 1);
  MediaPartInfo_t parts[20] = {};
  ASSERT_EQ(DR_GetMediaPartInfo(parts), 1);
  // Copies of the packed record's fields.
  const uint32_t drive = parts[0].DriveNo;
  const uint64_t part_offset = parts[0].PartOffset, part_length = parts[0].PartLength;
  EXPECT_EQ(drive, 0u);
  EXPECT_EQ(part_offset, qorsample::kSampleDiskPartOffset);
  CSearchDisk* search = DR_Search_Init("\\\\.\\PhysicalDrive0", part_offset, part_length);
  ASSERT_NE(search, nullptr);
  int32_t encrypt = -1;
  EXPECT_EQ(DR_GetEncrypt(search, &encrypt), 0);
  EXPECT_EQ(encrypt, 0);
  DR_UnitList units;
  ASSERT_EQ(DR_GetUnitList(search, &units), 3);
  DR_RecordList records;
  SearchCond all{};
  all.Channel = -1;
  all.EndTime = UINT32_MAX;
  ASSERT_EQ(DR_Search(search, &all, &records), 3 * kChannels);
  // One recording of four channels in each block, named as the disk search names a group.
  std::map<uint32_t, std::vector<RecordItem_t>> by_block;
  for (auto* n = records.head; n; n = n->next) by_block[n->item.UnitId >> 16].push_back(n->item);
  std::map<uint32_t, uint32_t> rec_time;
  for (auto* n = units.head; n; n = n->next) rec_time[n->item.UnitIndex] = n->item.RecTime;
  DR_FreeSearch(&records);
  DR_FreeUnitList(&units);
  DR_Search_Quit(search);
  ASSERT_EQ(by_block.size(), 3u);
  const uint32_t starts[3] = {1715688000u, 1715689800u, 1715785200u};  // 14 May 12:00, 12:30; 15 May 15:00
  for (const auto& block : by_block) {
    SCOPED_TRACE("block " + std::to_string(block.first));
    ASSERT_EQ(block.second.size(), size_t(kChannels));
    uint32_t start = UINT32_MAX, end = 0;
    for (const RecordItem_t& r : block.second) {
      start = std::min(start, r.StartTime);
      end = std::max(end, r.EndTime);
    }
    ASSERT_LT(block.first, 3u);
    EXPECT_EQ(start, starts[block.first]);
    const BlockPath_t p{0, part_offset, part_length, block.first, start, end, end - start,
                        kChannels, rec_time[block.first]};
    char path[MAX_PATH];
    ASSERT_GT(FormatBlockPath(p, path, sizeof path), 0);
    OpenRecording rec(path);
    ASSERT_EQ(rec.opened(), 0);
    MediaFileInfo_t info{};
    ASSERT_EQ(ASF_GetFileInfo(rec.handle(), &info), 0);
    EXPECT_EQ(info.channel_count, kChannels);
    EXPECT_GE(info.total_seconds, 19);
    EXPECT_LE(info.total_seconds, 21);
    ExpectPicturesAndGps(rec, path);
    if (block.first == 1) ExpectEventAfter(rec, 7000, {0, 16, 1}, "PANIC");
  }
  unsetenv("TREVASK_DISKS");
}

// The sound encoder against the engine's decoder: every code comes back as itself, and
// every sample comes back within its step.
TEST(SampleSound, ALawEncodesWhatTheEngineDecodes) {
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(qorsample::LinearToALaw(ALawToLinear(uint8_t(code))), code) << code;
  for (int v = -32768; v <= 32767; v += 7) {
    const int back = ALawToLinear(qorsample::LinearToALaw(int16_t(v)));
    const int step = std::max(16, std::abs(v) / 16);
    EXPECT_LE(std::abs(back - v), step) << v;
  }
  EXPECT_EQ(qorsample::SampleSound(0, 1000000).size(), 8000u);
}

}  // namespace
