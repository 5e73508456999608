// The ring is searched under the assumption that RecSeq rises along it with one wrap.
// A damaged disk can break that assumption anywhere, so every bisection here narrows its
// range on each step or gives up with its fallback: none of them can loop.
#include "disk_reader/search/SearchPart.h"

#include <cstring>
#include <new>
#include <unordered_set>

#include "common/le_bytes.h"

namespace trevask {
namespace {

constexpr uint32_t kSecondsPerDay = 86400;
// The unit search's window: every stored time, from the epoch to the top of the unsigned
// 32-bit seconds (2106).
constexpr int64_t kUnitSearchEnd = 0xFFFFFFFF;
// Day recursion halves the ring distance on each level; this is far beyond any real depth.
constexpr int kMaxDayDepth = 64;
// Five little-endian 32-bit words: the part of a block head that ReadHead decodes.
constexpr size_t kRingHeadBytes = 20;

// Whole days since the epoch, in UTC: 90000 seconds gives day 1.
uint32_t DayOf(uint32_t seconds) { return seconds / kSecondsPerDay; }

}  // namespace

// The days found so far: the caller's list, and the keys it holds in a set, so a damaged
// ring with another day in nearly every block is not searched list-long for each day.
class DayCollector {
 public:
  // Seeds the key set from the items already in the list, so a search appended to an earlier
  // result does not list their days again.
  explicit DayCollector(CCommList<DateItem_t>* days);
  CCommList<DateItem_t>* list() const { return days_; }
  // True when the key was new. Out of memory, a day is left out rather than listed twice.
  bool Remember(uint32_t key);
  void Forget(uint32_t key) { keys_.erase(key); }

