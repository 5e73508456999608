// Partition management: writing the empty layout, marking a block deleted, and handing a
// block's raw bytes to a callback. Each checks the partition's head, the block number
// and the partition's bounds before it touches the device, and writes nothing outside
// the partition it was given.
#pragma once
#include <cstdint>

#include "disk_reader/api/TrevaskSearch.h"

namespace trevask {

// Bytes of a partition that stay outside the blocks: 8 MiB of head and tables, at least
// 8 MiB kept free at the end. A layout needs room for one block beyond them as well.
constexpr uint64_t kMinFormatLength = 0x1000000;

// Block size of the empty layout for a partition of the given length.
uint32_t FormatBlockSize(uint64_t length);

// 1 done, 0 refused or failed (see the exports).
int32_t FormatMediaPart(const MediaPartInfo_t& part, uint32_t part_kind);
int32_t DeleteUnit(const MediaPartInfo_t& part, uint32_t block);
int32_t ExportRawUnit(const MediaPartInfo_t& part, uint32_t block, RawUnitCallback callback, void* user);

}  // namespace trevask
