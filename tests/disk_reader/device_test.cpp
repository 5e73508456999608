// The raw device layer: cached reads, part and block windows, drive naming.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "disk_reader/device/DiskFile.h"
#include "disk_reader/device/DrivePath.h"
#include "disk_reader/device/PartWindow.h"
#include "disk_reader/device/RawDevice.h"
#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/support/test_support.h"

namespace {

using trevask::DiskFile;
using trevask::PartWindow;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> v(size);
  uint32_t x = 12345;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  return v;
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = Pattern(3 * 1024 * 1024 + 777);
    ASSERT_TRUE(qortest::WriteFileBytes(path(), bytes_));
  }
  std::string path() const { return dir_.File("dev.img"); }
  qortest::ScratchDir dir_{"dr_device"};
  std::vector<uint8_t> bytes_;
};

TEST_F(DeviceTest, CachedReadsMatchTheDevice) {
  std::unique_ptr<DiskFile> f = DiskFile::Open(path().c_str());
  ASSERT_TRUE(f);
  // Offsets and lengths around sector, fill and cache edges, including reads longer than
  // the cache and reads that start inside the cache and end beyond it.
  const struct {
    int64_t offset;
    size_t len;
  } reads[] = {{0, 24},          {10, 1000},        {1000, 30},         {511, 2},           {513, 1023990},
               {1023000, 4000},  {1024900, 200},    {5, 2000000},       {100, 64 * 1024},   {1500000, 300000},
               {1500100, 100},   {2900000, 200000}, {3 * 1024 * 1024, 777}, {0, 3 * 1024 * 1024 + 777}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.offset);
    std::vector<uint8_t> out(r.len, 0xEE);
    ASSERT_EQ(f->Read(r.len, r.offset, out.data()), int64_t(r.len));
    EXPECT_EQ(0, std::memcmp(out.data(), bytes_.data() + r.offset, r.len));
  }
}

TEST_F(DeviceTest, ReadsPastTheEndFailAndLeaveNoStaleBytes) {
  std::unique_ptr<DiskFile> f = DiskFile::Open(path().c_str());
  ASSERT_TRUE(f);
  const int64_t size = int64_t(bytes_.size());
  std::vector<uint8_t> out(100000);
  EXPECT_EQ(f->Read(100, size - 50, out.data()), -1);
  EXPECT_EQ(f->Read(10, size, out.data()), -1);
  EXPECT_EQ(f->Read(100000, size - 50000, out.data()), -1);  // direct path
  EXPECT_EQ(f->Read(10, -1, out.data()), -1);
  // The last bytes are readable and a failed read did not leave a wrong cache behind.
  ASSERT_EQ(f->Read(50, size - 50, out.data()), 50);
  EXPECT_EQ(0, std::memcmp(out.data(), bytes_.data() + size - 50, 50));
  ASSERT_EQ(f->Read(600, 1000, out.data()), 600);
  EXPECT_EQ(0, std::memcmp(out.data(), bytes_.data() + 1000, 600));
  EXPECT_FALSE(DiskFile::Open("/nonexistent/dev.img"));
}

