// The device a read handle keeps open for its small reads that need no cache: the head and
// tail of a block asked for its information or tried as a continuation. Opening the drive
// (resolving its name, open, size) for each of them would cost more than the reads; the
// player's disk search asks one for every recording it lists.
//
// Reads go straight to the device, positional, and nothing read is kept, so a write by a
// partition-management call shows in the next read. Safe from several threads: the sessions
// of one read handle may run on different threads. A read that fails is tried once more on
// the path opened afresh (a drive that went away and came back), which then replaces the
// kept device; a read that fails on the fresh device fails.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "disk_reader/device/RawDevice.h"

namespace trevask {

class KeptDevice {
 public:
  // The drive text or path (see DrivePath.h) is opened at the first read.
  explicit KeptDevice(const char* path) : path_(path) {}
  KeptDevice(const KeptDevice&) = delete;
  KeptDevice& operator=(const KeptDevice&) = delete;

  // len bytes at the device offset into dst: true only when every byte was read.
  bool ReadAt(void* dst, size_t len, int64_t offset);
  // Whether a device is held open now (for tests).
  bool IsOpen() const;

 private:
  std::shared_ptr<const RawDevice> OpenFresh() const;

  const std::string path_;
  mutable std::mutex lock_;  // guards device_ (the pointer, not the reads)
  std::shared_ptr<const RawDevice> device_;
};

}  // namespace trevask
