/*
 * Builds the part and block windows and reads through them. MakePartOpenParam checks where a
 * partition lies and copies its path. OpenPart spans the whole partition, while OpenBlock and
 * OpenBlockOn narrow a window to one block through PlaceBlock. Every read goes through DeviceRead,
 * which uses the kept device when there is one and the window's own cached DiskFile otherwise. A
 * part window keeps the partition length in limit_ and reads without moving the cursor; a block
 * window keeps the block's end offset there and advances after each read.
 */
#include "disk_reader/device/PartWindow.h"

#include <cstring>
#include <new>

#include "disk_reader/format/MediaPart.h"

namespace trevask {

bool MakePartOpenParam(uint32_t part_kind, const char* path, uint64_t offset, uint64_t length,
                       PartOpenParam* out) {
  if (!path) return false;
  // strnlen stops at 128, so a path of 128 or more characters yields 128 and is refused, which
  // keeps a NUL inside path.
  const size_t len = strnlen(path, kDevicePathSize);
  if (len >= kDevicePathSize) return false;
  // offset + length must stay at or below INT64_MAX so that device offsets fit int64_t. The check
  // is written as a subtraction so that it cannot overflow itself.
  if (offset > uint64_t(INT64_MAX) || length > uint64_t(INT64_MAX) - offset) return false;
  // Zeroing first supplies the path's terminating NUL and zeros every unused byte.
  std::memset(out, 0, sizeof(*out));
  out->part_kind = part_kind;
  std::memcpy(out->path, path, len);
  out->part_offset = offset;
  out->part_length = length;
  return true;
}

std::unique_ptr<PartWindow> PartWindow::OpenPart(const PartOpenParam& param) {
  if (param.part_offset > uint64_t(INT64_MAX) || param.part_length > uint64_t(INT64_MAX) - param.part_offset)
    return nullptr;
  std::unique_ptr<PartWindow> w(new (std::nothrow) PartWindow);
  if (!w) return nullptr;
  // A part window opens with the random pattern and no span, so its cache may grow to the full
  // DiskFile size.
  w->file_ = DiskFile::Open(param.path);
  if (!w->file_) return nullptr;
  w->base_ = int64_t(param.part_offset);
  w->limit_ = int64_t(param.part_length);
  w->cursor_ = w->base_;
  return w;
}

bool PartWindow::PlaceBlock(const PartOpenParam& param, uint32_t block, uint32_t blk_size) {
  if (param.part_offset > uint64_t(INT64_MAX) || param.part_length > uint64_t(INT64_MAX) - param.part_offset)
    return false;
  // Block and size are 32-bit, so the end stays far below 2^63 past the partition start.
  const uint64_t start = kFirstBlockOffset + uint64_t(block) * blk_size;
  // For example, block 2 of 0x100000 bytes starts at 0x800000 + 0x200000 = 0xA00000 and must end
  // within part_length. A block size of 0 is refused.
  if (blk_size == 0 || start + blk_size > param.part_length) return false;
  base_ = int64_t(param.part_offset + start);
  limit_ = base_ + int64_t(blk_size);
  cursor_ = base_;
  return true;
}

std::unique_ptr<PartWindow> PartWindow::OpenBlock(const PartOpenParam& param, uint32_t block,
                                                  uint32_t blk_size) {
  std::unique_ptr<PartWindow> w(new (std::nothrow) PartWindow);
  if (!w || !w->PlaceBlock(param, block, blk_size)) return nullptr;
  // Its reads never leave the block: a cache larger than the block would only read past it.
  w->file_ = DiskFile::Open(param.path, DiskFile::Pattern::kSequential, blk_size);
  if (!w->file_) return nullptr;
  return w;
}

std::unique_ptr<PartWindow> PartWindow::OpenBlockOn(std::shared_ptr<KeptDevice> kept, const PartOpenParam& param,
                                                    uint32_t block, uint32_t blk_size) {
  if (!kept) return nullptr;
  std::unique_ptr<PartWindow> w(new (std::nothrow) PartWindow);
  if (!w || !w->PlaceBlock(param, block, blk_size)) return nullptr;
  w->kept_ = std::move(kept);
  return w;
}

int64_t PartWindow::DeviceRead(size_t len, int64_t offset, void* dst) {
  // The kept device answers true or false; it is turned into the same len-or-minus-1 result that
  // DiskFile::Read gives.
  if (kept_) return kept_->ReadAt(dst, len, offset) ? int64_t(len) : -1;
  return file_->Read(len, offset, dst);
}

int32_t PartWindow::SeekPart(int64_t position) {
  // position may equal the partition length; a ReadPart of more than 0 bytes from there fails.
  if (!IsUsable() || position < 0 || position > limit_) return -1;
  cursor_ = base_ + position;
  return 0;
}

int32_t PartWindow::ReadPart(void* dst, uint64_t len) {
  if (!IsUsable() || !dst) return -1;
  const int64_t end_of_part = base_ + limit_;
  // SeekPart keeps cursor_ within base_ + limit_, so the difference is never negative.
  if (len > uint64_t(end_of_part - cursor_)) return -1;
  return DeviceRead(size_t(len), cursor_, dst) == int64_t(len) ? 0 : -1;
}

int32_t PartWindow::SeekBlock(uint32_t position) {
  // Here limit_ is the block's end offset, so position may run from 0 to blk_size.
  if (!IsUsable() || base_ + int64_t(position) > limit_) return -1;
  cursor_ = base_ + int64_t(position);
  return 0;
}

int32_t PartWindow::ReadBlock(void* dst, uint32_t len) {
  if (!IsUsable() || !dst || cursor_ + int64_t(len) > limit_) return -1;
  if (DeviceRead(len, cursor_, dst) != int64_t(len)) return -1;
  cursor_ += len;
  return 0;
}

int32_t PartWindow::ReadBlockPayload(uint8_t* dst, uint32_t len, size_t room) {
  if (!IsUsable() || !dst || room < len || cursor_ + int64_t(len) > limit_) return -1;
  // With a kept device there is no cache to read along into, so this is a plain ReadBlock.
  if (kept_) return ReadBlock(dst, len);  // no cache to read along into
  const uint64_t left = uint64_t(limit_ - cursor_);
  // Room is cut to the bytes left in the block, so reading along never passes the block's end.
  // With 100 bytes left and room 4096, at most 100 - len extra bytes come along.
  if (room > left) room = size_t(left);
  if (file_->ReadPayload(len, cursor_, dst, room) != int64_t(len)) return -1;
  cursor_ += len;
  return 0;
}

}  // namespace trevask
