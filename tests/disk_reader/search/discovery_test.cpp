// Finding recorder partitions on the drives named by TREVASK_DISKS: MBR with a logical
// partition, GPT, foreign partitions and a missing drive.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/discovery/PartitionTable.h"
#include "tests/disk_reader/search/search_image.h"
#include "tests/support/test_support.h"

using namespace searchtest;

namespace {

// 1 << 20 is 1048576, small enough for a plain int shift before the conversion to uint64_t.
constexpr uint64_t MiB = 1 << 20;

// Marks the start of a partition with a head flag.
void MarkPartition(const std::string& img, uint64_t offset, uint32_t flag) {
  // One block is enough for WriteImage to lay down a partition head carrying the given flag at the
  // offset inside the existing drive file, so each call comes after the table is written.
  Part p;
  p.flag = flag;
  p.blk_count = 1;
  ASSERT_TRUE(WriteImage(img, p, offset));
}

}  // namespace

TEST(Discovery, RecorderPartitionsOfMbrAndGptDrives) {
  qortest::ScratchDir dir("discovery");
  const std::string mbr = dir.File("mbr.img");
  const std::string gpt = dir.File("gpt.img");
  const uint64_t disk = 200 * MiB;
  // Entries read as offset, length, MBR type, logical and GUID; of these five only 1 MiB and 101
  // MiB carry kMediaFlag, so they are the only MBR candidates expected below.
  ASSERT_TRUE(WriteMbrDisk(mbr, disk,
                           {{1 * MiB, 40 * MiB, 0x07, false, ""},    // recorder
                            {41 * MiB, 30 * MiB, 0x83, false, ""},   // foreign head flag
                            {72 * MiB, 20 * MiB, 0x0C, false, ""},   // no head at all
                            {101 * MiB, 40 * MiB, 0x07, true, ""},   // logical recorder
                            {150 * MiB, 40 * MiB, 0x07, true, ""}}));  // logical, foreign
  MarkPartition(mbr, 1 * MiB, kMediaFlag);
  MarkPartition(mbr, 41 * MiB, 0xAA55AA55u);
  MarkPartition(mbr, 101 * MiB, kMediaFlag);
  MarkPartition(mbr, 150 * MiB, 0xAA55AA55u);

  const std::string linux_type = "0FC63DAF-8483-4772-8E79-3D69D8477DE4";
  // All three GPT partitions get a head, but only the one at 1 MiB both carries kMediaFlag and has
  // the same type GUID as the last entry; the one at 60 MiB has the right flag under linux_type.
  ASSERT_TRUE(WriteGptDisk(gpt, disk,
                           {{1 * MiB, 50 * MiB, 0, false, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"},
                            {60 * MiB, 50 * MiB, 0, false, linux_type},  // type not taken
                            {120 * MiB, 50 * MiB, 0, false, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"}}));
  MarkPartition(gpt, 1 * MiB, kMediaFlag);
  MarkPartition(gpt, 60 * MiB, kMediaFlag);
  MarkPartition(gpt, 120 * MiB, 0xAA55AA55u);

  // Drive 0 is missing; it must not hide the others.
  const std::string disks = dir.File("missing.img") + ":" + mbr + ":" + gpt;
  // TREVASK_DISKS is a colon-separated list and a drive's number is its place in it: missing.img
  // 0, mbr 1, gpt 2.
  setenv("TREVASK_DISKS", disks.c_str(), 1);
  // Twenty slots, the most the call fills, as AtMostTwentyCandidates shows.
  MediaPartInfo_t parts[20] = {};
  const int32_t n = DR_GetMediaPartInfo(parts);
  unsetenv("TREVASK_DISKS");
  // Two MBR partitions plus one GPT partition, listed in drive order and then in table order.
  ASSERT_EQ(n, 3);
  // DriveNo starts at 1, not 0: the missing drive keeps its number and shifts nothing.
  EXPECT_EQ(uint64_t(parts[0].DriveNo), 1u);
  EXPECT_EQ(uint64_t(parts[0].PartOffset), 1 * MiB);
  EXPECT_EQ(uint64_t(parts[0].PartLength), 40 * MiB);
  EXPECT_EQ(uint64_t(parts[1].DriveNo), 1u);
  EXPECT_EQ(uint64_t(parts[1].PartOffset), 101 * MiB);
  EXPECT_EQ(uint64_t(parts[1].PartLength), 40 * MiB);
  EXPECT_EQ(uint64_t(parts[2].DriveNo), 2u);
  EXPECT_EQ(uint64_t(parts[2].PartOffset), 1 * MiB);
  EXPECT_EQ(uint64_t(parts[2].PartLength), 50 * MiB);
  // A null output array yields a count of 0 rather than a failure code.
  EXPECT_EQ(DR_GetMediaPartInfo(nullptr), 0);
}

TEST(Discovery, PartitionTableFilter) {
  qortest::ScratchDir dir("discovery_table");
  // Both the full GUID and its first group alone give 0xD0, so the first group is all that is
  // needed; a non-hex string gives -1.
  EXPECT_EQ(trevask::GuidStoredByte2("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), 0xD0);
  EXPECT_EQ(trevask::GuidStoredByte2("ebd0a0a2"), 0xD0);
  EXPECT_EQ(trevask::GuidStoredByte2("xy"), -1);
  // Protective and extended entries are containers, not candidates.
  const std::string mbr = dir.File("mbr.img");
  // The logical entry sits in an extended container, yet only the primary and the logical
  // partition come back: the container itself is not listed.
  ASSERT_TRUE(WriteMbrDisk(mbr, 64 * MiB, {{1 * MiB, 10 * MiB, 0x07, false, ""}, {20 * MiB, 10 * MiB, 0x83, true, ""}}));
  std::vector<trevask::DrivePartition> parts;
  ASSERT_TRUE(trevask::ListDrivePartitions(mbr.c_str(), &parts));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].offset, 20 * MiB);
  // A drive without a table, and a missing one.
  const std::string blank = dir.File("blank.img");
  ASSERT_TRUE(qortest::WriteFileBytes(blank, std::vector<uint8_t>(1 << 16, 0)));
  parts.clear();
  // A zeroed drive may either fail or succeed with no partitions; the test accepts both.
  EXPECT_FALSE(trevask::ListDrivePartitions(blank.c_str(), &parts) && !parts.empty());
  EXPECT_FALSE(trevask::ListDrivePartitions(dir.File("none").c_str(), &parts));
  // More entries than the layout holds: the drive is passed over.
  std::vector<TableEntry> many;
  // 32 one-MiB entries at odd MiB offsets 1, 3, ... 63, all ending below 80 MiB, so only the count
  // decides the result.
  for (int i = 0; i < 32; ++i) many.push_back({uint64_t(1 + 2 * i) * MiB, 1 * MiB, 0, false, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"});
  const std::string big = dir.File("many.img");
  ASSERT_TRUE(WriteGptDisk(big, 80 * MiB, many));
  parts.clear();
  // 32 entries make the whole drive fail, while 31 after pop_back list all 31.
  EXPECT_FALSE(trevask::ListDrivePartitions(big.c_str(), &parts));
  many.pop_back();
  ASSERT_TRUE(WriteGptDisk(big, 80 * MiB, many));
  EXPECT_TRUE(trevask::ListDrivePartitions(big.c_str(), &parts));
  EXPECT_EQ(parts.size(), 31u);
}

TEST(Discovery, AtMostTwentyCandidates) {
  qortest::ScratchDir dir("discovery_many");
  std::string disks;
  for (int d = 0; d < 3; ++d) {
    const std::string img = dir.File("d" + std::to_string(d) + ".img");
    std::vector<TableEntry> entries;
    // Each of the three drives gets 15 one-MiB partitions at 1..15 MiB: 45 candidates in all.
    for (int i = 0; i < 15; ++i) entries.push_back({uint64_t(1 + i) * MiB, 1 * MiB, 0, false, "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"});
    ASSERT_TRUE(WriteGptDisk(img, 32 * MiB, entries));
    // The flag bytes go straight into the first four bytes of each partition instead of a full
    // Part image.
    const uint8_t flag[4] = {0x50, 0xAA, 0x55, 0xAA};
    FILE* f = std::fopen(img.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 15; ++i) {
      // (1 + i) * MiB at most 15 MiB, well within a long.
      std::fseek(f, long((1 + i) * MiB), SEEK_SET);
      std::fwrite(flag, 1, sizeof(flag), f);
    }
    std::fclose(f);
    // No separator before the first path, then ':' between paths.
    disks += (d ? ":" : "") + img;
  }
  setenv("TREVASK_DISKS", disks.c_str(), 1);
  MediaPartInfo_t parts[20] = {};
  const int32_t n = DR_GetMediaPartInfo(parts);
  unsetenv("TREVASK_DISKS");
  // The list stops at 20: drive 0 fills slots 0-14 and drive 1 fills 15-19 with its first five
  // partitions, so slot 19 is drive 1's fifth at 5 MiB; drive 2 is left out.
  ASSERT_EQ(n, 20);
  EXPECT_EQ(uint64_t(parts[14].DriveNo), 0u);
  EXPECT_EQ(uint64_t(parts[15].DriveNo), 1u);
  EXPECT_EQ(uint64_t(parts[19].DriveNo), 1u);
  EXPECT_EQ(uint64_t(parts[19].PartOffset), 5 * MiB);
}
