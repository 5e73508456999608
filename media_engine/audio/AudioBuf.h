// A byte ring for sound, shared between a writer and a reader thread: block size × block
// count bytes, zeroed at construction. A write that does not fit the free space is refused
// whole; a read of more than is queued takes nothing and is traced.
#pragma once
#include <cstdint>
#include <vector>

#include "media_engine/base/MutexLock.h"

class CAudioBuf {
 public:
  // A size of 0 or less, or one above 2^31 - 1 bytes, gives an empty ring that refuses
  // every write.
  CAudioBuf(int32_t block_size, int32_t block_count);
  CAudioBuf(const CAudioBuf&) = delete;
  CAudioBuf& operator=(const CAudioBuf&) = delete;

  // 1 when all `length` bytes were queued; 0, with nothing queued, when the free space is
  // shorter or the arguments are bad.
  int32_t Write(const uint8_t* data, int32_t length);
  // `length` when that many bytes were taken, oldest first; 0 when fewer are queued
  // (traced, nothing taken) or the arguments are bad.
  int32_t Read(uint8_t* data, int32_t length);

  int32_t Size() const { return static_cast<int32_t>(ring_.size()); }
  int32_t Queued();

 private:
  CMutexLock lock_;
  std::vector<uint8_t> ring_;
  int64_t read_ = 0;  // position of the oldest queued byte
  int64_t queued_ = 0;
};
