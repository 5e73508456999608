/*
 * Keeps the queue as a start position and a byte count in a fixed ring, with the write position
 * derived from them. Every access holds lock_, and each copy splits in two at the ring's end.
 */
#include "media_engine/audio/AudioBuf.h"

#include <cstring>
#include <limits>

#include "common/utility.h"

CAudioBuf::CAudioBuf(int32_t block_size, int32_t block_count) {
  const int64_t size = static_cast<int64_t>(block_size) * block_count;
  if (block_size > 0 && block_count > 0 && size <= std::numeric_limits<int32_t>::max())
    ring_.assign(static_cast<size_t>(size), 0);
}

int32_t CAudioBuf::Write(const uint8_t* data, int32_t length) {
  if (!data || length <= 0) return 0;
  CAutoLock hold(&lock_);
  const int64_t size = static_cast<int64_t>(ring_.size());
  // An empty ring has no free space, so every write stops here before the modulo below could
  // divide by zero.
  if (length > size - queued_) return 0;
  const int64_t at = (read_ + queued_) % size;
  // Example: with size 100, read_ 90, queued_ 5 and length 10, at is 95, so 5 bytes land at 95..99
  // and 5 at 0..4. Without a wrap the second copy is zero bytes.
  const int64_t first = length < size - at ? length : size - at;
  std::memcpy(ring_.data() + at, data, static_cast<size_t>(first));
  std::memcpy(ring_.data(), data + first, static_cast<size_t>(length - first));
  queued_ += length;
  return 1;
}

int32_t CAudioBuf::Read(uint8_t* data, int32_t length) {
  if (!data || length <= 0) return 0;
  CAutoLock hold(&lock_);
  if (length > queued_) {
    DebugPrint(0, "CAudioBuf::Read Failed");
    return 0;
  }
  const int64_t size = static_cast<int64_t>(ring_.size());
  const int64_t first = length < size - read_ ? length : size - read_;
  std::memcpy(data, ring_.data() + read_, static_cast<size_t>(first));
  std::memcpy(data + first, ring_.data(), static_cast<size_t>(length - first));
  // Reading exactly to the ring's end wraps read_ back to 0.
  read_ = (read_ + length) % size;
  queued_ -= length;
  return length;
}

int32_t CAudioBuf::Queued() {
  CAutoLock hold(&lock_);
  // This fits int32 because queued_ never exceeds the ring size, which is at most 2^31 - 1.
  return static_cast<int32_t>(queued_);
}
