#include "disk_reader/device/DiskFile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "disk_reader/device/DrivePath.h"

namespace trevask {

std::unique_ptr<DiskFile> DiskFile::Open(const char* path, Pattern pattern, uint64_t span) {
  std::string device_path;
  if (!ResolveDevicePath(path, &device_path)) return nullptr;
  std::unique_ptr<DiskFile> file(new (std::nothrow) DiskFile);
  if (!file || !file->device_.Open(device_path, RawDevice::Access::kReadOnly)) return nullptr;
  if (pattern == Pattern::kSequential) file->device_.AdviseSequential();
  // A small image needs no more cache than its own size; reads kept to a span need no more
  // than the span from the sector boundary at or before its start, where a fill begins.
  uint64_t needed = UINT64_MAX;
  const int64_t size = file->device_.Size();
  if (size >= 0) needed = uint64_t(size);
  if (span > 0 && span < kCacheSize && span + 511 < needed) needed = span + 511;
  if (needed < kCacheSize) {
    const size_t rounded = (size_t(needed) + 511) / 512 * 512;
    file->cache_capacity_ = rounded < kSmallFill ? kSmallFill : rounded;
  }
  return file;
}

DiskFile::~DiskFile() { std::free(cache_); }

size_t DiskFile::CopyCached(int64_t offset, size_t len, uint8_t* out) const {
  if (cache_len_ <= 0 || offset < cache_start_ || offset >= cache_start_ + cache_len_) return 0;
  const size_t avail = size_t(cache_start_ + cache_len_ - offset);
  const size_t n = len < avail ? len : avail;
  std::memcpy(out, cache_ + (offset - cache_start_), n);
  return n;
}

bool DiskFile::EnsureCache(size_t bytes) {
  if (bytes <= cache_room_) return true;
  // What the cache holds stays valid when the allocation fails.
  void* grown = std::realloc(cache_, bytes);
  if (!grown) return false;
  cache_ = static_cast<uint8_t*>(grown);
  cache_room_ = bytes;
  return true;
}

int64_t DiskFile::ReadPayload(size_t len, int64_t offset, uint8_t* dst, size_t room) {
  if (offset < 0 || !dst || room < len || room > size_t(INT64_MAX - offset)) return -1;
  const size_t done = CopyCached(offset, len, dst);
  if (done == len) return int64_t(len);
  const int64_t pos = offset + int64_t(done);
  const size_t rest = len - done;
  size_t along = room - len;
  if (along > cache_capacity_) along = cache_capacity_;
  const int64_t got = device_.ReadAt(dst + done, rest + along, pos);
  if (got < int64_t(rest)) {
    DropCache();
    return -1;
  }
  // What came along replaces the cache: the next read starts there.
  const size_t extra = size_t(got) - rest;
  if (extra > 0 && EnsureCache(extra)) {
    std::memcpy(cache_, dst + len, extra);
    cache_start_ = pos + int64_t(rest);
    cache_len_ = int64_t(extra);
  }
  return int64_t(len);
}

int64_t DiskFile::Read(size_t len, int64_t offset, void* dst) {
  if (offset < 0 || !dst || len > size_t(INT64_MAX - offset)) return -1;
  uint8_t* out = static_cast<uint8_t*>(dst);
  const size_t done = CopyCached(offset, len, out);
  if (done == len) return int64_t(len);
  const int64_t pos = offset + int64_t(done);
  const size_t rest = len - done;
  if (rest >= kDirectReadMin) {
    if (device_.ReadAt(out + done, rest, pos) != int64_t(rest)) {
      DropCache();
      return -1;
    }
    return int64_t(len);
  }
  const int64_t aligned = pos / 512 * 512;
  const size_t skip = size_t(pos - aligned);
  size_t fill = len < 512 ? kSmallFill : kCacheSize;
  if (fill > cache_capacity_) fill = cache_capacity_;
  if (!EnsureCache(fill)) return -1;
  // rest < kDirectReadMin, so skip + rest fits one fill of either size; a smaller cache
  // still holds every byte of its device or span, so a range it cannot hold lies outside.
  const int64_t got = device_.ReadAt(cache_, fill, aligned);
  if (got < int64_t(skip + rest)) {
    DropCache();
    return -1;
  }
  cache_start_ = aligned;
  cache_len_ = got;
  std::memcpy(out + done, cache_ + skip, rest);
  return int64_t(len);
}

}  // namespace trevask
