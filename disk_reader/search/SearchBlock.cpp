/*
 * Searches one block of a partition and lists its recordings and events. LoadIndex reads the
 * block's head and tail through PartIo and sorts the index into complete, extended (the tail's
 * sequence no longer matches the head, but the extended tail's does) or none. It then loads only
 * the arrays the caller wants. The listings clip each segment to a time window. For an extended
 * index, Rebuild scans the frames behind the last indexed key frame and extends the stored
 * segments and events. The loaded arrays and counts stay in the object between calls for the same
 * block and are reset only when a different block is loaded.
 */
#include "disk_reader/search/SearchBlock.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace trevask {
namespace {

// A scanned block cannot hold more segments per channel than a UnitId can name, nor
// more events than an event reference can name; a damaged block that would give more
// stops growing there instead of taking memory without bound.
constexpr uint32_t kMaxScannedSegments = 512;
constexpr uint32_t kMaxEvents = 65536;
// A rebuilt segment absorbs frames less than this many seconds from its end.
constexpr int64_t kSegmentGap = 16;
// Frames older than the block's start by more than this are left from an earlier pass.
constexpr int64_t kStaleFrameSlack = 30;
// Estimates for a block without index: at most half a day, never past midnight.
constexpr uint64_t kEstimateSpan = 43200;
constexpr uint32_t kEstimateSize = 0x3C00000;
constexpr uint32_t kScanChunk = 1 << 20;
constexpr uint32_t kScannedFrameOverhead = 20;

// Saturates to the unsigned 32-bit range, so negative times become 0 and times past the range
// become UINT32_MAX.
uint32_t ClampToU32(int64_t v) {
  if (v < 0) return 0;
  if (v > int64_t(UINT32_MAX)) return UINT32_MAX;
  return uint32_t(v);
}

}  // namespace

CSearchBlock::CSearchBlock(PartIo* io, const BlockGeometry& geometry) : io_(io), geo_(geometry) {}

bool CSearchBlock::ReadBlock(uint32_t block, uint64_t offset, void* dst, size_t count) {
  // Testing the offset first keeps blk_size minus offset from wrapping, so the whole range must
  // lie inside the block.
  if (offset > geo_.blk_size || count > geo_.blk_size - offset) return false;
  return io_->Read(BlockStart(block) + offset, dst, count);
}

int CSearchBlock::LoadIndex(uint32_t block, unsigned wanted) {
  // index_ is reset only on a change of block, so counts of kinds not reloaded survive a second
  // load of the same block.
  if (loaded_block_ != int64_t(block)) {
    loaded_block_ = block;
    index_ = BlockIndex();
  }
  uint8_t raw_head[kBlockHeadSize];
  if (!ReadBlock(block, 0, raw_head, sizeof(raw_head))) return kIndexError;
  DecodeBlockHead(raw_head, &head_);
  // The tail and, in the large layout, the extended tail right behind it.
  uint8_t raw_tail[kBlockTailSize + kExTailSize] = {};
  // Only the large layout reads the extended tail. Otherwise ex stays all zero.
  const size_t tail_bytes = geo_.large ? sizeof(raw_tail) : kBlockTailSize;
  if (!ReadBlock(block, geo_.blk_size - geo_.tail_area, raw_tail, tail_bytes)) return kIndexError;
  BlockTail tail;
  DecodeBlockTail(raw_tail, &tail);
  ExTail ex{};
  if (geo_.large) DecodeExTail(raw_tail + kBlockTailSize, &ex);

  int state;
  if (head_.RecSeq == tail.RecSeq) {
    state = kIndexComplete;
  } else if (ex.ExRecSeq == head_.RecSeq) {
    state = kIndexExtended;
  } else {
    // Without an index no arrays are read, but head_ has been decoded for ListNoIndex.
    return kIndexNone;
  }
  if (!LoadArrays(block, wanted)) return kIndexError;
  return state;
}

