// The partition as the last step of the merged search sees it (CSearchDisk::MergeEvents,
// in MergeSearch.cpp): events are widened into event periods by their block's pre- and
// post-event times, and plain recording is reported for the channels the block names.
// The partition searcher answers these; tests answer them without a disk.
#pragma once
#include <cstdint>

#include "common/CommList.h"
#include "disk_reader/api/Trevask.h"

namespace trevask {

class MergeSource {
 public:
  virtual ~MergeSource() = default;
  // The recorder's pre-event and post-event seconds of the block an event reference
  // names; false when that block's head cannot be read.
  virtual bool GetBlockTimes(uint32_t event_ref, uint32_t* pre, uint32_t* post) = 0;
  // The channels whose plain recording (outside event periods) is reported for the
  // block of a UnitId; bit c stands for channel c.
  virtual uint32_t GetChnStoreFilter(uint32_t unit_id) = 0;
};

}  // namespace trevask
