// A readable dump of a recorder partition's layout, written line by line through a
// printf-like callback of the caller: the partition head, the bad-block tables and, per
// block, its head, details (channel properties, record segments, events) and tail.
#pragma once
#include <cstdint>

#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/device/PartWindow.h"

namespace trevask {

// Keeps nothing between calls: each dump opens the partition for itself.
class CPrintDisk {
 public:
  // Levels: 0 head and bad-block tables; 1 (or below 0) head only; 2 head and every
  // block's head and tail; 3 or more also the block details. 0 done; -1 when the
  // parameter or the callback is missing or the partition head cannot be read.
  int32_t Print(const PartOpenParam* param, int32_t level, DiskDetailCallback callback, void* user) const;
};

}  // namespace trevask