 private:
  CCommList<DateItem_t>* days_;
  std::unordered_set<uint32_t> keys_;
};

DayCollector::DayCollector(CCommList<DateItem_t>* days) : days_(days) {
  // Duplicate keys already in the list are simply kept once in the set.
  for (auto* node = days->head; node; node = node->next) Remember(node->item.DayKey);
}

bool DayCollector::Remember(uint32_t key) {
  try {
    // insert reports second == true only when the key was absent, which makes Remember the
    // duplicate test.
    return keys_.insert(key).second;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

// Appends the day key of a time (UTC midnight plus one second) unless the time is 0 or the
// list holds that day already.
void AddDay(DayCollector* days, uint32_t seconds) {
  // A time of 0 is treated as no time at all and adds no day.
  if (seconds == 0) return;
  // For example, 90000 seconds gives day 1 and key 86401.
  const uint32_t key = DayOf(seconds) * kSecondsPerDay + 1;
  if (!days->Remember(key)) return;
  DateItem_t item{key};
  // A day the list could not take is forgotten again, so a later time may add it still.
  if (!days->list()->AddTail(item)) days->Forget(key);
}

}  // namespace

bool CSearchPart::Init(const char* path, uint64_t offset, uint64_t length) {
  // Closing first means a second Init starts from no state, and each early return below leaves
  // state_ok_ false.
  Close();
  if (!io_.Open(path, offset, length)) return false;
  uint8_t raw[kPartHeadSize];
  if (!io_.Read(0, raw, sizeof(raw))) return false;
  DecodePartHead(raw, &head_);
  if (head_.FormatFlag != ExpectedFormatFlag(kPartKindMedia) || !IsPartHeadUsable(head_, length) ||
      !MakeBlockGeometry(head_.BlkSize, head_.FmtVersion, &geo_)) {
    // A rejected head is cleared, so accessors such as Encrypt() show nothing from it.
    head_ = PartHead{};
    return false;
  }
  // With nothrow, a failed allocation yields nullptr and Init reports false instead of throwing.
  block_.reset(new (std::nothrow) CSearchBlock(&io_, geo_));
  state_ok_ = block_ != nullptr;
  return state_ok_;
}

int32_t CSearchPart::Close() {
  // The block searcher reads through the part's device: it goes first.
  block_.reset();
  // Swapping with an empty vector releases the memory, which clear() would keep.
  std::vector<uint8_t>().swap(bad_bitmap_);
  std::vector<uint8_t>().swap(bad_counters_);
  tables_loaded_ = false;
  io_.Close();
  state_ok_ = false;
  head_ = PartHead{};
  geo_ = BlockGeometry{};
  // Both stay -1 until a LocateRing call finds the ring again.
  newest_ = -1;
  oldest_ = -1;
  return 0;
}

int32_t CSearchPart::CheckPassword(const char* text, uint32_t* locked) const {
  // An unopened part locks nothing but still refuses the password.
  if (!state_ok_) {
    *locked = 0;
    return -1;
  }
  if (head_.Encrypt == kEncryptNone || head_.Encrypt == kEncryptAes) {
    *locked = 0;
    return 0;
  }
  // The stored code is compared as a text of at most 127 characters.
  char code[kCipherCodeSize];
  std::memcpy(code, head_.CipherCode, kCipherCodeSize - 1);
  code[kCipherCodeSize - 1] = '\0';
  // A null text never matches; the lock map then comes from the head's EncryptMap.
  if (text && std::strcmp(text, code) == 0) {
    *locked = 0;
    return 0;
  }
  *locked = head_.EncryptMap;
  return -1;
}

bool CSearchPart::LoadBadBlockTables() {
  if (tables_loaded_) return true;
  // The flag is set before anything is read, so a failed load is not retried on later calls until
  // Close resets it.
  tables_loaded_ = true;
  const uint32_t n = head_.BlkCount;
  try {
    // One bit per block, rounded up: 10 blocks take 2 bytes. One counter byte per block follows.
    bad_bitmap_.assign((uint64_t(n) + 7) / 8, 0);
    bad_counters_.assign(n, 0);
  } catch (const std::bad_alloc&) {
    bad_bitmap_.clear();
    bad_counters_.clear();
    return false;
  }
  // Tables that cannot be read flag nothing: the blocks' own heads still decide.
  if (!io_.Read(head_.BBTabOffs, bad_bitmap_.data(), bad_bitmap_.size()) ||
      !io_.Read(head_.BBCounterOffs, bad_counters_.data(), bad_counters_.size())) {
    bad_bitmap_.clear();
    bad_counters_.clear();
    return false;
  }
  return true;
}

bool CSearchPart::IsFlagged(uint32_t block) const {
  // Block 11 is bit 3 of byte 1. The size checks make empty tables flag no block.
  if (block / 8 < bad_bitmap_.size() && ((bad_bitmap_[block / 8] >> (block % 8)) & 1u)) return true;
  return block < bad_counters_.size() && bad_counters_[block] != 0;
}

bool CSearchPart::ReadHead(uint32_t block, BlockHead* head) {
  if (block >= head_.BlkCount) return false;
  // The ring walks look only at the head's first five words (flag, time, sequence, pre-
  // and post-event times); the rest of the 840 bytes is read by the block search.
  uint8_t raw[kRingHeadBytes];
  if (!io_.Read(kFirstBlockOffset + uint64_t(block) * geo_.blk_size, raw, sizeof(raw))) return false;
  *head = BlockHead{};
  head->ValidFlag = le::U32(raw + 0);
  head->RecTime = le::U32(raw + 4);
  head->RecSeq = le::U32(raw + 8);
  head->pre_RecTime = le::U32(raw + 12);
  head->AlmDelayTime = le::U32(raw + 16);
  return true;
}

bool CSearchPart::ReadTail(uint32_t block, BlockTail* tail) {
  if (block >= head_.BlkCount) return false;
  uint8_t raw[kBlockTailSize];
  // The tail sits at the start of the tail area, at the end of the block.
  const uint64_t at = kFirstBlockOffset + uint64_t(block) * geo_.blk_size + geo_.blk_size - geo_.tail_area;
  if (!io_.Read(at, raw, sizeof(raw))) return false;
  DecodeBlockTail(raw, tail);
  return true;
}

bool CSearchPart::IsBlockValid(uint32_t block, BlockHead* head) {
  // Loads the tables on first use. A flagged block counts as invalid without its head being read.
  LoadBadBlockTables();
  if (IsFlagged(block)) return false;
  return ReadHead(block, head) && head->ValidFlag == kValidFlag;
}

int64_t CSearchPart::FindValidBackward(uint32_t from, uint32_t down_to, BlockHead* head) {
  const uint32_t n = head_.BlkCount;
  uint32_t b = from % n;
  // At most n steps, so the walk ends even when down_to is never reached; it stops after testing
  // down_to itself.
  for (uint32_t step = 0; step < n; ++step) {
    if (IsBlockValid(b, head)) return b;
    if (b == down_to) break;
    // Steps down by one and wraps 0 to n-1.
    b = (b + n - 1) % n;
  }
  return -1;
}

int64_t CSearchPart::FindValidForward(uint32_t from, uint32_t up_to, BlockHead* head) {
  const uint32_t n = head_.BlkCount;
  uint32_t b = from % n;
  for (uint32_t step = 0; step < n; ++step) {
    if (IsBlockValid(b, head)) return b;
    if (b == up_to) break;
    b = (b + 1) % n;
  }
  return -1;
}

uint32_t CSearchPart::RecTimeOf(uint32_t block) {
  BlockHead h;
  // An unreadable head gives 0. The valid flag is not checked.
  return ReadHead(block, &h) ? h.RecTime : 0;
}

int64_t CSearchPart::FindNewest() {
  const uint32_t n = head_.BlkCount;
  BlockHead hlo, hhi, hm;
  int64_t lo = FindValidForward(0, n - 1, &hlo);
  int64_t hi = FindValidBackward(n - 1, 0, &hhi);
  if (lo < 0 || hi < 0) return -1;
  // Every head read along the way goes through take, so when the bisection gives up, the block
  // with the highest RecSeq seen so far is returned. If no head has a RecSeq above 0, the result
  // is block 0.
  int64_t newest = 0;
  uint32_t best = 0;
  auto take = [&](int64_t b, const BlockHead& h) {
    if (h.RecSeq > best) {
      best = h.RecSeq;
      newest = b;
    }
  };
  // Example with n=8 and RecSeq 9,10,3,4,5,6,7,8: mid 3 has RecSeq 4, which is below lo's 9, so hi
  // becomes 2. Mid 1 has 10, above 9, so lo becomes 2. Then m==lo==hi ends the loop with block 1
  // (RecSeq 10).
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    // m is the last valid block at or below mid but not below lo; hm receives its head.
    const int64_t m = FindValidBackward(uint32_t(mid), uint32_t(lo), &hm);
    if (m < 0) break;
    // No valid block lies between lo and mid, so lo itself is taken and lo advances to the next
    // valid block.
    if (m == lo) {
      take(m, hm);
      if (m == hi) break;
      const int64_t next = FindValidForward(uint32_t(m + 1), uint32_t(hi), &hlo);
      if (next < 0 || next <= lo) break;
      lo = next;
      continue;
    }
    take(m, hm);
    take(lo, hlo);
    take(hi, hhi);
    // A rise from lo to m puts the wrap after m. A fall puts it between lo and m. Equal sequences
    // cannot decide the side, so the search stops.
    if (hlo.RecSeq < hm.RecSeq) {
      const int64_t next = FindValidForward(uint32_t(m + 1), uint32_t(hi), &hlo);
      if (next < 0 || next <= lo) break;
      lo = next;
    } else if (hlo.RecSeq == hm.RecSeq) {
      break;
    } else {
      const int64_t next = FindValidBackward(uint32_t(m - 1), uint32_t(lo), &hhi);
      if (next < 0 || next >= hi) break;
      hi = next;
    }
  }
  return newest;
}

int ClipWindow(uint32_t a, uint32_t z, uint32_t t0, uint32_t t1, uint32_t* ws, uint32_t* we) {
  // A window ending exactly at T0 also gives -1. Example with a ring of 100..500: window 50..300
  // gives code 1 and [100,300], window 50..900 gives code 3 and [100,500], window 200..300 gives
  // code 2, window 200..900 gives code 4 and [200,500].
  if (z <= t0) return -1;
  if (a <= t0) {
    *ws = t0;
    if (z <= t1) {
      *we = z;
      return 1;
    }
    *we = t1;
    return 3;
  }
  if (z <= t1) {
    *ws = a;
    *we = z;
    return 2;
  }
  if (a <= t1) {
    *ws = a;
    *we = t1;
    return 4;
  }
  *ws = a;
  *we = z;
  return 0;
}

int CSearchPart::LocateRing(uint32_t start, uint32_t end, uint32_t* ws, uint32_t* we) {
  if (!state_ok_) return -1;
  LoadBadBlockTables();
  const uint32_t n = head_.BlkCount;
  const int64_t newest = FindNewest();
  if (newest < 0) return -1;
  BlockHead h;
  // The oldest block is the first valid one after the newest, walking once around the ring.
  int64_t oldest = FindValidForward(uint32_t((newest + 1) % n), uint32_t(newest), &h);
  if (oldest < 0) return -1;
  // A ring that has not wrapped yet starts at its first valid block.
  if (h.RecSeq == 0) oldest = FindValidForward(0, n - 1, &h);
  if (oldest < 0) return -1;
  // FindStartBlock, WalkLength and GetDateInfo read these positions, so every walk must follow a
  // successful LocateRing.
  newest_ = newest;
  oldest_ = oldest;
  // T0 is the oldest head's RecTime. T1 is the newest block's head RecTime, not the end of its
  // recording.
  return ClipWindow(start, end, h.RecTime, RecTimeOf(uint32_t(newest)), ws, we);
}

// Looks for the last block in [lo_in, hi_in] whose RecTime is at or before t. Example with times
// 10,20,30,40,50 and t=35: mid 2 (30) is not after t, lo moves to 3 (40), which is after t, so
// block 2 is returned.
uint32_t CSearchPart::TimeBisect(uint32_t lo_in, uint32_t hi_in, uint32_t t) {
  const int64_t first = lo_in;
  int64_t lo = lo_in;
  int64_t hi = hi_in;
  BlockHead h;
  while (lo <= hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    int64_t m = FindValidBackward(uint32_t(mid), uint32_t(lo), &h);
    // With no valid block between lo and mid, mid itself is used.
    if (m < 0) m = mid;
    // A range narrowed to one block yields the range's start rather than that block.
    if (lo == hi) return uint32_t(first);
    const int64_t was_lo = lo;
    const int64_t was_hi = hi;
    if (RecTimeOf(uint32_t(m)) > t) {
      if (m == lo) return uint32_t(first);
      const int64_t next = FindValidBackward(uint32_t(m - 1), uint32_t(lo), &h);
      if (next >= 0) hi = next;
      // hi is now the valid block just below m. If it is at or before t, it is the answer.
      if (RecTimeOf(uint32_t(hi)) <= t) return uint32_t(hi);
    } else {
      if (m == hi) return uint32_t(first);
      const int64_t next = FindValidForward(uint32_t(m + 1), uint32_t(hi), &h);
      if (next >= 0) lo = next;
      // lo is now the valid block just past m. If it is already after t, m is the last block at or
      // before t.
      if (RecTimeOf(uint32_t(lo)) > t) return uint32_t(m);
    }
    // No valid block narrowed the range: undecided, so fall back to its start.
    if (lo == was_lo && hi == was_hi) return uint32_t(first);
  }
  return uint32_t(first);
}

uint32_t CSearchPart::FindStartBlock(uint32_t t, int code) {
  // Code 0 starts at the newest block, and codes 1 and 3 at the oldest; only codes 2 and 4 search
  // by time.
  if (code == 0) return uint32_t(newest_);
  if (code != 2 && code != 4) return uint32_t(oldest_);
  const uint32_t n = head_.BlkCount;
  int64_t lo = oldest_;
  int64_t hi = newest_;
  // The ring wraps past index 0. A time before the first valid block at or after 0 lies in the
  // upper part, from oldest_ to the last valid block of the array; otherwise it lies in the lower
  // part, from there up to newest_.
  if (newest_ < oldest_) {
    BlockHead h;
    const int64_t f0 = FindValidForward(0, uint32_t(newest_), &h);
    if (f0 < 0 || t < h.RecTime) {
      lo = oldest_;
      const int64_t top = FindValidBackward(n - 1, uint32_t(oldest_), &h);
      hi = top >= 0 ? top : oldest_;
    } else {
      lo = f0;
    }
  }
  return TimeBisect(uint32_t(lo), uint32_t(hi), t);
}

uint32_t CSearchPart::WalkLength(uint32_t from) const {
  const int64_t n = head_.BlkCount;
  // The blocks from `from` through newest_, wrapping: with n=10, newest 2 and from 8, this gives 5
  // blocks (8, 9, 0, 1, 2). A result of 0 means `from` follows newest directly, so the whole ring
  // is walked.
  const int64_t k = ((n + 1 + newest_ - int64_t(from)) % n + n) % n;
  return k == 0 ? uint32_t(n) : uint32_t(k);
}

int32_t CSearchPart::ListUnits(int code, CCommList<UnitItem_t>* units) {
  const uint32_t n = head_.BlkCount;
  // With the whole-time window that GetUnitList passes, the code is only 1 or 3, so the walk
  // starts at the oldest block and the time 0 is never used.
  const uint32_t s0 = FindStartBlock(0, code);
  const uint32_t k = WalkLength(s0);
  int32_t appended = 0;
  BlockHead h;
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t b = (s0 + i) % n;
    if (IsFlagged(b) || !ReadHead(b, &h) || h.ValidFlag != kValidFlag || h.RecTime == 0) continue;
    UnitItem_t item{b, h.RecTime};
    // Only the items the list accepted are counted.
    appended += units->AddTail(item);
  }
  return appended;
}

