// The search handle: one partition's searcher and the channels a refused password locks.
#pragma once
#include <cstdint>

#include "common/CommList.h"
#include "disk_reader/api/Trevask.h"
#include "disk_reader/search/MergeSearch.h"
#include "disk_reader/search/SearchPart.h"

namespace trevask {

class CSearchDisk {
 public:
  // Opens the partition: 0. A foreign or unreadable one still gives a handle whose calls
  // report nothing.
  int32_t Init(const char* path, uint64_t offset, uint64_t length);

  CSearchPart& part() { return part_; }
  uint32_t locked() const { return locked_; }
  int32_t CheckPassword(const char* text) { return part_.CheckPassword(text, &locked_); }

  // The merged search: records of the window cut at the event periods. Number appended.
  int32_t Search(const SearchCond& cond, CCommList<RecordItem_t>* out);

  // The merged search's last step: widens the events into event periods and cuts the
  // records at their borders, pieces inside a period carrying its event-type mask and
  // pieces outside it mask 0 (and only for the channels the block names). Consumes
  // `records` and `events` (both are empty afterwards) and appends the pieces to `out`;
  // cond.EventType is the caller's event-type filter (0 = none). Returns the number
  // appended. Times are compared in 64-bit arithmetic, so periods reaching the top of the
  // 32-bit time range and records ending at 0xFFFFFFFF are handled like any other.
  static int32_t MergeEvents(MergeSource* part, CCommList<RecordItem_t>* records, CCommList<EventItem_t>* events,
                             const SearchCond& cond, CCommList<RecordItem_t>* out);

 private:
  CSearchPart part_;
  uint32_t locked_ = 0;
};

}  // namespace trevask
