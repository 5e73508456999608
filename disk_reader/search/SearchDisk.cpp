#include "disk_reader/search/SearchDisk.h"

namespace trevask {

int32_t CSearchDisk::Init(const char* path, uint64_t offset, uint64_t length) {
  // Without state the part answers every call with nothing, which is what a foreign or
  // unreadable partition reports.
  part_.Init(path, offset, length);
  locked_ = 0;
  return 0;
}

int32_t CSearchDisk::Search(const SearchCond& cond, CCommList<RecordItem_t>* out) {
  // Records are collected without an event filter: the filter applies to the periods.
  SearchCond plain = cond;
  plain.EventType = 0;
  CCommList<RecordItem_t> records;
  CCommList<EventItem_t> events;
  int32_t appended = 0;
  if (part_.SearchRecords(plain, locked_, &records) > 0) {
    SearchCond all = cond;
    all.EventType = ~uint64_t{0};
    part_.SearchEvents(all, &events);
    appended = MergeEvents(&part_, &records, &events, cond, out);
  }
  return appended;
}

}  // namespace trevask
