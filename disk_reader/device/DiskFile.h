// Cached read-only access to a drive or image: reads at 64-bit byte offsets served from one
// sector-aligned cache, so the many small reads of frame heads, block heads and index counts
// cost one device read per cache fill. A failed or short device read is always an error:
// it empties the cache and is never served as data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "disk_reader/device/RawDevice.h"

namespace trevask {

class DiskFile {
 public:
  static constexpr size_t kCacheSize = 1024000;  // 1000 x 1024
  static constexpr size_t kSmallFill = 1024;     // fill size for reads under 512 bytes
  // Reads at least this long that the cache does not hold go straight to the destination:
  // copying them through the cache would only add a second copy.
  static constexpr size_t kDirectReadMin = 64 * 1024;

  enum class Pattern { kRandom, kSequential };
  // Opens a drive text or path (see DrivePath.h) read-only; null when it cannot be opened.
  // kSequential: the reads will mostly go front to back (a block's frames). span, when not
  // 0: the reads stay inside a range of that many bytes (a block window's block), so the
  // cache never needs to be larger and a fill never reads far past the range.
  static std::unique_ptr<DiskFile> Open(const char* path, Pattern pattern = Pattern::kRandom, uint64_t span = 0);
  ~DiskFile();

  // Reads len bytes at the device offset into dst: len, or -1 when any of the bytes could
  // not be read (error or end of the device).
  int64_t Read(size_t len, int64_t offset, void* dst);

  // Reads a frame payload of len bytes at the offset into dst, which has room for room >= len
  // bytes. The bytes the cache does not hold go from the device straight into dst, never
  // through the cache, so a payload is copied once. Up to room - len bytes that follow are
  // read along in the same device read and kept in the cache: the next frame head is
  // usually among them. len, or -1 as Read.
  int64_t ReadPayload(size_t len, int64_t offset, uint8_t* dst, size_t room);

 private:
  DiskFile() = default;
  void DropCache() { cache_len_ = 0; }
  // Copies what the cache holds of [offset, offset + len) from its start; the count copied.
  size_t CopyCached(int64_t offset, size_t len, uint8_t* out) const;
  // Room for a fill of `bytes` (at most the capacity): a window that only ever reads a head
  // sector never holds a megabyte.
  bool EnsureCache(size_t bytes);

  RawDevice device_;
  uint8_t* cache_ = nullptr;  // grown to the largest fill so far
  size_t cache_room_ = 0;     // bytes allocated at cache_
  size_t cache_capacity_ = kCacheSize;  // smaller only for a device or span smaller than the cache
  int64_t cache_start_ = 0;   // device offset of cache_[0]
  int64_t cache_len_ = 0;     // valid bytes; 0 = empty
};

}  // namespace trevask
