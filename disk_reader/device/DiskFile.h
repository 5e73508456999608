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
  // kSequential: the reads will mostly go front to back (a block's frames).
  static std::unique_ptr<DiskFile> Open(const char* path, Pattern pattern = Pattern::kRandom);
  ~DiskFile();

  // Reads len bytes at the device offset into dst: len, or -1 when any of the bytes could
  // not be read (error or end of the device).
  int64_t Read(size_t len, int64_t offset, void* dst);

 private:
  DiskFile() = default;
  void DropCache() { cache_len_ = 0; }

  RawDevice device_;
  uint8_t* cache_ = nullptr;  // allocated at the first fill
  size_t cache_capacity_ = kCacheSize;  // smaller only for devices smaller than the cache
  int64_t cache_start_ = 0;   // device offset of cache_[0], a multiple of 512
  int64_t cache_len_ = 0;     // valid bytes; 0 = empty
};

}  // namespace trevask
