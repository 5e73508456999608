// The ring of a recorder partition as the searches see it: its head and bad-block
// tables, its newest and oldest blocks found by bisection, and the walks over the ring
// that list units, damaged blocks, days and (for the merged search) records and events.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "common/CommList.h"
#include "disk_reader/api/Trevask.h"
#include "disk_reader/format/MediaPart.h"
#include "disk_reader/search/MergeSearch.h"
#include "disk_reader/search/PartIo.h"
#include "disk_reader/search/SearchBlock.h"

namespace trevask {

class DayCollector;

// Clips a window [start, end] against the ring's first and last recording times T0 and
// T1. Codes: -1 the window ends before T0; 0 it starts after T1; 1 to 4 see the walk.
int ClipWindow(uint32_t start, uint32_t end, uint32_t t0, uint32_t t1, uint32_t* out_start, uint32_t* out_end);

class CSearchPart : public MergeSource {
 public:
  // Opens the partition read-only and reads its head. False when the device cannot be
  // read or the head is foreign or unusable; the object then answers every call with
  // nothing.
  bool Init(const char* path, uint64_t offset, uint64_t length);
  // Releases the tables, the block searcher and the device; the object then has no state.
  // 0.
  int32_t Close();
  bool HasState() const { return state_ok_; }

  uint32_t Encrypt() const { return head_.Encrypt; }
  // 0 and an empty lock map for an accepted password (or an unprotected partition),
  // -1 with the channels of EncryptMap in *locked otherwise.
  int32_t CheckPassword(const char* text, uint32_t* locked) const;

  int32_t SearchUnit(uint32_t block, uint32_t locked, CCommList<RecordItem_t>* records,
                     CCommList<EventItem_t>* events);
  int32_t GetUnitList(CCommList<UnitItem_t>* units);
  int32_t GetBadUnitList(CCommList<UnitItem_t>* units);
  int32_t GetDateInfo(CCommList<DateItem_t>* days);

  // The merged search's two walks over the ring.
  int32_t SearchRecords(const SearchCond& cond, uint32_t locked, CCommList<RecordItem_t>* records);
  int32_t SearchEvents(const SearchCond& cond, CCommList<EventItem_t>* events);

  // MergeSource: the head of the event's block, and the head extension of the UnitId's
  // block (every channel for the small layout or when the extension cannot be read).
  bool GetBlockTimes(uint32_t event_ref, uint32_t* pre, uint32_t* post) override;
  uint32_t GetChnStoreFilter(uint32_t unit_id) override;

  const PartIo& io() const { return io_; }

  // Ring positions found by the last LocateRing (for tests and the bench).
  int64_t newest() const { return newest_; }
  int64_t oldest() const { return oldest_; }

 private:
  struct Span {
    uint32_t block;
    uint32_t start;
    uint32_t end;
  };

  bool LoadBadBlockTables();
  bool IsFlagged(uint32_t block) const;
  bool ReadHead(uint32_t block, BlockHead* head);
  bool ReadTail(uint32_t block, BlockTail* tail);
  bool IsBlockValid(uint32_t block, BlockHead* head);
  int64_t FindValidBackward(uint32_t from, uint32_t down_to, BlockHead* head);
  int64_t FindValidForward(uint32_t from, uint32_t up_to, BlockHead* head);
  uint32_t RecTimeOf(uint32_t block);
  int64_t FindNewest();
  int LocateRing(uint32_t start, uint32_t end, uint32_t* win_start, uint32_t* win_end);
  uint32_t FindStartBlock(uint32_t t, int code);
  uint32_t TimeBisect(uint32_t lo, uint32_t hi, uint32_t t);
  uint32_t WalkLength(uint32_t from) const;
  // Appends the units (blocks holding recordings) on the walk from the start block of a
  // LocateRing code to the newest block.
  int32_t ListUnits(int code, CCommList<UnitItem_t>* units);
  Span SpanOf(uint32_t block, bool from_tail);
  void CollectDays(const Span& a, const Span& b, DayCollector* days, int depth);

  PartIo io_;
  bool state_ok_ = false;
  PartHead head_{};
  BlockGeometry geo_{};
  std::unique_ptr<CSearchBlock> block_;
  bool tables_loaded_ = false;
  std::vector<uint8_t> bad_bitmap_;
  std::vector<uint8_t> bad_counters_;
  int64_t newest_ = -1;
  int64_t oldest_ = -1;
};

}  // namespace trevask
