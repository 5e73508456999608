/*
 * Builds records from the writer's block layouts and wraps the frame calls so tests receive copied
 * payloads. TestImage keeps the partition plan to derive the image length and quits, in its
 * destructor, every handle it opened. The Poke helpers patch bytes after writing.
 */
#include "tests/disk_reader/read_test_support.h"

#include <cstdlib>
#include <cstring>

namespace trevask_test {

// Block from bit 16 up, channel in bits 9 to 15, segment in bits 0 to 8. For example, block 1,
// channel 3, segment 0 gives 67072, which is 1<<16 | 3<<9.
uint32_t UnitIdOf(uint32_t block, uint32_t ch, uint32_t g) { return ((block * 128u + ch) * 512u) + g; }

RecordItem_t SegmentRecord(const BlockLayout& layout, uint32_t block, uint32_t ch, uint32_t g) {
  RecordItem_t r{};
  const SegmentSpec& seg = layout.segments.at(ch).at(g);
  r.UnitId = UnitIdOf(block, ch, g);
  r.Channel = ch;
  r.StartTime = seg.s;
  r.EndTime = seg.e;
  r.Size = seg.totalsize;
  r.Flag = 0;
  return r;
}

ReadFrameResult ReadOne(CReadDisk* h, ReadSession* s, Step step) {
  ReadFrameResult r{};
  unsigned char* payload = nullptr;
  switch (step) {
    case Step::kFrame: r.code = DR_ReadFrame(h, s, &r.info, &payload); break;
    case Step::kNextI: r.code = DR_ReadNextIFrame(h, s, &r.info, &payload); break;
    case Step::kPrevI: r.code = DR_ReadPrevIFrame(h, s, &r.info, &payload); break;
    case Step::kUnit: r.code = DR_ReadUnitFrame(h, s, &r.info, &payload); break;
  }
  // Only a successful call's payload is copied, and only Length bytes of it.
  if (r.code == 0) r.payload.assign(payload, payload + r.info.Length);
  DR_FreeFrame(&payload);
  payload = nullptr;
  return r;
}

std::vector<ReadFrameResult> ReadAll(CReadDisk* h, ReadSession* s, int32_t* end, Step step, size_t limit) {
  std::vector<ReadFrameResult> frames;
  *end = 0;
  // If all `limit` frames succeed, *end stays 0. A session with 4 frames followed by code 1 gives
  // 4 results and *end 1.
  for (size_t i = 0; i < limit; ++i) {
    ReadFrameResult r = ReadOne(h, s, step);
    if (r.code != 0) {
      *end = r.code;
      break;
    }
    frames.push_back(std::move(r));
  }
  return frames;
}

bool TestImage::Write(const PartSpec& part, const std::vector<BlockSpec>& blocks) {
  part_ = part;
  return WriteImageFile(path(), part, blocks, &layouts_);
}

uint64_t TestImage::length() const {
  // The cast makes the product 64-bit, so block count times block size does not wrap at 32 bits.
  return kBlocksStart + uint64_t(part_.blk_count) * part_.blk_size + part_.extra_length;
}

CReadDisk* TestImage::Open() {
  CReadDisk* h = DR_Read_Init(path().c_str(), 0, length());
  if (h) handles_.push_back(h);
  return h;
}

// Only handles from Open are quit here; a handle made by calling DR_Read_Init directly is the
// test's to quit.
TestImage::~TestImage() {
  for (CReadDisk* h : handles_) DR_Read_Quit(h);
}

bool TestImage::Poke(uint64_t part_offset, const void* data, size_t len) {
  FileSink sink(path(), false);
  return sink.ok() && sink.WriteAt(data, len, part_offset);
}

bool TestImage::PokeLE32(uint64_t part_offset, uint32_t value) {
  uint8_t b[4];
  // Little-endian: byte i holds bits 8i to 8i+7, so 0x11223344 is written as 44 33 22 11.
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(value >> (8 * i));
  return Poke(part_offset, b, 4);
}

bool TestImage::PokeLE64(uint64_t part_offset, uint64_t value) {
  uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = uint8_t(value >> (8 * i));
  return Poke(part_offset, b, 8);
}

}  // namespace trevask_test