int32_t CSearchPart::GetUnitList(CCommList<UnitItem_t>* units) {
  uint32_t ws = 0, we = 0;
  if (!state_ok_ || !units) return 0;
  // The whole ring: from the oldest block to the newest.
  const int code = LocateRing(0, 0xFFFFFFFFu, &ws, &we);
  if (code <= 0) return 0;
  return ListUnits(code, units);
}

int32_t CSearchPart::GetBadUnitList(CCommList<UnitItem_t>* units) {
  if (!state_ok_ || !units) return 0;
  LoadBadBlockTables();
  int32_t appended = 0;
  // Blocks are listed in index order, not ring order. Flagged blocks get time 0. Unflagged blocks
  // are listed when their head is unreadable or not marked valid.
  for (uint32_t b = 0; b < head_.BlkCount; ++b) {
    UnitItem_t item{b, 0};
    if (!IsFlagged(b)) {
      // A zeroed head gives time 0 when the read fails.
      BlockHead h{};
      if (ReadHead(b, &h) && h.ValidFlag == kValidFlag) continue;
      item.RecTime = h.RecTime;
    }
    appended += units->AddTail(item);
  }
  return appended;
}

int32_t CSearchPart::SearchUnit(uint32_t block, uint32_t locked, CCommList<RecordItem_t>* records,
                                CCommList<EventItem_t>* events) {
  if (!state_ok_ || !records || block >= head_.BlkCount) return 0;
  // Searches every stored time, every channel and no event filter. The block searcher's -1 is
  // reported as 0 items.
  const int32_t n = block_->Search(block, 0, kUnitSearchEnd, -1, locked, 0, records, events);
  return n < 0 ? 0 : n;
}