bool CSearchBlock::LoadArrays(uint32_t block, unsigned wanted) {
  uint8_t raw_counts[kIndexCountsSize];
  if (!ReadBlock(block, geo_.index_offset, raw_counts, sizeof(raw_counts))) return false;
  BlockIndex stored;
  DecodeBlockIndex(raw_counts, &stored);

  // Only channels named in the bitmap have arrays, whatever their counts say.
  uint64_t iframe_total = 0;
  uint64_t seg_total = 0;
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
    if (!ChannelBit(head_.media_chn_bitmap, ch)) continue;
    iframe_total += stored.iframe_count[ch];
    seg_total += stored.seg_count[ch];
  }
  const uint64_t event_total = stored.event_count;
  const uint64_t arrays_start = geo_.index_offset + kIndexCountsSize;
  // The arrays lie back to back: key frames of the bitmap's channels, then segments, then events.
  // Each start is the previous one plus its entry count times its entry size.
  const uint64_t segs_start = arrays_start + iframe_total * kIFrameEntrySize;
  const uint64_t events_start = segs_start + seg_total * kRecSegEntrySize;
  const uint64_t index_end = events_start + event_total * kEventEntrySize;
  // The arrays live between the counts and the tail; counts that reach further are damage.
  if (index_end > uint64_t(geo_.blk_size) - geo_.tail_area) return false;

  // What is reloaded replaces what an earlier search (or scan) of this block left.
  if (wanted & kWantIFrames) std::memset(index_.iframe_count, 0, sizeof(index_.iframe_count));
  if (wanted & kWantSegments) std::memset(index_.seg_count, 0, sizeof(index_.seg_count));
  if (wanted & kWantEvents) index_.event_count = 0;
  try {
    if (wanted & kWantIFrames) {
      uint64_t pos = arrays_start;
      for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
        const uint32_t count = stored.iframe_count[ch];
        if (!ChannelBit(head_.media_chn_bitmap, ch) || count == 0) continue;
        const uint64_t bytes = uint64_t(count) * kIFrameEntrySize;
        raw_.resize(bytes);
        if (!ReadBlock(block, pos, raw_.data(), bytes)) return false;
        iframes_[ch].resize(count);
        for (uint64_t i = 0; i < count; ++i) DecodeIFrameEntry(&raw_[i * kIFrameEntrySize], &iframes_[ch][i]);
        index_.iframe_count[ch] = count;
        pos += bytes;
      }
    }
    // Segments and events lie back to back: one read serves both.
    const uint64_t want_end = (wanted & kWantEvents) ? index_end : events_start;
    const bool want_segs = (wanted & kWantSegments) != 0;
    const uint64_t read_start = want_segs ? segs_start : events_start;
    if (want_end > read_start) {
      raw_.resize(want_end - read_start);
      if (!ReadBlock(block, read_start, raw_.data(), raw_.size())) return false;
    }
    if (want_segs) {
      uint64_t at = 0;
      for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
        const uint32_t count = stored.seg_count[ch];
        if (!ChannelBit(head_.media_chn_bitmap, ch) || count == 0) continue;
        segs_[ch].resize(count);
        for (uint64_t i = 0; i < count; ++i) {
          DecodeRecSegEntry(&raw_[at], &segs_[ch][i]);
          at += kRecSegEntrySize;
        }
        index_.seg_count[ch] = count;
      }
    }
    if (wanted & kWantEvents) {
      const uint64_t at = events_start - read_start;
      events_.resize(event_total);
      for (uint64_t i = 0; i < event_total; ++i) DecodeEventEntry(&raw_[at + i * kEventEntrySize], &events_[i]);
      index_.event_count = uint32_t(event_total);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CSearchBlock::EventMaskOf(uint32_t s, uint32_t e, uint64_t filter, uint64_t* mask) const {
  // A zero filter matches any type bit in the low 32 bits. An event of type bit 32 alone therefore
  // matches no filter of zero.
  const uint64_t match = filter ? filter : 0x00000000FFFFFFFFull;
  for (uint32_t j = 0; j < index_.event_count; ++j) {
    const int64_t t = PtsSeconds(events_[j].pts);
    if (int64_t(s) <= t && t <= int64_t(e) && (events_[j].type & match) != 0) {
      *mask = events_[j].type;
      return true;
    }
  }
  *mask = 0;
  return false;
}

bool CSearchBlock::ApplyRecordRule(uint32_t block, uint32_t channel, uint32_t segment, const Window& w,
                                   CCommList<RecordItem_t>* records) {
  const RecSegEntry& seg = segs_[channel][segment];
  const int64_t s = seg.s;
  const int64_t e = seg.e;
  uint64_t mask = 0;
  const bool matched = EventMaskOf(seg.s, seg.e, w.filter, &mask);
  // The segment overlaps when it starts inside [start, end) or starts earlier and reaches start.
  // With window 100 to 200, a segment from 90 to 150 overlaps by the second test.
  const bool overlaps = (w.start <= s && s < w.end) || (s < w.start && w.start <= e);
  // Only a filter that no event of the segment matches leaves it out.
  if (!overlaps || (w.filter != 0 && !matched) || ChannelBit(w.locked, channel)) return false;
  const int64_t u = std::max(s, w.start);
  // An end up to one second past the window is kept: with window end 200, a segment ending at 201
  // keeps 201, and one ending at 202 becomes 200.
  const int64_t end = e <= w.end + 1 ? e : w.end;
  // The listed part must span more than one second, which also ensures e > s, so the division
  // below never divides by zero.
  if (!(u + 1 < end)) return false;
  uint32_t size;
  if (w.flag != 0) {
    size = seg.spos;
  } else if ((u == s && end == e) || e == s) {
    size = seg.totalsize;
  } else {
    // Share of the segment's bytes for the clipped part, dividing first as the recorder does.
    size = (seg.totalsize / uint32_t(seg.e - seg.s)) * uint32_t(end - u);
  }
  RecordItem_t item{};
  item.EventType = mask;
  item.UnitId = MakeUnitId(block, channel, segment);
  item.Channel = channel;
  item.StartTime = uint32_t(u);
  item.EndTime = uint32_t(end);
  item.Size = size;
  item.Flag = w.flag;
  return records->AddTail(item);
}

void CSearchBlock::ApplyEventRule(uint32_t block, int64_t start, int64_t end, uint64_t filter,
                                  CCommList<EventItem_t>* events) {
  if (!events) return;
  for (uint32_t j = 0; j < index_.event_count; ++j) {
    const int64_t t = PtsSeconds(events_[j].pts);
    // Event times must lie strictly inside the window, unlike the inclusive test of EventMaskOf.
    if (!(start < t && t < end)) continue;
    if (filter != 0 && (events_[j].type & filter) == 0) continue;
    EventItem_t item{};
    item.EventType = events_[j].type;
    // The block goes in the high part and the event's index in the low 16 bits: block 3, event 5
    // gives 196613. kMaxEvents keeps a scanned index below 65536.
    item.EventRef = block * 65536u + (j % 65536u);
    item.EventTime = uint32_t(t);
    events->AddTail(item);
  }
}

int32_t CSearchBlock::ListChannel(uint32_t block, uint32_t channel, const Window& w,
                                  CCommList<RecordItem_t>* records, CCommList<EventItem_t>* events) {
  // A channel without segments returns -1 and lists no events either.
  if (index_.seg_count[channel] == 0) return -1;
  int32_t n = 0;
  for (uint32_t g = 0; g < index_.seg_count[channel]; ++g) n += ApplyRecordRule(block, channel, g, w, records);
  ApplyEventRule(block, w.start, w.end, w.filter, events);
  return n;
}

int32_t CSearchBlock::ListAllChannels(uint32_t block, const Window& w, CCommList<RecordItem_t>* records,
                                      CCommList<EventItem_t>* events) {
  uint32_t most = 0;
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) most = std::max(most, index_.seg_count[ch]);
  int32_t n = 0;
  // Segment index first, channel second: a merged search groups the same segment of
  // every channel.
  for (uint32_t g = 0; g < most; ++g) {
    for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
      if (index_.seg_count[ch] > g) n += ApplyRecordRule(block, ch, g, w, records);
    }
  }
  ApplyEventRule(block, w.start, w.end, w.filter, events);
  return n;
}

