// A read handle's probes of block heads (DR_GetInfo, the continuation's candidates) read
// through one device the handle keeps open: one descriptor for any number of probes, closed
// with the handle; a write to the disk shows in the next probe; a device that stops
// answering is opened again by its name; probes and a session on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/format/MediaPart.h"
#include "tests/disk_reader/read_test_support.h"

namespace trevask_test {
namespace {

constexpr int64_t kT0 = 1700000000;

int OpenDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Four blocks of two channels; channel 1 carries video type `vtype1` in every block.
std::vector<BlockPlan> Blocks(uint8_t vtype1) {
  std::vector<BlockPlan> blocks;
  for (uint32_t b = 0; b < 4; ++b) {
    BlockPlan plan;
    const int64_t t0 = kT0 + 100 * int64_t(b);
    plan.rec_time = uint32_t(t0);
    plan.rec_seq = b + 1;
    plan.prop[1].vtype = vtype1;
    for (int i = 0; i < 4; ++i) {
      plan.frames.push_back(MakeFrame(t0 + i, i == 0 ? 1 : 0, 0, 200 + i, 1));
      plan.frames.push_back(MakeFrame(t0 + i, i == 0 ? 1 : 0, 1, 150 + i, 2));
    }
    blocks.push_back(plan);
  }
  return blocks;
}

// The records of channels 0 and 1 of every block.
std::vector<RecordItem_t> Records(const TestImage& img) {
  std::vector<RecordItem_t> out;
  for (uint32_t b = 0; b < img.layouts().size(); ++b)
    for (uint32_t ch : {0u, 1u}) out.push_back(SegmentRecord(img.layouts()[b], b, ch));
  return out;
}

// DR_GetInfo's answer for a record: -1, or the video type.
int32_t VideoType(CReadDisk* h, RecordItem_t record) {
  ChannelInfo_t info;
  return DR_GetInfo(h, &info, &record) == 0 ? int32_t(info.VType) : -1;
}

TEST(ReadProbe, ProbesShareOneDescriptorClosedWithTheHandle) {
  TestImage img("dr_probe_fd");
  ASSERT_TRUE(img.Write(PartPlan(), Blocks(1)));
  const int before = OpenDescriptors();
  CReadDisk* h = DR_Read_Init(img.path().c_str(), 0, img.length());
  ASSERT_NE(h, nullptr);
  const std::vector<RecordItem_t> records = Records(img);
  for (int round = 0; round < 25; ++round)
    for (const RecordItem_t& r : records) ASSERT_EQ(VideoType(h, r), int32_t(r.Channel == 1 ? 1 : 0));
  EXPECT_EQ(OpenDescriptors(), before + 1);
  // A session keeps its own device and cache; its end leaves the probes' device open.
  ReadSession* s = DR_StartRead(h, 0, &records[0]);
  ASSERT_NE(s, nullptr);
  int32_t end = 0;
  EXPECT_EQ(ReadAll(h, s, &end).size(), 4u);
  EXPECT_EQ(DR_StopRead(h, s), 0);
  EXPECT_EQ(OpenDescriptors(), before + 1);
  EXPECT_EQ(DR_Read_Quit(h), 0);
  EXPECT_EQ(OpenDescriptors(), before);
}

// Nothing read is kept: what a management call writes shows in the very next probe of a
// handle opened before it.
TEST(ReadProbe, AManagementWriteShowsInTheNextProbe) {
  TestImage img("dr_probe_format");
  PartPlan part;  // 16.25 MiB: large enough to be formatted
  ASSERT_TRUE(img.Write(part, Blocks(1)));
  CReadDisk* h = img.Open();
  const std::vector<RecordItem_t> records = Records(img);
  for (const RecordItem_t& r : records) ASSERT_EQ(VideoType(h, r), int32_t(r.Channel == 1 ? 1 : 0));

  setenv("TREVASK_DISKS", img.path().c_str(), 1);
  MediaPartInfo_t info{0, 0, img.length()};
  const int32_t formatted = DR_FormatMediaPart(&info, trevask::kPartKindMedia);
  unsetenv("TREVASK_DISKS");
  ASSERT_EQ(formatted, 1);
  // Every block head is empty now: no channel of any block is recorded.
  for (const RecordItem_t& r : records) EXPECT_EQ(VideoType(h, r), -1) << r.UnitId;
}

// The handle's device stops answering (its image was replaced and the old file emptied):
// the next probe opens the drive's name again and reads what is there now.
TEST(ReadProbe, ADeviceThatStopsAnsweringIsOpenedAgain) {
  TestImage img("dr_probe_reopen");
  ASSERT_TRUE(img.Write(PartPlan(), Blocks(0)));
  CReadDisk* h = img.Open();
  const RecordItem_t record = Records(img)[1];  // block 0, channel 1
  ASSERT_EQ(VideoType(h, record), 0);

  const int old_file = ::open(img.path().c_str(), O_RDWR);
  ASSERT_GE(old_file, 0);
  const std::string next = img.path() + ".next";
  ASSERT_TRUE(WriteImageFile(next, PartPlan(), Blocks(1), nullptr));
  ASSERT_EQ(std::rename(next.c_str(), img.path().c_str()), 0);
  ASSERT_EQ(::ftruncate(old_file, 0), 0);
  ::close(old_file);

  const int before = OpenDescriptors();
  EXPECT_EQ(VideoType(h, record), 1);
  EXPECT_EQ(VideoType(h, Records(img)[3]), 1);
  // The fresh device replaced the one that failed.
  EXPECT_EQ(OpenDescriptors(), before);
}

// Probes from several threads and a session's frame reads on one handle at the same time.
TEST(ReadProbe, ProbesOnSeveralThreadsBesideASession) {
  TestImage img("dr_probe_threads");
  ASSERT_TRUE(img.Write(PartPlan(), Blocks(1)));
  CReadDisk* h = img.Open();
  const std::vector<RecordItem_t> records = Records(img);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 50; ++round)
        for (const RecordItem_t& r : records)
          if (VideoType(h, r) != int32_t(r.Channel == 1 ? 1 : 0)) ++wrong;
    });
  }
  threads.emplace_back([&] {
    for (int round = 0; round < 20; ++round) {
      ReadSession* s = DR_StartRead(h, 0, &records[round % records.size()]);
      int32_t end = 0;
      if (!s || ReadAll(h, s, &end).size() != 4u || end != 1) ++wrong;
      if (s) DR_StopRead(h, s);
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace trevask_test
