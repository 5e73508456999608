// Cursors over a DiskFile limited to one partition (part window) or to one block of it
// (block window). Each window owns its DiskFile, so each owns a device handle and a cache;
// a block window opened for a few small reads may instead read through a device its read
// handle keeps open (KeptDevice.h), without a cache of its own.
#pragma once
#include <cstdint>
#include <memory>

#include "disk_reader/device/DiskFile.h"
#include "disk_reader/device/DrivePath.h"
#include "disk_reader/device/KeptDevice.h"

namespace trevask {

// Where a partition lies: built by the library's init calls, never seen by callers.
struct PartOpenParam {
  uint32_t part_kind;
  char path[kDevicePathSize];  // NUL-terminated drive text or path
  uint64_t part_offset;        // byte offset of the partition on the device
  uint64_t part_length;        // byte length of the partition
};

// Fills a parameter; false when the path does not fit its 128 bytes (it is never cut into a
// different path) or when the partition does not lie in the 63-bit offset range.
bool MakePartOpenParam(uint32_t part_kind, const char* path, uint64_t offset, uint64_t length,
                       PartOpenParam* out);

class PartWindow {
 public:
  // A window over the whole partition; null when the device cannot be opened.
  static std::unique_ptr<PartWindow> OpenPart(const PartOpenParam& param);
  // A window over block `block` of blk_size bytes (blocks start 0x800000 into the partition);
  // null when the device cannot be opened or the block does not lie inside the partition.
  static std::unique_ptr<PartWindow> OpenBlock(const PartOpenParam& param, uint32_t block,
                                               uint32_t blk_size);
  // The same window reading through `kept` (the device of param's path, kept open by the
  // caller): every read goes straight to the device, and a payload read brings nothing
  // along. Null when the block does not lie inside the partition.
  static std::unique_ptr<PartWindow> OpenBlockOn(std::shared_ptr<KeptDevice> kept, const PartOpenParam& param,
                                                 uint32_t block, uint32_t blk_size);

  // Part window: position relative to the partition start, at most the partition length.
  int32_t SeekPart(int64_t position);
  // Part window: len bytes at the cursor, which does not move; the read must end inside the
  // partition. 0, or -1.
  int32_t ReadPart(void* dst, uint64_t len);

  // Block window: position relative to the block start, at most the block size.
  int32_t SeekBlock(uint32_t position);
  // Block window: len bytes at the cursor, which then advances; the read must end inside
  // the block. 0, or -1.
  int32_t ReadBlock(void* dst, uint32_t len);

  // Block window: a frame payload of len bytes at the cursor into dst, which has room for
  // room >= len bytes; the cursor advances by len. The payload goes straight from the device
  // into dst; what follows it (up to the room left, within the block) is read along for the
  // next frame head. 0, or -1.
  int32_t ReadBlockPayload(uint8_t* dst, uint32_t len, size_t room);

  // Block window: SeekBlock then ReadBlock.
  int32_t ReadBlockAt(uint32_t position, void* dst, uint32_t len) {
    return SeekBlock(position) == 0 ? ReadBlock(dst, len) : -1;
  }

 private:
  PartWindow() = default;
  // The window's block range; false when the block does not lie inside the partition.
  bool PlaceBlock(const PartOpenParam& param, uint32_t block, uint32_t blk_size);
  bool IsUsable() const { return file_ || kept_; }
  // len bytes at the device offset: len, or -1.
  int64_t DeviceRead(size_t len, int64_t offset, void* dst);

  std::unique_ptr<DiskFile> file_;
  std::shared_ptr<KeptDevice> kept_;  // instead of file_
  int64_t base_ = 0;    // device offset of the window's start
  int64_t limit_ = 0;   // part window: partition length; block window: device offset of the block's end
  int64_t cursor_ = 0;  // device offset of the next read
};

}  // namespace trevask
