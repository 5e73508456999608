// The search handle: one partition's searcher and the channels a refused password locks.
#pragma once
#include <cstdint>

#include "disk_reader/search/SearchPart.h"

namespace trevask {

class CSearchDisk {
 public:
  // Opens the partition; a foreign or unreadable one still gives a handle whose calls
  // report nothing.
  void Init(const char* path, uint64_t offset, uint64_t length) { part_.Init(path, offset, length); }

  CSearchPart& part() { return part_; }
  uint32_t locked() const { return locked_; }
  int32_t CheckPassword(const char* text) { return part_.CheckPassword(text, &locked_); }

  // The merged search: records of the window cut at the event periods. Number appended.
  int32_t Search(const SearchCond& cond, CCommList<RecordItem_t>* out);

 private:
  CSearchPart part_;
  uint32_t locked_ = 0;
};

}  // namespace trevask
