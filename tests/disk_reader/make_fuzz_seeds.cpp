// Writes the seed corpus of fuzz_read_image and fuzz_disk_recording: small images in the
// fuzz targets' packing (head sector, 64 bytes of bad-block bitmap, blocks), each with its
// own per-block choices in the head's spare bytes, so that the seeds together read every
// kind of record. Run by hand when the format of the seeds changes:
// make_fuzz_seeds <corpus folder>.
#include <array>
#include <cstdio>
#include <string>

#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/disk_reader/support/RecorderScene.h"
#include "tests/disk_reader/support/fuzz_image.h"

using namespace trevask_test;

namespace {

BlockPlan Block(uint32_t seq, int64_t t0, uint32_t channels, IndexKind index = IndexKind::kComplete) {
  BlockPlan b;
  b.rec_time = uint32_t(t0);
  b.rec_seq = seq;
  b.index = index;
  b.indexed_frames = 9;
  for (int i = 0; i < 8; ++i) {
    for (uint32_t ch = 0; ch < channels; ++ch) b.frames.push_back(MakeFrame(t0 + i, i % 3 == 0 ? 1 : 0, ch, 40 + 8 * i));
    b.frames.push_back(MakeFrame(t0 + i, 3, 0, 20));
    if (i == 4) b.frames.push_back(MakeEventFrame(t0 + i, 0, 0x10));
  }
  b.frames.push_back(MakeFrame(t0 + 40, 0, 0, 33));  // 32 s on: a second segment
  return b;
}

// A block whose channel 0 carries the side data a recorder stores: GPS and G-sensor info
// frames, an info frame of another sub-kind, a type-6 frame and events, one of them of a
// form the engine does not convert.
BlockPlan SideDataBlock(uint32_t seq, int64_t t0) {
  BlockPlan b = Block(seq, t0, 2);
  const int64_t us = t0 * kUsPerSecond;
  b.frames = ByPts({b.frames,
                    {PayloadFrame(us + 1500001, 5, 0, GpsInfoPayload(48)),
                     PayloadFrame(us + 2500001, 5, 0, GSensorInfoPayload(-5, 6, 980, 64)),
                     PayloadFrame(us + 3500001, 5, 0, {2, 0, 0, 0, 1}), PayloadFrame(us + 4500001, 6, 0, {6, 6}),
                     PayloadFrame(us + 5500001, 4, 0, EventPayload(0x20, 9, 1)),
                     PayloadFrame(us + 6500001, 4, 0, EventPayload(0x20, 9, 0, 3))}});
  b.indexed_frames = SIZE_MAX;
  return b;
}

bool Save(const std::string& dir, const char* name, const PartPlan& part, const std::vector<BlockPlan>& blocks,
          const std::array<uint8_t, 4>& picks) {
  MemorySink sink;
  ImageWriter w(&sink, part);
  if (!w.WriteHead()) return false;
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!w.WriteBlock(uint32_t(i), blocks[i])) return false;
  std::vector<uint8_t>& img = sink.bytes();
  std::vector<uint8_t> seed(img.begin(), img.begin() + 512);
  for (size_t i = 0; i < picks.size(); ++i) seed[fuzzimage::kPickAt + i] = picks[i];
  seed.insert(seed.end(), img.begin() + part.bb_tab_offs, img.begin() + part.bb_tab_offs + 64);
  seed.insert(seed.end(), img.begin() + kBlocksStart, img.begin() + kBlocksStart + uint64_t(part.blk_count) * part.blk_size);
  FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  PartPlan part;
  part.blk_count = 3;
  part.blk_size = 16 * 1024;
  part.extra_length = 0;
  const int64_t t0 = 1600000000;
  // The targets' six choices per block (fuzz_read_image: the record's kind and channels;
  // fuzz_disk_recording: the path's end and the channel), spread over the seeds.
  bool ok = Save(dir, "plain", part, {Block(5, t0, 2), Block(6, t0 + 8, 2), Block(2, t0 - 100, 1)}, {0, 1, 2, 3});
  PartPlan aes = part;
  aes.encrypt = 2;
  aes.cipher_code = "0123456789abcdef0123456789abcdef";
  ok = ok && Save(dir, "aes", aes, {Block(5, t0, 2), Block(6, t0 + 8, 1)}, {4, 5, 0, 1});
  PartPlan lock = part;
  lock.encrypt = 1;
  lock.encrypt_map = 2;
  lock.cipher_code = "pw";
  lock.bad_blocks = {1};
  ok = ok && Save(dir, "locked", lock, {Block(5, t0, 2), Block(6, t0 + 8, 2), Block(6, t0 + 8, 2)}, {2, 3, 4, 5});
  ok = ok && Save(dir, "indexes", part,
                  {Block(5, t0, 2, IndexKind::kExtended), Block(6, t0 + 8, 2, IndexKind::kNone), Block(7, t0 + 16, 1)},
                  {1, 3, 5, 0});
  PartPlan small = part;
  small.fmt_version = 0;
  ok = ok && Save(dir, "small_layout", small, {Block(9, t0, 3), Block(7, t0 - 20, 1), Block(8, t0 - 10, 2)},
                  {5, 4, 3, 2});
  ok = ok && Save(dir, "side_data", part, {SideDataBlock(5, t0), Block(6, t0 + 8, 2), Block(1, t0 - 50, 1)},
                  {3, 0, 4, 1});
  return ok ? 0 : 1;
}
