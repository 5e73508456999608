// Records and events arrive in ring order, so periods and record groups both advance in
// time; the merge walks them side by side like the two inputs of a merge sort.
#include "disk_reader/search/SearchDisk.h"

#include <algorithm>

#include "disk_reader/format/MediaPart.h"

namespace trevask {
namespace {

constexpr int kMaxGroup = 32;
// Recorder defaults when the head of an event's block cannot be read.
constexpr uint32_t kDefaultPre = 10;
constexpr uint32_t kDefaultPost = 30;
// Past every 32-bit time: once the periods are used up, every record lies before this.
constexpr int64_t kNoPeriodStart = int64_t{1} << 32;

// An event period: the OR of its events' type masks and its borders in UNIX seconds, kept
// in 64 bits since widening an event by its block's pre- and post-event times may leave
// the 32-bit range.
struct EventPeriodItem_t {
  uint64_t EventType;
  int64_t StartTime;
  int64_t EndTime;
};

template <typename T>
bool PopHead(CCommList<T>* list, T* out) {
  auto* node = list->head;
  if (!node) return false;
  *out = node->item;
  list->head = node->next;
  if (list->head) {
    list->head->prev = nullptr;
  } else {
    list->tail = nullptr;
  }
  --list->count;
  delete node;
  return true;
}

// A working copy of one record whose start moves on as pieces are cut off.
struct Piece {
  RecordItem_t rec;
  int64_t start;
  int64_t end;
};

int TakeGroup(CCommList<RecordItem_t>* records, Piece* group) {
  int n = 0;
  RecordItem_t first;
  if (!PopHead(records, &first)) return 0;
  group[n++] = {first, first.StartTime, first.EndTime};
  while (n < kMaxGroup && records->head) {
    const RecordItem_t& next = records->head->item;
    if (UnitBlock(next.UnitId) != UnitBlock(first.UnitId) || UnitSegment(next.UnitId) != UnitSegment(first.UnitId))
      break;
    RecordItem_t r;
    PopHead(records, &r);
    group[n++] = {r, r.StartTime, r.EndTime};
  }
  return n;
}

bool Emit(CCommList<RecordItem_t>* out, const RecordItem_t& base, uint64_t type, int64_t start, int64_t end) {
  RecordItem_t r = base;
  r.EventType = type;
  r.StartTime = static_cast<uint32_t>(start);
  r.EndTime = static_cast<uint32_t>(end);
  return out->AddTail(r);
}

void BuildPeriods(MergeSource* part, CCommList<EventItem_t>* events, CCommList<EventPeriodItem_t>* periods) {
  EventItem_t ev;
  EventPeriodItem_t open{};
  bool is_open = false;
  while (PopHead(events, &ev)) {
    uint32_t pre = kDefaultPre;
    uint32_t post = kDefaultPost;
    if (!part->GetBlockTimes(ev.EventRef, &pre, &post)) {
      pre = kDefaultPre;
      post = kDefaultPost;
    }
    const int64_t t = ev.EventTime;
    const int64_t widened = t - pre;
    if (!is_open) {
      open = {ev.EventType, widened, 0};
      is_open = true;
    } else if (widened < open.StartTime || widened > open.EndTime) {
      periods->AddTail(open);
      open = {ev.EventType, widened, 0};
    } else {
      open.EventType |= ev.EventType;
    }
    open.EndTime = t + post;
  }
  if (is_open) periods->AddTail(open);
}

}  // namespace

int32_t CSearchDisk::MergeEvents(MergeSource* part, CCommList<RecordItem_t>* records, CCommList<EventItem_t>* events,
                                 const SearchCond& cond, CCommList<RecordItem_t>* out) {
  const uint64_t cond_type = cond.EventType;
  CCommList<EventPeriodItem_t> periods;
  BuildPeriods(part, events, &periods);

  Piece group[kMaxGroup];
  int group_size = 0;
  uint32_t filter = 0xFFFFFFFFu;
  EventPeriodItem_t p{0, kNoPeriodStart, kNoPeriodStart + 1};
  int32_t appended = 0;
  // 0: take a group and a period, 1: take a group, 2: take a period.
  int state = 0;
  while (records->count > 0 || state == 2) {
    if (state == 0 || state == 1) {
      group_size = TakeGroup(records, group);
      if (group_size == 0) break;
      filter = part->GetChnStoreFilter(group[0].rec.UnitId);
    }
    if (state == 0 || state == 2) {
      if (!PopHead(&periods, &p)) p = {0, kNoPeriodStart, kNoPeriodStart + 1};
    }
    if (group_size == 0) break;
    const Piece& lead = group[0];
    if (lead.end < p.StartTime) {
      for (int i = 0; i < group_size; ++i) {
        const Piece& r = group[i];
        if (ChannelBit(filter, r.rec.Channel) && r.start + 1 < r.end && cond_type == 0) {
          appended += Emit(out, r.rec, 0, r.start, r.end);
        }
      }
      state = 1;
    } else if (p.EndTime < lead.start) {
      state = 2;
    } else {
      state = 1;
      // The plain recording before the period; a record that ended earlier yields only
      // what it holds. The length rule is the record's (its remaining part must span more
      // than a second), not the piece's: a record starting a second before the period
      // keeps that second.
      for (int i = 0; i < group_size; ++i) {
        Piece& r = group[i];
        if (r.start >= p.StartTime) continue;
        const int64_t piece_end = std::min(p.StartTime, r.end);
        if (ChannelBit(filter, r.rec.Channel) && r.start + 1 < r.end && r.start < piece_end && cond_type == 0) {
          appended += Emit(out, r.rec, 0, r.start, piece_end);
        }
        r.start = p.StartTime;
      }
      // The part inside the period, for every channel.
      for (int i = 0; i < group_size; ++i) {
        Piece& r = group[i];
        const int64_t lo = std::max(r.start, p.StartTime);
        const int64_t hi = std::min(r.end, p.EndTime);
        if (r.start + 1 < r.end && lo < hi && (cond_type == 0 || (cond_type & p.EventType) != 0)) {
          appended += Emit(out, r.rec, p.EventType, lo, hi);
        }
        if (r.end < p.EndTime) {
          r.start = std::max(r.start, r.end);
        } else {
          r.start = std::max(r.start, p.EndTime);
          state = 2;
        }
      }
    }
  }
  periods.RemoveAll();
  return appended;
}

}  // namespace trevask