CSearchPart::Span CSearchPart::SpanOf(uint32_t block, bool from_tail) {
  BlockHead h{};
  BlockTail t{};
  const bool have_head = ReadHead(block, &h);
  // A block counts as complete when its head and tail carry the same RecSeq.
  const bool complete = have_head && ReadTail(block, &t) && h.RecSeq == t.RecSeq;
  // A complete block spans its tail's start to end times. Otherwise only the head's RecTime is
  // known, as a single point.
  if (from_tail) return complete ? Span{block, t.StartTime, t.EndTime} : Span{block, h.RecTime, h.RecTime};
  return Span{block, h.RecTime, complete ? t.EndTime : h.RecTime};
}

void CSearchPart::CollectDays(const Span& a, const Span& b, DayCollector* days, int depth) {
  const uint32_t n = head_.BlkCount;
  if (a.block == b.block) {
    AddDay(days, a.start);
    if (DayOf(a.end) != DayOf(a.start)) AddDay(days, a.end);
    return;
  }
  // Recursion stops at neighbouring blocks, when the gap starts and ends on the same day (days
  // inside such a gap are not sought), or at the depth cap.
  if ((a.block + 1) % n == b.block || DayOf(a.end) == DayOf(b.start) || depth >= kMaxDayDepth) {
    AddDay(days, a.start);
    if (DayOf(a.end) != DayOf(a.start)) AddDay(days, a.end);
    AddDay(days, b.start);
    if (DayOf(b.end) != DayOf(b.start)) AddDay(days, b.end);
    return;
  }
  // The midpoint follows the ring: with n=10, a=8 and b=2, (8+2+10)/2%10 gives block 0.
  const uint32_t mid = a.block < b.block ? uint32_t((uint64_t(a.block) + b.block) / 2)
                                         : uint32_t(((uint64_t(a.block) + b.block + n) / 2) % n);
  BlockHead h;
  int64_t m1 = FindValidBackward(mid, a.block, &h);
  int64_t m2 = FindValidForward(mid, b.block, &h);
  if (m1 < 0) m1 = a.block;
  if (m2 < 0) m2 = b.block;
  // The invalid blocks between m1 and m2 are skipped. If no valid block exists, each half
  // collapses onto its own endpoint.
  CollectDays(a, SpanOf(uint32_t(m1), true), days, depth + 1);
  CollectDays(SpanOf(uint32_t(m2), true), b, days, depth + 1);
}

