// The disk reader's fuzz targets lay their input out as a small partition image: the head
// sector (512 bytes), the bad-block bitmap (up to 64 bytes, at 0x200000) and the blocks
// (from 0x800000 on); the rest of the image is zero. The image lives in a memory file
// opened by path, as a disk image would be.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzimage {

constexpr size_t kHeadBytes = 512;
constexpr size_t kBitmapBytes = 64;
constexpr uint64_t kBitmapAt = 0x200000;
constexpr uint64_t kBlocksAt = 0x800000;
constexpr size_t kMaxInput = 4 * 1024 * 1024;
// The head sector's bytes from 200 on are never read as part of the head: the targets take
// their per-block choices from there (one byte per block, up to four blocks).
constexpr size_t kPickAt = 200;

struct Image {
  char path[64];
  uint64_t length;  // of the whole image, which is the partition
  size_t bitmap;    // input bytes that went to the bitmap
  size_t blocks;    // input bytes that went to the blocks
};

inline bool WriteAll(int fd, const uint8_t* data, size_t len, uint64_t at) {
  while (len > 0) {
    const ssize_t n = pwrite(fd, data, len, off_t(at));
    if (n <= 0) return false;
    data += n;
    len -= size_t(n);
    at += uint64_t(n);
  }
  return true;
}

// Writes the input's image into the target's memory file (one per process, reused from
// input to input); false for an input too short or too long to be an image. The readers
// never write to it, so the file keeps its pages from input to input (a fresh page costs
// far more than rewriting one): the head and the whole bitmap area are rewritten, the
// blocks end where the new length cuts the file, and the rest was never written.
inline bool Lay(const char* name, const uint8_t* data, size_t size, Image* out) {
  if (size < kHeadBytes || size > kMaxInput) return false;
  static const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return false;
  out->bitmap = size - kHeadBytes < kBitmapBytes ? size - kHeadBytes : kBitmapBytes;
  out->blocks = size - kHeadBytes - out->bitmap;
  out->length = kBlocksAt + out->blocks;
  uint8_t bitmap[kBitmapBytes] = {};
  std::memcpy(bitmap, data + kHeadBytes, out->bitmap);
  if (ftruncate(fd, off_t(out->length)) != 0 || !WriteAll(fd, data, kHeadBytes, 0) ||
      !WriteAll(fd, bitmap, kBitmapBytes, kBitmapAt) ||
      !WriteAll(fd, data + kHeadBytes + out->bitmap, out->blocks, kBlocksAt))
    return false;
  std::snprintf(out->path, sizeof(out->path), "/proc/self/fd/%d", fd);
  return true;
}

}  // namespace fuzzimage