// Frame reads as the block reader makes them: a small head read, then the payload with the
// next head read along. Payloads land whole whether they start in the cache or not, the
// bytes read along serve the next reads, and a payload past the end fails without leaving
// stale bytes in the cache.
TEST_F(DeviceTest, PayloadReadsMatchTheDeviceAndCarryTheNextHead) {
  std::unique_ptr<DiskFile> f = DiskFile::Open(path().c_str());
  ASSERT_TRUE(f);
  const struct {
    int64_t offset;
    size_t len;
    size_t along;
  } frames[] = {{0, 300, 1024},       {324, 40000, 1024}, {40348, 200, 1024},   {40572, 900, 24},
                {41496, 70000, 1024}, {111520, 0, 1024},  {111544, 10, 0},      {3 * 1024 * 1024, 700, 1024}};
  for (const auto& fr : frames) {
    SCOPED_TRACE(fr.offset);
    uint8_t head[24];
    ASSERT_EQ(f->Read(sizeof head, fr.offset - 24 >= 0 ? fr.offset - 24 : 0, head), 24);
    std::vector<uint8_t> out(fr.len + fr.along, 0xEE);
    ASSERT_EQ(f->ReadPayload(fr.len, fr.offset, out.data(), out.size()), int64_t(fr.len));
    EXPECT_EQ(0, std::memcmp(out.data(), bytes_.data() + fr.offset, fr.len));
    // The next head, from what came along or from the device.
    ASSERT_EQ(f->Read(sizeof head, fr.offset + int64_t(fr.len), head), 24);
    EXPECT_EQ(0, std::memcmp(head, bytes_.data() + fr.offset + fr.len, 24));
  }
  // Near the end the bytes read along are cut short; the payload itself must be whole.
  const int64_t size = int64_t(bytes_.size());
  std::vector<uint8_t> out(2000, 0xEE);
  ASSERT_EQ(f->ReadPayload(60, size - 60, out.data(), out.size()), 60);
  EXPECT_EQ(0, std::memcmp(out.data(), bytes_.data() + size - 60, 60));
  EXPECT_EQ(f->ReadPayload(61, size - 60, out.data(), out.size()), -1);
  EXPECT_EQ(f->ReadPayload(100, 0, out.data(), 99), -1);  // room below the length
  ASSERT_EQ(f->Read(24, size - 24, out.data()), 24);
  EXPECT_EQ(0, std::memcmp(out.data(), bytes_.data() + size - 24, 24));
}

TEST_F(DeviceTest, SmallDevicesGetASmallerCache) {
  for (size_t size : {size_t(1), size_t(700), size_t(1024), size_t(5000), size_t(1023999)}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> small(bytes_.begin(), bytes_.begin() + long(size));
    ASSERT_TRUE(qortest::WriteFileBytes(path(), small));
    std::unique_ptr<DiskFile> f = DiskFile::Open(path().c_str());
    ASSERT_TRUE(f);
    std::vector<uint8_t> out(size + 1);
    ASSERT_EQ(f->Read(size, 0, out.data()), int64_t(size));  // the whole device in one fill
    EXPECT_EQ(0, std::memcmp(out.data(), small.data(), size));
    ASSERT_EQ(f->Read(1, int64_t(size) - 1, out.data()), 1);
    EXPECT_EQ(out[0], small[size - 1]);
    EXPECT_EQ(f->Read(2, int64_t(size) - 1, out.data()), -1);
    EXPECT_EQ(f->Read(size + 1, 0, out.data()), -1);
  }
}

TEST_F(DeviceTest, PartWindowBounds) {
  trevask::PartOpenParam param;
  ASSERT_TRUE(trevask::MakePartOpenParam(19, path().c_str(), 4096, 8192, &param));
  std::unique_ptr<PartWindow> w = PartWindow::OpenPart(param);
  ASSERT_TRUE(w);
  uint8_t a[16], b[16];
  ASSERT_EQ(w->ReadPart(a, 16), 0);  // first read at the part's start without a seek
  EXPECT_EQ(0, std::memcmp(a, bytes_.data() + 4096, 16));
  ASSERT_EQ(w->SeekPart(100), 0);
  ASSERT_EQ(w->ReadPart(a, 16), 0);
  ASSERT_EQ(w->ReadPart(b, 16), 0);  // part reads do not advance
  EXPECT_EQ(0, std::memcmp(a, b, 16));
  EXPECT_EQ(0, std::memcmp(a, bytes_.data() + 4096 + 100, 16));
  EXPECT_EQ(w->SeekPart(8192), 0);
  EXPECT_EQ(w->SeekPart(8193), -1);
  EXPECT_EQ(w->SeekPart(-1), -1);
  EXPECT_EQ(w->ReadPart(a, 1), -1);  // reads stay inside the partition
  ASSERT_EQ(w->SeekPart(8192 - 16), 0);
  EXPECT_EQ(w->ReadPart(a, 16), 0);
  EXPECT_EQ(w->ReadPart(a, 17), -1);
}

