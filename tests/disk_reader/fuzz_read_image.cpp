// Reads a mutated small partition image through the read exports. The input packs the
// image's three regions: the head sector (512 bytes), the bad-block bitmap (64 bytes, at
// 0x200000) and the blocks (from 0x800000 on); the rest of the image is zero. The image
// lives in a memory file opened by path, as a disk image would be.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "disk_reader/api/Trevask.h"

namespace {

constexpr size_t kHeadBytes = 512;
constexpr size_t kBitmapBytes = 64;
constexpr uint64_t kBitmapAt = 0x200000;
constexpr uint64_t kBlocksAt = 0x800000;

int ImageFd() {
  static int fd = memfd_create("trevask-fuzz", MFD_CLOEXEC);
  return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t len, uint64_t at) {
  while (len > 0) {
    const ssize_t n = pwrite(fd, data, len, off_t(at));
    if (n <= 0) return false;
    data += n;
    len -= size_t(n);
    at += uint64_t(n);
  }
  return true;
}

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
  if (size < kHeadBytes || size > 4 * 1024 * 1024) return 0;
  const int fd = ImageFd();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  const size_t bitmap = size - kHeadBytes < kBitmapBytes ? size - kHeadBytes : kBitmapBytes;
  const size_t blocks = size - kHeadBytes - bitmap;
  const uint64_t length = kBlocksAt + blocks;
  if (ftruncate(fd, off_t(length)) != 0 || !WriteAll(fd, data, kHeadBytes, 0) ||
      !WriteAll(fd, data + kHeadBytes, bitmap, kBitmapAt) ||
      !WriteAll(fd, data + kHeadBytes + bitmap, blocks, kBlocksAt))
    return 0;
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);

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
    for (uint32_t pick = 0; pick < 6; ++pick) {
      RecordItem_t rec{};
      rec.UnitId = (block << 16) | ((pick % 3) << 9) | (pick / 3);
      rec.Flag = pick % 3;
      const uint64_t head = kHeadBytes + bitmap + uint64_t(block) * blk_size;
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
    }
    ReadSession* u = DR_StartUnitRead(h, block);
    Drain(h, u, 3, 512);
    DR_StopUnitRead(h, u);
  }
  DR_Read_Quit(h);
  return 0;
}