int32_t CSearchBlock::ListNoIndex(uint32_t block, int32_t channel, uint32_t locked,
                                  CCommList<RecordItem_t>* records) {
  const uint64_t rec_time = head_.RecTime;
  // Rounds RecTime up to a multiple of 86400. RecTime 90000 gives 172800 and an end of min(133200,
  // 172800) = 133200. RecTime 160000 ends at 172800. A RecTime exactly on the day boundary gives
  // an end equal to the start.
  const uint64_t midnight = (rec_time + 86399) / 86400 * 86400;
  const uint32_t end = ClampToU32(int64_t(std::min(rec_time + kEstimateSpan, midnight)));
  int32_t n = 0;
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
    if (channel != -1 && ch != uint32_t(channel)) continue;
    if (!ChannelBit(head_.media_chn_bitmap, ch) || ChannelBit(locked, ch)) continue;
    RecordItem_t item{};
    item.UnitId = MakeUnitId(block, ch, 0);
    item.Channel = ch;
    item.StartTime = head_.RecTime;
    item.EndTime = end;
    item.Size = kEstimateSize;
    // Flag 1 marks an estimated item, whose Size is kEstimateSize rather than a measured size.
    item.Flag = 1;
    n += records->AddTail(item);
  }
  return n;
}

int32_t CSearchBlock::Search(uint32_t block, int64_t start, int64_t end, int32_t channel, uint32_t locked,
                             uint64_t event_filter, CCommList<RecordItem_t>* records,
                             CCommList<EventItem_t>* events) {
  if (end < start || channel < -1 || channel >= int32_t(kChannelCount) || !records) return -1;
  const int state = LoadIndex(block, kWantSegments | kWantEvents);
  if (state == kIndexError) return -1;
  if (state == kIndexNone) return ListNoIndex(block, channel, locked, records);
  Window w{start, end, locked, event_filter, 0};
  if (state == kIndexExtended) {
    // Rebuild reloads key frames and events, but keeps the stored segment counts and extends them.
    Rebuild(block);
    // The scanned segments are listed to the top of the stored (unsigned 32-bit) times.
    w.end = 0xFFFFFFFF;
    w.flag = 2;
  }
  if (channel == -1) return ListAllChannels(block, w, records, events);
  return ListChannel(block, uint32_t(channel), w, records, events);
}

