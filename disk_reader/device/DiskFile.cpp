#include "disk_reader/device/DiskFile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "disk_reader/device/DrivePath.h"

namespace trevask {

std::unique_ptr<DiskFile> DiskFile::Open(const char* path) {
  std::string device_path;
  if (!ResolveDevicePath(path, &device_path)) return nullptr;
  std::unique_ptr<DiskFile> file(new (std::nothrow) DiskFile);
  if (!file || !file->device_.Open(device_path, RawDevice::Access::kReadOnly)) return nullptr;
  // A small image needs no more cache than its own size.
  const int64_t size = file->device_.Size();
  if (size >= 0 && uint64_t(size) < kCacheSize) {
    const size_t rounded = (size_t(size) + 511) / 512 * 512;
    file->cache_capacity_ = rounded < kSmallFill ? kSmallFill : rounded;
  }
  return file;
}

DiskFile::~DiskFile() { std::free(cache_); }

int64_t DiskFile::Read(size_t len, int64_t offset, void* dst) {
  if (offset < 0 || !dst || len > size_t(INT64_MAX - offset)) return -1;
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  if (cache_len_ > 0 && offset >= cache_start_ && offset < cache_start_ + cache_len_) {
    const size_t avail = size_t(cache_start_ + cache_len_ - offset);
    done = len < avail ? len : avail;
    std::memcpy(out, cache_ + (offset - cache_start_), done);
    if (done == len) return int64_t(len);
  }
  const int64_t pos = offset + int64_t(done);
  const size_t rest = len - done;
  if (rest >= kDirectReadMin) {
    if (device_.ReadAt(out + done, rest, pos) != int64_t(rest)) {
      DropCache();
      return -1;
    }
    return int64_t(len);
  }
  if (!cache_) {
    cache_ = static_cast<uint8_t*>(std::malloc(cache_capacity_));
    if (!cache_) return -1;
  }
  const int64_t aligned = pos / 512 * 512;
  const size_t skip = size_t(pos - aligned);
  size_t fill = len < 512 ? kSmallFill : kCacheSize;
  if (fill > cache_capacity_) fill = cache_capacity_;
  // rest < kDirectReadMin, so skip + rest fits one fill of either size; a smaller cache
  // still holds every byte of its device, so a range it cannot hold lies past the end.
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
