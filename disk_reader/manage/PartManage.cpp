#include "disk_reader/manage/PartManage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/le_bytes.h"
#include "disk_reader/format/MediaPart.h"
#include "disk_reader/manage/ManagedDevice.h"

namespace trevask {
namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint64_t kBitmapOffset = 0x200000;
constexpr uint64_t kCounterOffset = 0x300000;
constexpr uint32_t kBlock0EndMarkerOffset = 2048;
// The tail position of the large layout, from the block's end.
constexpr uint32_t kLargeTailArea = 512;
// Smallest block that holds a head, block 0's first frame head and a large-layout tail
// without the three overlapping.
constexpr uint32_t kMinBlockSize = 4096;
constexpr uint32_t kExportPiece = 0x400000;
constexpr char kDescription[] = "Media Part V1.1.1.1";

bool ReadPartHead(const ManagedDevice& dev, uint8_t* sector, PartHead* head) {
  if (!dev.Read(0, sector, kSectorSize)) return false;
  DecodePartHead(sector, head);
  return true;
}

// The head of a recorder partition whose block `block` lies inside it, or false.
bool CheckBlockOfPart(const ManagedDevice& dev, uint32_t block, PartHead* head) {
  uint8_t sector[kSectorSize];
  if (!ReadPartHead(dev, sector, head)) return false;
  if (head->FormatFlag != ExpectedFormatFlag(kPartKindMedia)) return false;
  return block < head->BlkCount;
}

bool WriteZeros(const ManagedDevice& dev, uint64_t pos, uint64_t count) {
  std::vector<uint8_t> zeros(std::min<uint64_t>(count, 1 << 20), 0);
  while (count > 0) {
    const size_t n = size_t(std::min<uint64_t>(count, zeros.size()));
    if (!dev.Write(pos, zeros.data(), n)) return false;
    pos += n;
    count -= n;
  }
  return true;
}

bool WriteEmptyHead(const ManagedDevice& dev, uint8_t* sector, uint32_t part_kind, uint32_t blk_count,
                    uint32_t blk_size) {
  // Bytes 200 to 511 of the first sector keep what the disk held.
  std::memset(sector, 0, kPartHeadSize);
  le::Put32(sector + 0, ExpectedFormatFlag(part_kind));
  le::Put32(sector + 4, 1);
  le::Put32(sector + 8, blk_count);
  le::Put32(sector + 12, blk_size);
  le::Put32(sector + 16, uint32_t(kBitmapOffset));
  le::Put32(sector + 20, uint32_t(kCounterOffset));
  std::memcpy(sector + 32, kDescription, sizeof(kDescription));
  return dev.Write(0, sector, kSectorSize);
}

}  // namespace

uint32_t FormatBlockSize(uint64_t length) {
  const uint64_t unit = uint64_t(1) << 32;
  if (length > 500 * unit) return 0x80000000u;
  if (length > 200 * unit) return 0x40000000u;
  if (length > 100 * unit) return 0x20000000u;
  return 0x10000000u;
}

int32_t FormatMediaPart(const MediaPartInfo_t& part, uint32_t part_kind) {
  if (part.PartLength < kMinFormatLength) return 0;
  ManagedDevice dev;
  if (!dev.Open(part, ManagedDevice::Mode::kWriteExclusive)) return 0;
  uint8_t sector[kSectorSize];
  PartHead head;
  if (!ReadPartHead(dev, sector, &head)) return 0;

  uint32_t blk_count;
  uint32_t blk_size;
  if (head.FormatFlag != ExpectedFormatFlag(part_kind)) {
    blk_size = FormatBlockSize(part.PartLength);
    const uint64_t count = (part.PartLength - kMinFormatLength) / blk_size;
    // A layout without a block holds nothing (below 0x11000000 bytes with 256 MiB blocks);
    // block indices beyond 16 bits cannot be named by the readers.
    if (count == 0 || count > kMaxBlockCount) return 0;
    blk_count = uint32_t(count);
    if (!WriteZeros(dev, kCounterOffset, blk_count) || !WriteZeros(dev, kBitmapOffset, (uint64_t(blk_count) + 7) / 8) ||
        !WriteEmptyHead(dev, sector, part_kind, blk_count, blk_size)) {
      return 0;
    }
  } else {
    // An existing layout keeps its blocks; they must lie inside the partition, and be no
    // more than the readers can name (a damaged count would have every block head of a
    // huge ring written for a partition that still could not be read).
    blk_count = head.BlkCount;
    blk_size = head.BlkSize;
    if (blk_count == 0 || blk_count > kMaxBlockCount) return 0;
    if (blk_size < kMinBlockSize || kFirstBlockOffset + uint64_t(blk_count) * blk_size > part.PartLength) return 0;
  }

  uint8_t block_head[kBlockHeadSize] = {};
  le::Put32(block_head, kValidFlag);
  const uint8_t zeros[kFrameHeadSize] = {};
  for (uint32_t i = 0; i < blk_count; ++i) {
    const uint64_t start = kFirstBlockOffset + uint64_t(i) * blk_size;
    if (!dev.Write(start, block_head, sizeof(block_head))) return 0;
    // Block 0's frame data ends at once.
    if (i == 0 && !dev.Write(start + kBlock0EndMarkerOffset, zeros, kFrameHeadSize)) return 0;
    if (!dev.Write(start + blk_size - kLargeTailArea, zeros, kBlockTailSize)) return 0;
  }
  return dev.Sync() ? 1 : 0;
}

int32_t DeleteUnit(const MediaPartInfo_t& part, uint32_t block) {
  ManagedDevice dev;
  PartHead head;
  if (!dev.Open(part, ManagedDevice::Mode::kWrite) || !CheckBlockOfPart(dev, block, &head)) return 0;
  // The block's byte of the counter table; an 8-bit counter, so 255 + 1 gives 0.
  const uint64_t at = uint64_t(head.BBCounterOffs) + block;
  uint8_t counter;
  if (!dev.Read(at, &counter, 1)) return 0;
  counter = uint8_t(counter + 1);
  if (!dev.Write(at, &counter, 1)) return 0;
  return dev.Sync() ? 1 : 0;
}

int32_t ExportRawUnit(const MediaPartInfo_t& part, uint32_t block, RawUnitCallback callback, void* user) {
  if (!callback) return 0;
  ManagedDevice dev;
  PartHead head;
  if (!dev.Open(part, ManagedDevice::Mode::kRead) || !CheckBlockOfPart(dev, block, &head)) return 0;
  const uint64_t start = kFirstBlockOffset + uint64_t(block) * head.BlkSize;
  if (start > dev.length() || head.BlkSize > dev.length() - start) return 0;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kExportPiece]);
  if (!buffer) return 0;
  uint64_t done = 0;
  while (done < head.BlkSize) {
    const uint32_t piece = uint32_t(std::min<uint64_t>(head.BlkSize - done, kExportPiece));
    if (!dev.Read(start + done, buffer.get(), piece)) return 0;
    callback(buffer.get(), int32_t(piece), user);
    done += piece;
  }
  return 1;
}

}  // namespace trevask
