// Reads a mutated small partition image (laid out as support/fuzz_image.h tells) through
// the read exports.
#include <cstdint>
#include <cstring>

#include "disk_reader/api/Trevask.h"
#include "tests/disk_reader/support/fuzz_image.h"

namespace {

uint32_t Le32(const uint8_t* data, size_t size, size_t at) {
  if (at + 4 > size) return 0;
  return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
}

void Drain(CReadDisk* h, ReadSession* s, int which, int limit) {
  for (int i = 0; i < limit; ++i) {
    FrameInfo_t info;
    unsigned char* payload = nullptr;
    int32_t code = -1;
    switch (which) {
      case 0: code = DR_ReadFrame(h, s, &info, &payload); break;
      case 1: code = DR_ReadNextIFrame(h, s, &info, &payload); break;
      case 2: code = DR_ReadPrevIFrame(h, s, &info, &payload); break;
      default: code = DR_ReadUnitFrame(h, s, &info, &payload); break;
    }
    if (code == 0 && info.Length > 0) {
      // Touch the payload's ends so the sanitizers see any short buffer.
      volatile unsigned char sink = payload[0] ^ payload[info.Length - 1];
      (void)sink;
    }
    DR_FreeFrame(&payload);
    if (code != 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzimage::Image image;
  if (!fuzzimage::Lay("trevask-fuzz", data, size, &image)) return 0;
  const char* path = image.path;
  const uint64_t length = image.length;
  const size_t bitmap = image.bitmap;
  const size_t blocks = image.blocks;

  CReadDisk* h = DR_Read_Init(path, 0, length);
  if (!h) return 0;
  DR_ReadCheckEncrypt(h, "fuzz");
  // The password the head carries unlocks; the input decides whether it is offered.
  char password[128] = {};
  std::memcpy(password, data + 72, 127);
  if (data[1] & 1) DR_ReadCheckEncrypt(h, password);

  const uint32_t blk_size = Le32(data, size, 12);
  const uint32_t block_count = blk_size ? uint32_t(blocks / blk_size) : 0;
  for (uint32_t block = 0; block < block_count && block < 4; ++block) {
    // One record per block: its kind (segment, open window, scanned index) and whether it
    // reads all channels come from a head byte the reader never looks at, so every kind is
    // one mutation away while an input costs one session per block.
    const uint32_t pick = data[fuzzimage::kPickAt + block] % 6u;
    RecordItem_t rec{};
    rec.UnitId = (block << 16) | ((pick % 3) << 9) | (pick / 3);
    rec.Flag = pick % 3;
    const uint64_t head = fuzzimage::kHeadBytes + bitmap + uint64_t(block) * blk_size;
    rec.StartTime = Le32(data, size, size_t(head + 4));
    rec.EndTime = rec.StartTime + 30 + pick;
    rec.Size = pick * 24;
    ChannelInfo_t info;
    DR_GetInfo(h, &info, &rec);
    ReadSession* s = DR_StartRead(h, int32_t(pick & 1), &rec);
    Drain(h, s, 0, 64);
    Drain(h, s, 1, 8);
    Drain(h, s, 2, 8);
    const int64_t pts = int64_t(rec.StartTime + 3) * 1000000;
    DR_SeekTime(h, s, &pts);
    Drain(h, s, 0, 16);
    const uint32_t bytes = 100;
    DR_SeekPos(h, s, &bytes);
    Drain(h, s, 0, 512);
    DR_StopRead(h, s);

    ReadSession* u = DR_StartUnitRead(h, block);
    Drain(h, u, 3, 512);
    DR_StopUnitRead(h, u);
  }
  DR_Read_Quit(h);
  return 0;
}