int32_t CSearchBlock::ListEvents(uint32_t block, int64_t start, int64_t end, uint64_t event_filter,
                                 CCommList<EventItem_t>* events) {
  if (end <= start || event_filter == 0 || !events) return -1;
  // Only a complete index is listed. An extended index is not rebuilt here.
  if (LoadIndex(block, kWantEvents) != kIndexComplete) return -1;
  if (index_.event_count == 0) return -1;
  const int32_t before = events->count;
  ApplyEventRule(block, start, end, event_filter, events);
  return events->count - before;
}

void CSearchBlock::AddScannedFrame(const FrameHead& head, uint32_t pos, const EventFramePayload* event) {
  // Only indexed event frames are kept, and at most kMaxEvents of them.
  if (head.type == kFrameEvent && event && event->indexed && index_.event_count < kMaxEvents) {
    EventEntry entry{event->type, head.pts, pos};
    if (events_.size() <= index_.event_count) events_.resize(index_.event_count + 1);
    events_[index_.event_count++] = entry;
  }
  if (!IsVideoFrame(head.type)) return;
  // Key frames are only needed to find where the scan starts, which is settled by now.
  const uint32_t t = ClampToU32(PtsSeconds(head.pts));
  const uint32_t ch = head.channel;
  const uint32_t bytes = head.size + kScannedFrameOverhead;
  uint32_t& count = index_.seg_count[ch];
  if (count > 0) {
    RecSegEntry& last = segs_[ch][count - 1];
    const int64_t gap = int64_t(t) - int64_t(last.e);
    // A frame less than 16 seconds before or after the last segment's end joins that segment. With
    // an end of 1000, a frame at 1010 extends it, and one at 1016 starts a new segment.
    if (gap > -kSegmentGap && gap < kSegmentGap) {
      last.e = t;
      last.epos = pos + bytes;
      last.totalsize += bytes;
      return;
    }
  }
  // Past kMaxScannedSegments, frames that extend no segment are dropped.
  if (count >= kMaxScannedSegments) return;
  if (segs_[ch].size() <= count) segs_[ch].resize(count + 1);
  segs_[ch][count++] = RecSegEntry{t, t, pos, pos + bytes, bytes};
}

