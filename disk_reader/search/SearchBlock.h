// One block of a recorder partition turned into list items: the record segments of its
// channels clipped to a time window, and its events. The block's stored index is used
// as it stands when complete, completed by scanning the frames written after it when
// only extended, and replaced by one estimated record per channel when missing.
#pragma once
#include <cstdint>
#include <vector>

#include "common/CommList.h"
#include "disk_reader/api/Trevask.h"
#include "disk_reader/format/MediaPart.h"
#include "disk_reader/search/PartIo.h"

namespace trevask {

class CSearchBlock {
 public:
  // The part I/O is shared with the owning part searcher and must outlive this object.
  CSearchBlock(PartIo* io, const BlockGeometry& geometry);

  // Appends the block's records overlapping [start, end] (and, when `events` is given,
  // its events inside the window) for one channel (0-31) or all (-1); channels set in
  // `locked` are left out, and with a non-zero `event_filter` only records overlapping a
  // matching event are listed. Returns the number of records appended, or -1.
  int32_t Search(uint32_t block, int64_t start, int64_t end, int32_t channel, uint32_t locked,
                 uint64_t event_filter, CCommList<RecordItem_t>* records, CCommList<EventItem_t>* events);

  // Appends the events of a block with a complete index that lie strictly inside
  // (start, end) and match `event_filter` (which must be non-zero). Count, or -1.
  int32_t ListEvents(uint32_t block, int64_t start, int64_t end, uint64_t event_filter,
                     CCommList<EventItem_t>* events);

  // Index states returned by LoadIndex.
  enum IndexState { kIndexError = -1, kIndexNone = 0, kIndexComplete = 1, kIndexExtended = 2 };

 private:
  enum Wanted : unsigned { kWantSegments = 1, kWantEvents = 2, kWantIFrames = 4 };

  struct Window {
    int64_t start;
    int64_t end;
    uint32_t locked;
    uint64_t filter;
    uint32_t flag;
  };

  int LoadIndex(uint32_t block, unsigned wanted);
  bool LoadArrays(uint32_t block, unsigned wanted);
  int32_t ListChannel(uint32_t block, uint32_t channel, const Window& w, CCommList<RecordItem_t>* records,
                      CCommList<EventItem_t>* events);
  int32_t ListAllChannels(uint32_t block, const Window& w, CCommList<RecordItem_t>* records,
                          CCommList<EventItem_t>* events);
  int32_t ListNoIndex(uint32_t block, int32_t channel, uint32_t locked, CCommList<RecordItem_t>* records);
  bool ApplyRecordRule(uint32_t block, uint32_t channel, uint32_t segment, const Window& w,
                       CCommList<RecordItem_t>* records);
  void ApplyEventRule(uint32_t block, int64_t start, int64_t end, uint64_t filter, CCommList<EventItem_t>* events);
  // The type of the segment's first event in [s, e] that matches the filter (without one:
  // whose low word is set) into *mask; false when none matches (*mask is then 0). Every bit
  // of a type, bit 63 included, is a type bit.
  bool EventMaskOf(uint32_t s, uint32_t e, uint64_t filter, uint64_t* mask) const;
  int Rebuild(uint32_t block);
  // `event` is given for event frames only.
  void AddScannedFrame(const FrameHead& head, uint32_t pos, const EventFramePayload* event);

  uint64_t BlockStart(uint32_t block) const { return kFirstBlockOffset + uint64_t(block) * geo_.blk_size; }
  bool ReadBlock(uint32_t block, uint64_t offset, void* dst, size_t count);

  PartIo* io_;
  BlockGeometry geo_;
  int64_t loaded_block_ = -1;
  BlockHead head_{};
  // The loaded block's counts (grown by a rebuild's scan).
  BlockIndex index_{};
  // Entries as stored (or scanned); the counts above tell how many are valid. The vectors
  // keep their memory from block to block.
  std::vector<IFrameEntry> iframes_[kChannelCount];
  std::vector<RecSegEntry> segs_[kChannelCount];
  std::vector<EventEntry> events_;
  std::vector<uint8_t> raw_;
};

}  // namespace trevask
