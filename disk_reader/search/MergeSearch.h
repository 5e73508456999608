// The last step of the merged search: events widened into event periods, and the records
// cut at the period borders, pieces inside a period carrying its event-type mask.
#pragma once
#include <cstdint>

#include "common/CommList.h"
#include "disk_reader/api/Trevask.h"

namespace trevask {

// What the merge asks of the partition it searched.
class MergeSource {
 public:
  virtual ~MergeSource() = default;
  // The recorder's pre-event and post-event seconds of the block an event reference
  // names; false when that block's head cannot be read.
  virtual bool BlockTimes(uint32_t event_ref, uint32_t* pre, uint32_t* post) = 0;
  // The channels whose plain recording (outside event periods) is reported for the
  // block of a UnitId; bit c stands for channel c.
  virtual uint32_t ChnStoreFilter(uint32_t unit_id) = 0;
};

// Consumes `records` and `events` (both are empty afterwards) and appends the pieces to
// `out`; `cond_type` is the caller's event-type filter (0 = none). Returns the number of
// pieces appended. Times are compared in 64-bit arithmetic, so periods reaching the top
// of the 32-bit time range and records ending at 0xFFFFFFFF are handled like any other.
int32_t MergeEvents(MergeSource* source, CCommList<RecordItem_t>* records, CCommList<EventItem_t>* events,
                    uint64_t cond_type, CCommList<RecordItem_t>* out);

}  // namespace trevask