int32_t CSearchPart::GetDateInfo(CCommList<DateItem_t>* days) {
  uint32_t ws = 0, we = 0;
  if (!state_ok_ || !days) return 0;
  // LocateRing sets oldest_ and newest_, which the collection reads.
  if (LocateRing(0, 0xFFFFFFFFu, &ws, &we) <= 0) return 0;
  DayCollector collector(days);
  CollectDays(SpanOf(uint32_t(oldest_), false), SpanOf(uint32_t(newest_), false), &collector, 0);
  // The count includes days that were already in the list.
  return days->count;
}

int32_t CSearchPart::SearchRecords(const SearchCond& cond, uint32_t locked, CCommList<RecordItem_t>* records) {
  uint32_t ws = 0, we = 0;
  if (!state_ok_) return 0;
  const int code = LocateRing(cond.StartTime, cond.EndTime, &ws, &we);
  // Unlike the event walk, code 0 is searched: the walk then starts at the newest block, whose
  // records may run past T1.
  if (code < 0) return 0;
  const uint32_t n = head_.BlkCount;
  const uint32_t s0 = FindStartBlock(ws, code);
  const uint32_t k = WalkLength(s0);
  int32_t total = 0;
  BlockHead h;
  BlockTail t;
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t b = (s0 + i) % n;
    if (IsFlagged(b) || !ReadHead(b, &h) || h.ValidFlag != kValidFlag || h.RecTime == 0) continue;
    // The block is searched from the clipped start to the caller's end, and no events are
    // collected in this walk.
    const int32_t got = block_->Search(b, ws, cond.EndTime, cond.Channel, locked, cond.EventType, records, nullptr);
    if (got > 0) {
      total += got;
      continue;
    }
    // Nothing here: past the window's end, or at the block still being written.
    if (ReadTail(b, &t) && (t.StartTime > cond.EndTime || h.RecSeq != t.RecSeq)) break;
  }
  return total;
}

