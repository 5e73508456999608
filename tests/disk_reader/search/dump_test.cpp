// The partition dump: its exact text against a reviewed transcript, the masked key, text
// fields bounded by their stored length, and damaged indexes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/dump/PrintDisk.h"
#include "disk_reader/format/MediaPart.h"
#include "tests/disk_reader/search/search_image.h"
#include "tests/support/test_support.h"

using namespace searchtest;

namespace {

// The dump of a partition image (the partition from the image's start, `length` bytes long).
int32_t PrintPart(const std::string& path, uint64_t length, int32_t level, std::string* text) {
  // The partition starts at byte 0 of the file, unlike the drive images the public API reads.
  trevask::PartOpenParam param;
  // -2 separates a failure to build the open parameters from Print's own -1.
  if (!trevask::MakePartOpenParam(trevask::kPartKindMedia, path.c_str(), 0, length, &param)) return -2;
  return trevask::CPrintDisk().Print(&param, level, CollectDumpText, text);
}

std::string Golden(const std::string& name) {
  // The golden path is rooted at QOR_SOURCE_DIR, or at the working directory when it is unset; an
  // unreadable file yields an empty string, so the comparison then fails.
  const char* src = std::getenv("QOR_SOURCE_DIR");
  std::ifstream f(std::string(src ? src : ".") + "/tests/disk_reader/search/golden/" + name);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

Part DumpPart() {
  Part p;
  p.encrypt = 1;
  p.encrypt_map = 0x3;
  // The key goes into the image, but TranscriptOfLevelsZeroAndThree checks that it never reaches
  // the dump text.
  p.cipher = "the partition key";
  // Exactly 32 characters: no terminator inside the field.
  p.description = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
  p.blk_count = 17;
  p.bad_bits = {2, 9, 16};
  p.counters = {{4, 3}, {16, 255}};
  Block b;
  b.rec_time = 1700000000;
  b.rec_seq = 42;
  b.pre = 5;
  b.post = 20;
  b.chn_bitmap = 0x2;
  b.vehicle_num = "ABCDEFGHIJKLMNOP";  // 16 characters, filling the field
  b.vehicle_id = "vehicle-7";
  b.chn_store_mode = 1;
  b.chn_store_map = 0x2;
  // Only channel 1 is filled, matching bit 1 of chn_bitmap and chn_store_map; the I-frame time is
  // the record time in microseconds.
  b.iframes[1] = {{1700000000LL * 1000000, 0}};
  b.segs[1] = {{1700000000, 1700000600, 0, 4000, 4000}};
  b.events = {{0x10, 1700000100LL * 1000000, 512}};
  b.tail_start = 1700000000;
  b.tail_end = 1700000600;
  p.blocks.push_back(b);
  Block empty;  // RecSeq 0: only its head lines
  p.blocks.push_back(empty);
  Block damaged = b;  // counts beyond the block: details up to ChnStoreMap, no tail
  damaged.rec_seq = 43;
  // The damaged copy names a count that cannot fit in its block.
  damaged.count_override = {{64, 0x01000000}};
  p.blocks.push_back(damaged);
  return p;
}

}  // namespace

TEST(Dump, TranscriptOfLevelsZeroAndThree) {
  qortest::ScratchDir dir("dump");
  const std::string img = dir.File("disk.img");
  ASSERT_TRUE(WriteImage(img, DumpPart(), 0x100000));
  setenv("TREVASK_DISKS", img.c_str(), 1);
  // Drive 0 at 0x100000, the same offset WriteImage used, with the length PartBytes reports for
  // the same Part.
  MediaPartInfo_t part{0, 0x100000, PartBytes(DumpPart())};
  std::string text;
  EXPECT_EQ(DR_GetDiskDetail(&part, CollectDumpText, &text), 0);
  unsetenv("TREVASK_DISKS");
  EXPECT_EQ(text.find("the partition key"), std::string::npos);
  EXPECT_EQ(text, Golden("dump.txt"));
  // The golden file is rewritten only after the comparison, so the run that updates it still
  // reports the old mismatch.
  if (std::getenv("QOR_UPDATE_GOLDEN")) {
    std::ofstream(std::string(std::getenv("QOR_SOURCE_DIR")) + "/tests/disk_reader/search/golden/dump.txt") << text;
  }
  EXPECT_EQ(DR_GetDiskDetail(nullptr, CollectDumpText, &text), -1);
  EXPECT_EQ(DR_GetDiskDetail(&part, nullptr, &text), -1);
}

TEST(Dump, LevelsAndFailures) {
  qortest::ScratchDir dir("dump_levels");
  const std::string img = dir.File("p.img");
  ASSERT_TRUE(WriteImage(img, DumpPart()));
  const uint64_t len = PartBytes(DumpPart());
  std::string head_only, level2;
  // Levels 1 and -4 both append to head_only, and neither adds the bad table or the body.
  EXPECT_EQ(PrintPart(img, len, 1, &head_only), 0);
  EXPECT_EQ(PrintPart(img, len, -4, &head_only), 0);
  EXPECT_EQ(head_only.find("BAD TAB"), std::string::npos);
  EXPECT_EQ(head_only.find("BODY"), std::string::npos);
  EXPECT_EQ(PrintPart(img, len, 2, &level2), 0);
  EXPECT_NE(level2.find("BLOCK TAIL"), std::string::npos);
  EXPECT_EQ(level2.find("BLOCK DETAIL"), std::string::npos);
  std::string none;
  // A missing file still gets open parameters (the result is not -2); Print itself returns -1.
  EXPECT_EQ(PrintPart(dir.File("missing"), len, 0, &none), -1);
  EXPECT_EQ(PrintPart(img, 100, 0, &none), -1);  // head beyond the part
  EXPECT_EQ(trevask::CPrintDisk().Print(nullptr, 0, CollectDumpText, &none), -1);
  // No failing call emits any text.
  EXPECT_TRUE(none.empty());
}
