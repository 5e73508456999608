// Shared pieces of the read tests: an image built by the test writer in a scratch folder
// and a read handle on it, plus record and frame helpers.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/support/test_support.h"

namespace trevask_test {

// A record of channel ch, segment g of a block as the block's stored index describes it.
RecordItem_t SegmentRecord(const BlockLayout& layout, uint32_t block, uint32_t ch, uint32_t g = 0);
uint32_t UnitIdOf(uint32_t block, uint32_t ch, uint32_t g);

// FrameInfo_t is packed to 4 bytes: read its pts by value, never through a reference.
inline int64_t PtsOf(const FrameInfo_t& info) { return info.Pts; }

struct ReadFrameResult {
  int32_t code;
  FrameInfo_t info;
  std::vector<uint8_t> payload;
};

// One frame call with the payload discipline of the interface: the slot starts null and is
// released with DR_FreeFrame whatever the call returned.
enum class Step { kFrame, kNextI, kPrevI, kUnit };
ReadFrameResult ReadOne(CReadDisk* h, ReadSession* s, Step step = Step::kFrame);
// Frames until the first non-zero code (at most `limit`); the code that ended is in *end.
std::vector<ReadFrameResult> ReadAll(CReadDisk* h, ReadSession* s, int32_t* end, Step step = Step::kFrame,
                                     size_t limit = 100000);

class TestImage {
 public:
  explicit TestImage(const std::string& name) : dir_(name) {}
  std::string path() const { return dir_.File("part.img"); }
  // Writes the image; layouts of the blocks land in layouts().
  bool Write(const PartSpec& part, const std::vector<BlockSpec>& blocks);
  CReadDisk* Open();  // a read handle on the image, quit by the destructor
  ~TestImage();
  const std::vector<BlockLayout>& layouts() const { return layouts_; }
  const PartSpec& part() const { return part_; }
  uint64_t length() const;
  // Raw patches after writing.
  bool PokeLE32(uint64_t part_offset, uint32_t value);
  bool PokeLE64(uint64_t part_offset, uint64_t value);
  bool Poke(uint64_t part_offset, const void* data, size_t len);

 private:
  qortest::ScratchDir dir_;
  PartSpec part_;
  std::vector<BlockLayout> layouts_;
  std::vector<CReadDisk*> handles_;
};

}  // namespace trevask_test
