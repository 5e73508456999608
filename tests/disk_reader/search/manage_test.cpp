// Partition management on images: format, delete unit, raw export, and the refusals that
// must leave the image exactly as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "disk_reader/api/TrevaskSearch.h"
#include "tests/disk_reader/search/search_image.h"
#include "tests/support/test_support.h"

using namespace searchtest;

namespace {

constexpr uint64_t MiB = 1 << 20;

class DiskEnv {
 public:
  explicit DiskEnv(const std::string& img) { setenv("TREVASK_DISKS", img.c_str(), 1); }
  ~DiskEnv() { unsetenv("TREVASK_DISKS"); }
};

std::vector<uint8_t> ReadAt(const std::string& path, uint64_t at, size_t n) {
  std::vector<uint8_t> out(n, 0);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd >= 0) {
    if (::pread(fd, out.data(), n, off_t(at)) != ssize_t(n)) out.clear();
    ::close(fd);
  }
  return out;
}

void WriteAt(const std::string& path, uint64_t at, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size()));
  ::close(fd);
}

uint32_t Le32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

void Sparse(const std::string& path, uint64_t size) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
  ::close(fd);
}

struct Export {
  std::vector<uint8_t> bytes;
  int calls = 0;
};
void Collect(const unsigned char* data, int32_t length, void* user) {
  auto* e = static_cast<Export*>(user);
  e->bytes.insert(e->bytes.end(), data, data + length);
  ++e->calls;
}

}  // namespace