TEST_F(DeviceTest, BlockWindowBounds) {
  trevask::PartOpenParam param;
  ASSERT_TRUE(trevask::MakePartOpenParam(19, path().c_str(), 0, bytes_.size(), &param));
  // 3 MiB + 777 bytes: blocks of 1 MiB start at 8 MiB, beyond the image: refused.
  EXPECT_FALSE(PartWindow::OpenBlock(param, 0, 1 << 20));
  param.part_length = 0x800000 + 2 * 4096;
  std::vector<uint8_t> big = Pattern(0x800000 + 2 * 4096);
  ASSERT_TRUE(qortest::WriteFileBytes(path(), big));
  EXPECT_FALSE(PartWindow::OpenBlock(param, 2, 4096));
  std::unique_ptr<PartWindow> w = PartWindow::OpenBlock(param, 1, 4096);
  ASSERT_TRUE(w);
  std::vector<uint8_t> out(4096);
  ASSERT_EQ(w->SeekBlock(4000), 0);
  EXPECT_EQ(w->ReadBlock(out.data(), 97), -1);  // one byte past the block's end
  ASSERT_EQ(w->ReadBlock(out.data(), 96), 0);   // ends exactly at the end
  EXPECT_EQ(0, std::memcmp(out.data(), big.data() + 0x800000 + 4096 + 4000, 96));
  EXPECT_EQ(w->ReadBlock(out.data(), 1), -1);
  EXPECT_EQ(w->SeekBlock(4096), 0);
  EXPECT_EQ(w->SeekBlock(4097), -1);
  ASSERT_EQ(w->ReadBlockAt(0, out.data(), 8), 0);  // reads advance
  ASSERT_EQ(w->ReadBlock(out.data() + 8, 8), 0);
  EXPECT_EQ(0, std::memcmp(out.data(), big.data() + 0x800000 + 4096, 16));
}

// Bytes this process has read through read calls so far.
int64_t BytesReadSoFar() {
  const std::vector<uint8_t> io = qortest::ReadFileBytes("/proc/self/io");
  const std::string text(io.begin(), io.end());
  const size_t at = text.find("rchar:");
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + 6);
}

// A block window's cache fills stay inside its block, wherever the block lies against the
// sectors: a small block is not read along with the megabyte behind it, and its first and
// last bytes still read right.
TEST_F(DeviceTest, ABlockWindowReadsOnlyAroundItsBlock) {
  const std::vector<uint8_t> big = Pattern(0x800000 + 4 * 4096 + 2 * 1024 * 1024);
  ASSERT_TRUE(qortest::WriteFileBytes(path(), big));
  for (uint64_t part_offset : {0, 100, 511}) {
    SCOPED_TRACE(part_offset);
    trevask::PartOpenParam param;
    ASSERT_TRUE(trevask::MakePartOpenParam(19, path().c_str(), part_offset, big.size() - part_offset, &param));
    std::unique_ptr<PartWindow> w = PartWindow::OpenBlock(param, 1, 4096);
    ASSERT_TRUE(w);
    const size_t block_start = size_t(part_offset) + 0x800000 + 4096;
    const int64_t before = BytesReadSoFar();
    ASSERT_GE(before, 0) << "no /proc/self/io";
    // A block head, small frame heads and a read that ends at the block's end.
    const struct {
      uint32_t at, len;
    } reads[] = {{0, 840}, {2000, 24}, {4096 - 600, 600}, {4096 - 24, 24}, {0, 4096}};
    for (const auto& r : reads) {
      std::vector<uint8_t> out(r.len);
      ASSERT_EQ(w->ReadBlockAt(r.at, out.data(), r.len), 0) << r.at;
      EXPECT_EQ(0, std::memcmp(out.data(), big.data() + block_start + r.at, r.len)) << r.at;
    }
    EXPECT_LT(BytesReadSoFar() - before, 64 * 1024);
  }
}