int CSearchBlock::Rebuild(uint32_t block) {
  try {
    const int state = LoadIndex(block, kWantIFrames | kWantEvents);
    if (state == kIndexError || state == kIndexNone) return -1;
    const uint64_t area = geo_.FrameAreaSize();
    uint64_t m = 0;
    for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
      if (ChannelBit(head_.media_chn_bitmap, ch) && index_.iframe_count[ch] > 0) {
        // m becomes the largest offset of any channel's last indexed key frame, so the scan starts
        // at the latest indexed point.
        m = std::max<uint64_t>(m, iframes_[ch][index_.iframe_count[ch] - 1].pos);
      }
    }
    uint8_t raw[kFrameHeadSize];
    FrameHead fh;
    if (m + kFrameHeadSize <= area && ReadBlock(block, geo_.head_area + m, raw, sizeof(raw))) {
      DecodeFrameHead(raw, &fh);
      // The last indexed key frame is already counted; scanning starts behind it.
      if (fh.magic == kFrameMagic && fh.channel < kChannelCount) m += kFrameHeadSize + uint64_t(fh.size);
    }
    // Frames are read through a window of the frame area, a chunk at a time.
    std::vector<uint8_t> chunk;
    uint64_t chunk_pos = 0;
    size_t chunk_len = 0;
    auto fetch = [&](uint64_t pos, size_t n) -> const uint8_t* {
      // A pointer into the chunk stays valid only until a fetch reloads it, so each head is
      // decoded before the next fetch.
      if (pos >= chunk_pos && pos + n <= chunk_pos + chunk_len) return &chunk[pos - chunk_pos];
      // Reads at least kScanChunk bytes but never past the frame area. Near the area's end a
      // request larger than what is left returns null.
      const size_t len = size_t(std::min<uint64_t>(std::max<uint64_t>(kScanChunk, n), area - pos));
      if (len < n) return nullptr;
      chunk.resize(len);
      if (!ReadBlock(block, geo_.head_area + pos, chunk.data(), len)) return nullptr;
      chunk_pos = pos;
      chunk_len = len;
      return chunk.data();
    };
    while (m < area) {
      // Each stop on a damaged or stale frame returns 0 and keeps everything scanned so far. Only
      // a failed read or allocation returns -1.
      if (area - m < kFrameHeadSize) return 0;
      const uint8_t* p = fetch(m, kFrameHeadSize);
      if (!p) return -1;
      DecodeFrameHead(p, &fh);
      if (fh.magic != kFrameMagic || fh.channel >= kChannelCount) return 0;
      // A video frame more than 30 seconds older than the block's RecTime ends the scan.
      if (IsVideoFrame(fh.type) && PtsSeconds(fh.pts) + kStaleFrameSlack < int64_t(head_.RecTime)) return 0;
      // A frame that runs past the frame area is damage, not data.
      if (fh.size > area - m - kFrameHeadSize) return 0;
      EventFramePayload payload;
      const EventFramePayload* event = nullptr;
      if (fh.type == kFrameEvent && fh.size >= kEventFramePayloadRead) {
        const uint8_t* q = fetch(m + kFrameHeadSize, kEventFramePayloadRead);
        if (!q) return -1;
        DecodeEventFramePayload(q, &payload);
        event = &payload;
      }
      AddScannedFrame(fh, uint32_t(m), event);
      m += kFrameHeadSize + uint64_t(fh.size);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace trevask