TEST(Manage, FormatWritesTheEmptyLayout) {
  qortest::ScratchDir dir("format");
  const std::string img = dir.File("disk.img");
  const uint64_t off = 1 * MiB;
  const uint64_t len = 0x1000000 + 2 * 0x10000000ull + 12345;
  Sparse(img, off + len + MiB);
  // Old bytes: the rest of the first sector and an index area stay as they were.
  WriteAt(img, off + 300, {1, 2, 3, 4});
  WriteAt(img, off + 0x800000 + 0x10000000 - 0x101000, {9, 9, 9, 9});
  WriteAt(img, off + 0x800000 + 5, {0x55, 0x66});  // inside block 0's head: cleared
  DiskEnv env(img);
  MediaPartInfo_t part{0, off, len};
  ASSERT_EQ(DR_FormatMediaPart(&part, 19), 1);

  const auto head = ReadAt(img, off, 512);
  EXPECT_EQ(Le32(head, 0), kMediaFlag);
  EXPECT_EQ(Le32(head, 4), 1u);
  EXPECT_EQ(Le32(head, 8), 2u);
  EXPECT_EQ(Le32(head, 12), 0x10000000u);
  EXPECT_EQ(Le32(head, 16), 0x200000u);
  EXPECT_EQ(Le32(head, 20), 0x300000u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&head[32]), "Media Part V1.1.1.1");
  EXPECT_EQ(head[300], 1);
  EXPECT_EQ(ReadAt(img, off + 0x800000 + 0x10000000 - 0x101000, 4), (std::vector<uint8_t>{9, 9, 9, 9}));
  const auto block0 = ReadAt(img, off + 0x800000, 840);
  EXPECT_EQ(Le32(block0, 0), kValid);
  for (size_t i = 4; i < 840; ++i) ASSERT_EQ(block0[i], 0) << i;

  // A freshly formatted partition holds no units, records or days.
  CSearchDisk* h = DR_Search_Init("\\\\.\\PhysicalDrive0", off, len);
  CCommList<UnitItem_t> units;
  EXPECT_EQ(DR_GetUnitList(h, &units), 0);
  CCommList<DateItem_t> days;
  EXPECT_EQ(DR_GetDateInfo(h, &days), 0);
  CCommList<RecordItem_t> records;
  SearchCond cond{0, 0, 0xFFFFFFFFu, -1};
  EXPECT_EQ(DR_Search(h, &cond, &records), 0);
  int32_t enc = -1;
  EXPECT_EQ(DR_GetEncrypt(h, &enc), 0);
  EXPECT_EQ(enc, 0);
  DR_Search_Quit(h);

  // Formatting again keeps the layout and rewrites only block heads and tails.
  WriteAt(img, off + 0x800000 + 0x10000000 + 8, {7, 0, 0, 0});  // block 1 RecSeq
  WriteAt(img, off + 0x300000 + 1, {4});                         // a counter
  ASSERT_EQ(DR_FormatMediaPart(&part, 52), 1);
  EXPECT_EQ(ReadAt(img, off + 0x800000 + 0x10000000 + 8, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(ReadAt(img, off + 0x300000 + 1, 1), std::vector<uint8_t>{4});
}

// Every refusal leaves the image exactly as it was. A layout must hold at least one block:
// 16 MiB of the partition stay outside the blocks, so a block of 256 MiB needs 0x11000000
// bytes, and an existing head that names no block is not formatted again.
TEST(Manage, FormatRefusals) {
  qortest::ScratchDir dir("format_refuse");
  const std::string img = dir.File("disk.img");
  const uint64_t size = 0x50000000;
  Sparse(img, size);
  WriteAt(img, 0, std::vector<uint8_t>(4096, 0x5A));
  // An existing head whose blocks run past the partition's end.
  WriteAt(img, 0x1000000, {0x50, 0xAA, 0x55, 0xAA, 1, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0x10});
  // An existing head with no block.
  WriteAt(img, 0x20000000, {0x50, 0xAA, 0x55, 0xAA, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10});
  DiskEnv env(img);
  struct Case {
    MediaPartInfo_t part;
    const char* why;
  } cases[] = {
      {{0, 0, 0xFFFFFF}, "smaller than the layout needs"},
      {{0, 0x4000000, 0x1000000}, "16 MiB: head and tables, no block"},
      {{0, 0x8000000, 0x11000000 - 1}, "one byte short of one block"},
      {{0, 0x20000000, 0x11000000}, "existing head with no block"},
      {{0, 0x1000000, 0x2000000}, "existing blocks do not fit"},
      {{0, 0x1000000, size}, "partition past the device's end"},
      {{0, 0xFFFFFFFFFFFFF000ull, 0x2000000}, "offset beyond any device"},
      {{3, 0, 0x2000000}, "no such drive"},
  };
  for (const Case& c : cases) {
    const uint64_t before = FileDigest(img);
    EXPECT_EQ(DR_FormatMediaPart(&c.part, 19), 0) << c.why;
    EXPECT_EQ(FileDigest(img), before) << c.why;
  }
  EXPECT_EQ(DR_FormatMediaPart(nullptr, 19), 0);

  // Exactly 0x11000000 bytes hold one block.
  const uint64_t off = 0x38000000;
  MediaPartInfo_t one{0, off, 0x11000000};
  ASSERT_EQ(DR_FormatMediaPart(&one, 19), 1);
  const auto head = ReadAt(img, off, 16);
  EXPECT_EQ(Le32(head, 0), kMediaFlag);
  EXPECT_EQ(Le32(head, 8), 1u);
  EXPECT_EQ(Le32(head, 12), 0x10000000u);
  EXPECT_EQ(Le32(ReadAt(img, off + 0x800000, 4), 0), kValid);
  // Formatting it again keeps its one block.
  EXPECT_EQ(DR_FormatMediaPart(&one, 19), 1);
  EXPECT_EQ(Le32(ReadAt(img, off, 16), 8), 1u);
}

// An existing head naming more blocks than a UnitId can hold is damage: format refuses it
// rather than write every block head of the ring it claims.
TEST(Manage, FormatRefusesAnExistingHeadWithTooManyBlocks) {
  qortest::ScratchDir dir("format_count");
  const std::string img = dir.File("disk.img");
  const uint32_t count = 65537;
  const uint64_t len = 0x800000 + uint64_t(count) * 4096;
  Sparse(img, len);
  WriteAt(img, 0, {0x50, 0xAA, 0x55, 0xAA, 0, 0, 0, 0, uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), 0,
                   0, 0x10, 0, 0});
  DiskEnv env(img);
  MediaPartInfo_t part{0, 0, len};
  EXPECT_EQ(DR_FormatMediaPart(&part, 19), 0);
  EXPECT_EQ(ReadAt(img, 0x800000, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(Manage, DeleteUnitCountsAndRefuses) {
  qortest::ScratchDir dir("delete");
  const std::string img = dir.File("disk.img");
  Part p;
  for (int i = 0; i < 4; ++i) p.blocks.push_back(Block{});
  p.counters = {{2, 250}};
  ASSERT_TRUE(WriteImage(img, p, 0x100000));
  DiskEnv env(img);
  MediaPartInfo_t part{0, 0x100000, PartBytes(p)};
  for (int i = 0; i < 256; ++i) ASSERT_EQ(DR_DeleteUnit(&part, 1), 1);
  EXPECT_EQ(ReadAt(img, 0x100000 + 0x300000 + 1, 1), std::vector<uint8_t>{0});
  for (int i = 0; i < 6; ++i) ASSERT_EQ(DR_DeleteUnit(&part, 2), 1);
  EXPECT_EQ(ReadAt(img, 0x100000 + 0x300000 + 2, 1), std::vector<uint8_t>{0});

  // Block beyond the partition's blocks, a foreign partition, a partition that is not there.
  const uint64_t before = FileDigest(img);
  EXPECT_EQ(DR_DeleteUnit(&part, 4), 0);
  EXPECT_EQ(DR_DeleteUnit(&part, 0xFFFFFFFFu), 0);
  MediaPartInfo_t foreign{0, 0, PartBytes(p)};
  EXPECT_EQ(DR_DeleteUnit(&foreign, 0), 0);
  MediaPartInfo_t beyond{0, 0x100000, PartBytes(p) * 4};
  EXPECT_EQ(DR_DeleteUnit(&beyond, 0), 0);
  EXPECT_EQ(FileDigest(img), before);
  // A counter table placed outside the partition is not touched.
  WriteAt(img, 0x100000 + 20, {0x00, 0x00, 0x00, 0x80});
  const uint64_t moved = FileDigest(img);
  EXPECT_EQ(DR_DeleteUnit(&part, 0), 0);
  EXPECT_EQ(FileDigest(img), moved);
}

TEST(Manage, RawExportGivesTheBlockBytes) {
  qortest::ScratchDir dir("export");
  const std::string img = dir.File("disk.img");
  Part p;
  p.blk_size = 0x500000;  // 5 MiB: one 4 MiB piece and one of 1 MiB
  p.blocks.push_back(Block{});
  p.blocks.push_back(Block{});
  ASSERT_TRUE(WriteImage(img, p));
  std::vector<uint8_t> pattern(p.blk_size);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 + i / 4096);
  WriteAt(img, 0x800000 + p.blk_size, pattern);
  DiskEnv env(img);
  MediaPartInfo_t part{0, 0, PartBytes(p)};
  Export e;
  ASSERT_EQ(DR_ExportRawUnit(&part, 1, Collect, &e), 1);
  EXPECT_EQ(e.calls, 2);
  EXPECT_TRUE(e.bytes == pattern);

  Export none;
  EXPECT_EQ(DR_ExportRawUnit(&part, 2, Collect, &none), 0);
  MediaPartInfo_t foreign{0, 512, PartBytes(p) - 512};
  EXPECT_EQ(DR_ExportRawUnit(&foreign, 0, Collect, &none), 0);
  // Blocks the head names but the partition does not hold.
  MediaPartInfo_t short_part{0, 0, 0x800000 + p.blk_size + 100};
  EXPECT_EQ(DR_ExportRawUnit(&short_part, 1, Collect, &none), 0);
  EXPECT_EQ(DR_ExportRawUnit(&part, 0, nullptr, &none), 0);
  EXPECT_EQ(none.calls, 0);
}

// A drive held exclusively by someone else (a mounted file system, another tool) is not
// formatted. Needs a loop device, so it runs only where one can be set up.
TEST(Manage, FormatRefusesADriveInUse) {
  qortest::ScratchDir dir("format_busy");
  const std::string img = dir.File("disk.img");
  Sparse(img, 0x11000000);
  std::string loop;
  if (geteuid() == 0) {
    FILE* f = popen(("losetup -f --show '" + img + "' 2>/dev/null").c_str(), "r");
    if (f) {
      char line[64] = {};
      if (fgets(line, sizeof(line), f)) loop = line;
      pclose(f);
    }
    while (!loop.empty() && (loop.back() == '\n' || loop.back() == ' ')) loop.pop_back();
  }
  if (loop.empty()) GTEST_SKIP() << (geteuid() == 0 ? "no free loop device on this machine" : "loop devices need root");
  DiskEnv env(loop);
  MediaPartInfo_t part{0, 0, 0x11000000};  // room for one block
  const int held = ::open(loop.c_str(), O_RDONLY | O_EXCL);
  EXPECT_GE(held, 0);
  EXPECT_EQ(DR_FormatMediaPart(&part, 19), 0);
  if (held >= 0) ::close(held);
  const auto untouched = ReadAt(loop, 0, 4);
  EXPECT_EQ(untouched, (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(DR_FormatMediaPart(&part, 19), 1);
  const auto head = ReadAt(loop, 0, 12);
  EXPECT_EQ(Le32(head, 0), kMediaFlag);
  EXPECT_EQ(Le32(head, 8), 1u);
  std::system(("losetup -d '" + loop + "'").c_str());
}