TEST(DrivePath, NamesDrivesFromTheDiskList) {
  uint32_t n = 0;
  EXPECT_TRUE(trevask::ParseDriveNumber("\\\\.\\PhysicalDrive12", &n));
  EXPECT_EQ(n, 12u);
  EXPECT_TRUE(trevask::ParseDriveNumber("\\\\.\\physicaldrive0", &n));
  EXPECT_EQ(n, 0u);
  for (const char* bad : {"\\\\.\\PhysicalDrive", "\\\\.\\PhysicalDrive1x", "\\\\.\\PhysicalDrive-1",
                          "\\\\.\\PhysicalDrive99999999999", "/dev/sda", "PhysicalDrive1"})
    EXPECT_FALSE(trevask::ParseDriveNumber(bad, &n)) << bad;
  EXPECT_EQ(trevask::DriveText(3), "\\\\.\\PhysicalDrive3");

  const char* saved = std::getenv("TREVASK_DISKS");
  const std::string saved_value = saved ? saved : "";
  setenv("TREVASK_DISKS", "/tmp/a.img:/dev/null-disk:/tmp/c.img", 1);
  std::string path;
  ASSERT_TRUE(trevask::ResolveDevicePath("\\\\.\\PhysicalDrive1", &path));
  EXPECT_EQ(path, "/dev/null-disk");
  ASSERT_TRUE(trevask::ResolveDevicePath("\\\\.\\PhysicalDrive2", &path));
  EXPECT_EQ(path, "/tmp/c.img");
  EXPECT_FALSE(trevask::ResolveDevicePath("\\\\.\\PhysicalDrive3", &path));
  ASSERT_TRUE(trevask::ResolveDevicePath("/some/image.bin", &path));
  EXPECT_EQ(path, "/some/image.bin");
  EXPECT_FALSE(trevask::ResolveDevicePath("", &path));
  setenv("TREVASK_DISKS", "", 1);
  EXPECT_FALSE(trevask::ResolveDevicePath("\\\\.\\PhysicalDrive0", &path));
  unsetenv("TREVASK_DISKS");
  for (const std::string& d : trevask::ListDrives()) {
    EXPECT_EQ(d.compare(0, 5, "/dev/"), 0);
    EXPECT_EQ(d.find("loop"), std::string::npos);
    EXPECT_EQ(d.find("ram"), std::string::npos);
  }
  if (saved) setenv("TREVASK_DISKS", saved_value.c_str(), 1);
}

TEST(DrivePath, ReadHandleOnANamedDrive) {
  using namespace trevask_test;
  qortest::ScratchDir dir("dr_drive");
  PartPlan part;
  part.blk_count = 1;
  BlockPlan b;
  b.rec_time = 1000000;
  b.rec_seq = 1;
  b.frames = {MakeFrame(1000000, 1, 2, 64)};
  // The partition sits 1 MiB into a disk image, as behind a partition table.
  {
    FileSink sink(dir.File("disk.img"));
    ImageWriter w(&sink, part, 1 << 20);
    ASSERT_TRUE(w.WriteHead());
    ASSERT_TRUE(w.WriteBlock(0, b));
  }
  const std::string list = dir.File("missing.img") + ":" + dir.File("disk.img");
  setenv("TREVASK_DISKS", list.c_str(), 1);
  ImageWriter probe(nullptr, part);
  CReadDisk* h = DR_Read_Init("\\\\.\\PhysicalDrive1", 1 << 20, probe.PartLength());
  ReadSession* s = DR_StartUnitRead(h, 0);
  FrameInfo_t info;
  unsigned char* payload = nullptr;
  EXPECT_EQ(DR_ReadUnitFrame(h, s, &info, &payload), 0);
  EXPECT_EQ(info.Channel, 2u);
  DR_FreeFrame(&payload);
  DR_StopUnitRead(h, s);
  DR_Read_Quit(h);
  unsetenv("TREVASK_DISKS");
}

TEST_F(DeviceTest, ReadOnlyDeviceRefusesWrites) {
  trevask::RawDevice dev;
  ASSERT_TRUE(dev.Open(path(), trevask::RawDevice::Access::kReadOnly));
  EXPECT_EQ(dev.WriteAt("x", 1, 0), -1);
  EXPECT_EQ(dev.Size(), int64_t(bytes_.size()));
  EXPECT_EQ(dev.SectorSize(), 512u);
  EXPECT_FALSE(dev.IsBlockDevice());
  uint8_t out[8];
  EXPECT_EQ(dev.ReadAt(out, 8, int64_t(bytes_.size()) - 3), 3);  // short only at the end
  EXPECT_FALSE(dev.Open("/proc", trevask::RawDevice::Access::kReadOnly));  // not a file or disk
  EXPECT_EQ(qortest::ReadFileBytes(path()), bytes_);
}

}  // namespace
