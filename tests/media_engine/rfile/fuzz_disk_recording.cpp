// Reads mutated small partition images (packed as tests/disk_reader/support/fuzz_image.h
// tells) through the engine's reader of recordings on recorder disks: for the first blocks,
// a block path around the block's recording time, the channel choice, then open, read to
// the end, seeks and key-frame steps.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/BlockPath.h"
#include "media_engine/RFile/File3521.h"
#include "tests/disk_reader/support/fuzz_image.h"

namespace {

uint32_t Le32(const uint8_t* data, size_t size, size_t at) {
  if (at + 4 > size) return 0;
  return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
}

void Drain(CRecFile* r, int limit) {
  for (int i = 0; i < limit; ++i) {
    FramePacket_t* p = nullptr;
    if (r->ReadFrame(&p) != kRecReadOk) return;
    if (p->length > 0) {
      // Touch the payload's ends so the sanitizers see any short buffer.
      volatile uint8_t sink = p->data[0] ^ p->data[p->length - 1];
      (void)sink;
    }
    r->FreeFrame(p);
  }
}

void Step(CRecFile* r, bool forward, int limit) {
  for (int i = 0; i < limit; ++i) {
    FramePacket_t* p = nullptr;
    if ((forward ? r->ReadNextIFrame(&p) : r->ReadPrevIFrame(&p)) != 0) return;
    r->FreeFrame(p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzimage::Image image;
  if (!fuzzimage::Lay("disk-recording-fuzz", data, size, &image)) return 0;
  setenv("TREVASK_DISKS", image.path, 1);
  // The head's code as a stored password, offered when the input says so.
  PwdItem_t password{};
  std::memcpy(password.text, data + 72, sizeof password.text);
  const int32_t count = (data[1] & 1) ? 1 : 0;

  const uint32_t blk_size = Le32(data, size, 12);
  const uint32_t blocks = blk_size ? uint32_t(image.blocks / blk_size) : 0;
  for (uint32_t block = 0; block < blocks && block < 3; ++block) {
    const uint64_t head = fuzzimage::kHeadBytes + image.bitmap + uint64_t(block) * blk_size;
    const uint32_t rec_time = Le32(data, size, size_t(head + 4));
    // A group of the block's index, and the estimate of a block without one.
    const uint64_t midnight = (uint64_t(rec_time) + 86399) / 86400 * 86400;
    const uint32_t ends[] = {rec_time + 7, uint32_t(std::min<uint64_t>(uint64_t(rec_time) + 43200, midnight))};
    // One reader per block: the path's end and which of the group's channels it reads come
    // from a head byte the reader never looks at, so every choice is one mutation away
    // while an input costs one open per block.
    const uint32_t pick = data[fuzzimage::kPickAt + block] % 6u;
    const uint32_t end = ends[pick / 3];
    const BlockPath_t fields{0, 0, image.length, block, rec_time, end, end - rec_time, 2, rec_time};
    char path[260];
    if (FormatBlockPath(fields, path, sizeof path) <= 0) continue;
    const int32_t channel = ChooseDiskChannel(path, int32_t(pick % 3), &password, count);
    if (channel < 0) continue;
    CFile3521 reader{uint32_t(channel)};
    if (reader.Open(path, &password, count, 0) != kRecOpenOk) continue;
    Drain(&reader, 300);
    reader.SeekFirst();
    Drain(&reader, 20);
    reader.SeekTime((int64_t(rec_time) + 3) * 1000000, 0);
    Drain(&reader, 20);
    Step(&reader, true, 4);
    Step(&reader, false, 4);
    reader.Close();
  }
  unsetenv("TREVASK_DISKS");
  return 0;
}