// Validity is left to ListEvents, which lists only blocks with a complete index. A window starting
// after T1 (code 0) gives nothing.
int32_t CSearchPart::SearchEvents(const SearchCond& cond, CCommList<EventItem_t>* events) {
  uint32_t ws = 0, we = 0;
  if (!state_ok_) return 0;
  const int code = LocateRing(cond.StartTime, cond.EndTime, &ws, &we);
  if (code <= 0) return 0;
  const uint32_t n = head_.BlkCount;
  const uint32_t s0 = FindStartBlock(ws, code);
  const uint32_t k = WalkLength(s0);
  int32_t total = 0;
  BlockTail t;
  for (uint32_t i = 0; i < k; ++i) {
    const uint32_t b = (s0 + i) % n;
    if (IsFlagged(b)) continue;
    const int32_t got = block_->ListEvents(b, ws, cond.EndTime, cond.EventType, events);
    if (got > 0) {
      total += got;
      continue;
    }
    // The walk stops once a block starts after the window.
    if (ReadTail(b, &t) && t.StartTime > cond.EndTime) break;
  }
  return total;
}

bool CSearchPart::GetBlockTimes(uint32_t event_ref, uint32_t* pre, uint32_t* post) {
  BlockHead h;
  // The high 16 bits of the reference name the block. The pre- and post-event times come from its
  // head.
  if (!state_ok_ || !ReadHead(event_ref / 65536, &h)) return false;
  *pre = h.pre_RecTime;
  *post = h.AlmDelayTime;
  return true;
}

uint32_t CSearchPart::GetChnStoreFilter(uint32_t unit_id) {
  const uint32_t block = UnitBlock(unit_id);
  // An unopened part, the small layout or an out-of-range block means every channel (all bits
  // set).
  if (!state_ok_ || !geo_.large || block >= head_.BlkCount) return 0xFFFFFFFFu;
  uint8_t raw[kHeadExtUsedSize];
  // The head extension follows the block head directly.
  if (!io_.Read(kFirstBlockOffset + uint64_t(block) * geo_.blk_size + kBlockHeadSize, raw, sizeof(raw))) {
    return 0xFFFFFFFFu;
  }
  BlockHeadExt ext;
  DecodeBlockHeadExt(raw, &ext);
  // A ChnStoreMode of 0 stores every channel.
  return ext.ChnStoreMode != 0 ? ext.ChnStoreMap : 0xFFFFFFFFu;
}

}  // namespace trevask
