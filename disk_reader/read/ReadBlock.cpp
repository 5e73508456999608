/*
 * Implements CReadBlock on a PartWindow. Open reads the block's head and tail and, with
 * kWithIndex, the I-frame, segment and event arrays. The Seek methods then set the ReadState
 * window (spos, s, e) and position, and the read methods walk frame heads forward from position
 * through ReadHeadAt, CheckFrameHead and ReadPayload. ReadPayload relies on the window cursor that
 * ReadHeadAt leaves behind the head, so a head read must come directly before its payload read.
 * I-frame stepping keeps one cursor per channel, rebuilt after any seek or ReadNext.
 */
#include "disk_reader/read/ReadBlock.h"

#include <cstdlib>
#include <new>


namespace trevask {

bool GrowPayload(uint8_t** payload, size_t size) {
  // A zero size is raised to 1 so realloc is never asked for 0 bytes. On failure realloc leaves
  // the old buffer in place, and *payload is only replaced on success.
  void* grown = std::realloc(*payload, size ? size : 1);
  if (!grown) return false;
  *payload = static_cast<uint8_t*>(grown);
  return true;
}

int32_t CReadBlock::Open(uint32_t block, uint32_t blk_size, const PartOpenParam& param,
                         uint32_t fmt_version, Load load, const std::shared_ptr<KeptDevice>& kept) {
  // A second Open keeps the current block and state and still reports success.
  if (IsOpen()) return 0;
  if (!MakeBlockGeometry(blk_size, fmt_version, &geo_)) return -1;
  // Only head-only opens share the read handle's kept device; every other open gets a window of
  // its own.
  window_ = load == Load::kHeadOnly && kept ? PartWindow::OpenBlockOn(kept, param, block, blk_size)
                                            : PartWindow::OpenBlock(param, block, blk_size);
  if (!window_) return -1;
  uint8_t raw[kBlockHeadSize];
  uint8_t tail_raw[kBlockTailSize + kExTailSize] = {};
  // tail_raw is zeroed, so a block without the extended tail decodes an ExTail of zeros.
  const uint32_t tail_len = kBlockTailSize + (geo_.large ? kExTailSize : 0);
  // A block opened for its head alone (a channel's information, a continuation probe) reads
  // exactly its head and tail: a cache fill would read a megabyte for each of them.
  const auto read_at = [&](uint32_t position, uint8_t* dst, uint32_t len) {
    if (load != Load::kHeadOnly) return window_->ReadBlockAt(position, dst, len);
    // Seeks, then reads len bytes with room equal to len, so no lookahead is read.
    return window_->SeekBlock(position) == 0 ? window_->ReadBlockPayload(dst, len, len) : -1;
  };
  // The tail is read from blk_size - tail_area, the last area of the block.
  if (read_at(0, raw, kBlockHeadSize) != 0 || read_at(blk_size - geo_.tail_area, tail_raw, tail_len) != 0) {
    Close();
    return -1;
  }
  DecodeBlockHead(raw, &head_);
  DecodeBlockTail(tail_raw, &tail_);
  DecodeExTail(tail_raw + kBlockTailSize, &ex_tail_);
  // The result is ignored: a block whose index is missing, unfinished or damaged still opens, just
  // with empty arrays.
  if (load == Load::kWithIndex) CheckIndex();
  // Resets the read session, so every Open starts with no window and position 0.
  state_ = ReadState();
  return 0;
}

int32_t CReadBlock::Close() {
  // Closing a closed block returns -1 and changes nothing.
  if (!IsOpen()) return -1;
  window_.reset();
  DropIndex();
  state_ = ReadState();
  head_ = BlockHead();
  tail_ = BlockTail();
  ex_tail_ = ExTail();
  return 0;
}

void CReadBlock::DropIndex() {
  index_ = BlockIndex();
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
    // Swapping with an empty vector releases the capacity, where clear would keep it.
    std::vector<IFrameEntry>().swap(iframes_[ch]);
    std::vector<RecSegEntry>().swap(segments_[ch]);
  }
  std::vector<EventEntry>().swap(events_);
}

int32_t CReadBlock::CheckIndex() {
  if (head_.ValidFlag != kValidFlag || head_.RecSeq == 0) return -1;
  // The index is loaded only when the head's RecSeq matches the tail's, or the extended tail's in
  // a large geometry. Returns 1 when loaded, 0 with no index, -1 on failure.
  if (head_.RecSeq == tail_.RecSeq || (geo_.large && head_.RecSeq == ex_tail_.ExRecSeq)) return LoadIndex();
  return 0;  // a block still being written or given up: no index
}

int32_t CReadBlock::LoadIndex() {
  DropIndex();
  uint8_t raw_counts[kIndexCountsSize];
  if (window_->ReadBlockAt(uint32_t(geo_.index_offset), raw_counts, kIndexCountsSize) != 0) return -1;
  BlockIndex index;
  DecodeBlockIndex(raw_counts, &index);

  // Only channels recorded in this block have arrays, whatever their counts say.
  auto present = [&](uint32_t ch, uint32_t count) { return ChannelBit(head_.media_chn_bitmap, ch) && count != 0; };
  uint64_t total = 0;
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
    // Counts are widened to 64 bits before multiplying, so large counts cannot overflow the sum.
    if (present(ch, index.iframe_count[ch])) total += uint64_t(index.iframe_count[ch]) * kIFrameEntrySize;
    if (present(ch, index.seg_count[ch])) total += uint64_t(index.seg_count[ch]) * kRecSegEntrySize;
  }
  total += uint64_t(index.event_count) * kEventEntrySize;
  // The arrays must lie between the counts and the tail.
  const uint64_t arrays_start = geo_.index_offset + kIndexCountsSize;
  // Example: a 1 MiB block (1048576) with tail_area 4096 and arrays_start 900000 leaves 144480
  // bytes, and a larger total rejects the index before anything is allocated.
  if (total > uint64_t(geo_.blk_size - geo_.tail_area) - arrays_start) return -1;

  std::vector<uint8_t> raw;
  // Allocation is sized by counts read from the disk, so bad_alloc is caught and turned into -1
  // with the arrays dropped.
  try {
    raw.resize(size_t(total));
    for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
      if (present(ch, index.iframe_count[ch])) iframes_[ch].resize(index.iframe_count[ch]);
      if (present(ch, index.seg_count[ch])) segments_[ch].resize(index.seg_count[ch]);
    }
    events_.resize(index.event_count);
  } catch (const std::bad_alloc&) {
    DropIndex();
    return -1;
  }
  // All arrays are read in one device read right after the counts.
  if (total > 0 && window_->ReadBlockAt(uint32_t(arrays_start), raw.data(), uint32_t(total)) != 0) {
    DropIndex();
    return -1;
  }
  const uint8_t* p = raw.data();
  // Decoding order is all I-frame arrays by channel, then all segment arrays by channel, then
  // events; it has to match the stored order.
  for (uint32_t ch = 0; ch < kChannelCount; ++ch)
    for (IFrameEntry& entry : iframes_[ch]) DecodeIFrameEntry(p, &entry), p += kIFrameEntrySize;
  for (uint32_t ch = 0; ch < kChannelCount; ++ch)
    for (RecSegEntry& entry : segments_[ch]) DecodeRecSegEntry(p, &entry), p += kRecSegEntrySize;
  for (EventEntry& entry : events_) DecodeEventEntry(p, &entry), p += kEventEntrySize;
  // index_ is set only after every array has been decoded, so a failure leaves it empty from
  // DropIndex.
  index_ = index;
  return 1;
}

bool CReadBlock::ReadHeadAt(uint64_t pos, FrameHead* head) {
  uint8_t raw[kFrameHeadSize];
  // Example: with a frame area of 1000 bytes and a head size of 32, pos 970 is refused (970 + 32 >
  // 1000) before anything is read.
  if (pos + kFrameHeadSize > geo_.FrameAreaSize()) return false;
  if (window_->ReadBlockAt(uint32_t(geo_.head_area + pos), raw, kFrameHeadSize) != 0) return false;
  DecodeFrameHead(raw, head);
  return true;
}

bool CReadBlock::FitsFrameArea(uint64_t pos, const FrameHead& head) const {
  // Example: frame area 1000, head 32, pos 900: a size of 68 fits exactly, and 69 is damaged.
  return pos + kFrameHeadSize + head.size <= geo_.FrameAreaSize();
}

int32_t CReadBlock::CheckFrameHead(uint64_t pos, const FrameHead& head) const {
  // Codes: 2 end of data, -1 damaged, 1 another channel, 0 deliver, 3 end of record.
  if (IsEndMarker(head)) return 2;
  if (head.magic != kFrameMagic || !FitsFrameArea(pos, head)) return -1;
  if (!state_.all && head.channel != SessionChannel()) return 1;
  const int64_t t = PtsSeconds(head.pts);
  // Example: with s 1000 and e 2000, a pts of 996 s is accepted (996 >= 995) and 994 is not.
  if (t >= state_.s - kWindowGraceSeconds && t <= state_.e) return 0;
  // Types from kFrameAudio upward pass whatever their time; only a video frame outside the window
  // ends the record.
  return head.type >= kFrameAudio ? 0 : 3;
}

int32_t CReadBlock::ReadPayload(const FrameHead& head, uint8_t** payload) {
  // A null payload reads the head alone. The cursor still advances past the payload, because
  // callers count head.size.
  if (!payload) return 0;
  // Room for the next frame head behind the payload: it comes along in the same read.
  const size_t room = size_t(head.size) + kPayloadLookahead;
  if (!GrowPayload(payload, room)) return -1;
  // The window's cursor stands right behind the frame head.
  if (head.size > 0 && window_->ReadBlockPayload(*payload, head.size, room) != 0) return -1;
  return 0;
}

int32_t CReadBlock::ReadFrameAt(uint64_t start, FrameHead* head, uint8_t** payload, uint64_t* skipped) {
  uint64_t q = start;
  for (;;) {
    // Starting below spos, or beyond the frame area, is an error rather than an end.
    if (q < state_.spos || q > geo_.FrameAreaSize()) return -1;
    // Frames walked up to the index area leave less than a frame head: the data ended.
    if (q + kFrameHeadSize > geo_.FrameAreaSize()) return 2;
    FrameHead h;
    if (!ReadHeadAt(q, &h)) return -1;
    switch (CheckFrameHead(q, h)) {
      case 0:
        if (ReadPayload(h, payload) != 0) return -1;
        *head = h;
        *skipped = q - start;
        return 0;
      case 1:
        // Frames of other channels are stepped over, and their bytes are added to skipped.
        q += kFrameHeadSize + uint64_t(h.size);
        continue;
      case 3:
        return 1;
      // Both the end marker (2) and a damaged head (-1) end the block's data with 2.
      default:
        return 2;
    }
  }
}

int32_t CReadBlock::ReadNext(FrameHead* head, uint8_t** payload) {
  if (!IsOpen() || !head) return -1;
  // Any plain read invalidates the I-frame cursors, so the next I-frame step rebuilds them from
  // the new position.
  state_.cursors_ready = false;
  uint64_t skipped = 0;
  const int32_t code = ReadFrameAt(state_.position, head, payload, &skipped);
  // Example: skipped 0, with a head size of 32 and a payload of 500, advances position by 532.
  if (code == 0) state_.position += skipped + kFrameHeadSize + head->size;
  return code;
}

void CReadBlock::BeginPositioning(bool all, const RecordItem_t& item) {
  state_.all = all;
  state_.unit_id = item.UnitId;
  // Every seek clears the cursors, so I-frame steps after a seek start from the new place.
  state_.cursors_ready = false;
}

void CReadBlock::OpenWindowState() {
  state_.spos = 0;
  state_.s = 0;
  // An open window: offset 0 and every time up to the largest 32-bit value.
  state_.e = 0xFFFFFFFF;
}

void CReadBlock::SeekOpenWindow(bool all, const RecordItem_t& item) {
  BeginPositioning(all, item);
  OpenWindowState();
  state_.position = 0;
}

int32_t CReadBlock::SeekPos(bool all, const RecordItem_t& item, uint64_t target, bool to_key_frame) {
  if (!IsOpen()) return -1;
  BeginPositioning(all, item);
  const uint32_t g = UnitSegment(item.UnitId);
  const uint32_t channel = SessionChannel();
  bool ok = true;
  if (item.Flag == 2) {
    // Records from a scanned index carry the segment's start position in their size field.
    state_.spos = item.Size;
    state_.s = item.StartTime;
    state_.e = item.EndTime;
  } else if (item.Flag != 0) {
    OpenWindowState();
  } else {
    const RecSegEntry* seg = nullptr;
    if (!all) {
      if (channel < kChannelCount && g < segments_[channel].size()) seg = &segments_[channel][g];
    } else {
      for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
        if (g >= segments_[ch].size()) continue;
        const RecSegEntry& cand = segments_[ch][g];
        if (cand.s == 0 || cand.s == cand.e) continue;
        if (!seg || cand.spos < seg->spos) seg = &cand;
      }
    }
    if (seg) {
      state_.spos = seg->spos;
      state_.s = seg->s;
      state_.e = seg->e;
      // The record's end shortens the window only when it lies strictly inside the segment.
      if (seg->s < item.EndTime && item.EndTime < seg->e) state_.e = item.EndTime;
    } else {
      ok = false;
    }
  }

  uint64_t q = state_.spos;
  uint64_t sum = 0;
  // Sums the payload sizes of the session's frames from spos onwards. Example: target 1000 with
  // frames of 400, 400 and 400 stops on the third (sum 1200), or later if a key frame is required.
  while (ok) {
    FrameHead h;
    if (!ReadHeadAt(q, &h) || h.magic != kFrameMagic || !FitsFrameArea(q, h)) {
      ok = false;
      break;
    }
    const uint64_t next = q + kFrameHeadSize + uint64_t(h.size);
    if (!all && h.channel != channel) {
      q = next;
      continue;
    }
    const int64_t t = PtsSeconds(h.pts);
    // A video frame outside the window means the target lies beyond the record.
    if (IsVideoFrame(h.type) && (t < state_.s || t > state_.e)) {
      ok = false;
      break;
    }
    sum += h.size;
    if (sum > target && (!to_key_frame || h.type == kFrameVideoKey)) {
      state_.position = q;
      return 0;
    }
    q = next;
  }
  // On failure position is left unchanged, but the window is open.
  OpenWindowState();
  return -1;
}

int32_t CReadBlock::SeekTime(bool all, const RecordItem_t& item, int64_t seconds) {
  if (!IsOpen()) return -1;
  BeginPositioning(all, item);
  const uint32_t g = UnitSegment(item.UnitId);
  uint32_t channel = kChannelCount;
  if (!all) {
    if (SessionChannel() < kChannelCount && g < segments_[SessionChannel()].size()) channel = SessionChannel();
  } else {
    // The first channel that has segment g is used.
    for (uint32_t ch = 0; ch < kChannelCount && channel == kChannelCount; ++ch)
      if (g < segments_[ch].size()) channel = ch;
  }
  // Needs at least one I-frame on the chosen channel; otherwise the seek fails with an open
  // window.
  if (channel < kChannelCount && !iframes_[channel].empty()) {
    const RecSegEntry& seg = segments_[channel][g];
    state_.spos = seg.spos;
    state_.s = (seg.s < item.StartTime && item.StartTime < seg.e) ? item.StartTime : seg.s;
    state_.e = (seg.s < item.EndTime && item.EndTime < seg.e) ? item.EndTime : seg.e;
    const IFrameEntry* found = nullptr;
    // Picks the first I-frame in the segment at or after seconds, else the segment's last one.
    // Example: I-frames at 10, 20 and 30 with seconds 25 give 30, and seconds 40 gives 30.
    for (const IFrameEntry& entry : iframes_[channel]) {
      const int64_t t = PtsSeconds(entry.pts);
      if (t < int64_t(seg.s) || t > int64_t(seg.e)) continue;
      found = &entry;
      if (t >= seconds) break;
    }
    if (found) {
      state_.position = found->pos;
      return 0;
    }
  }
  OpenWindowState();
  return -1;
}

int32_t CReadBlock::InitIFrameCursors() {
  FrameHead current;
  // Reads the current frame head without a payload and moves position past it. The cursors then
  // start at the first I-frame strictly later than it.
  if (ReadNext(&current, nullptr) != 0) return -1;
  auto first_after = [&](uint32_t ch) {
    const std::vector<IFrameEntry>& entries = iframes_[ch];
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].pts > current.pts) return uint32_t(i);
    return kNoCursor;
  };
  if (!state_.all) {
    const uint32_t ch = SessionChannel();
    if (ch >= kChannelCount) return -1;
    state_.cursor[ch] = first_after(ch);
    // A single-channel session fails when its channel has no later I-frame; all-channel mode needs
    // just one channel that has one.
    return state_.cursor[ch] == kNoCursor ? -1 : 0;
  }
  bool any = false;
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
    state_.cursor[ch] = first_after(ch);
    any = any || state_.cursor[ch] != kNoCursor;
  }
  return any ? 0 : -1;
}

int32_t CReadBlock::StepIFrame(bool forward, FrameHead* head, uint8_t** payload) {
  if (!IsOpen() || !head || !payload) return -1;
  if (!state_.cursors_ready) {
    if (InitIFrameCursors() != 0) return -1;
    // Set after InitIFrameCursors, because its ReadNext call clears the flag.
    state_.cursors_ready = true;
  }
  // A cursor of kNoCursor (or stepped below 0) is past the end.
  auto available = [&](uint32_t ch) { return state_.cursor[ch] < iframes_[ch].size(); };
  uint32_t pick = kChannelCount;
  if (!state_.all) {
    if (SessionChannel() < kChannelCount && available(SessionChannel())) pick = SessionChannel();
  } else {
    for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
      if (!available(ch)) continue;
      if (pick == kChannelCount) {
        pick = ch;
        continue;
      }
      const int64_t pts = iframes_[ch][state_.cursor[ch]].pts;
      const int64_t best = iframes_[pick][state_.cursor[pick]].pts;
      // Strict comparisons keep the lower channel on equal times.
      if (forward ? pts < best : pts > best) pick = ch;
    }
  }
  if (pick == kChannelCount) return 1;
  // Copied before the cursor moves, because the cursor is the only reference to the entry.
  const IFrameEntry entry = iframes_[pick][state_.cursor[pick]];
  if (forward) {
    ++state_.cursor[pick];
  } else {
    // Stepping back from 0 marks the channel exhausted.
    state_.cursor[pick] = state_.cursor[pick] == 0 ? kNoCursor : state_.cursor[pick] - 1;
  }
  uint64_t skipped = 0;
  // An I-frame stored below the window's spos gives -1 from ReadFrameAt.
  const int32_t code = ReadFrameAt(entry.pos, head, payload, &skipped);
  if (code != 0) return code;
  // Position moves behind the delivered frame, so ReadNext continues from that I-frame.
  state_.position = entry.pos + skipped + kFrameHeadSize + head->size;
  return 0;
}

int32_t CReadBlock::NextIFrame(FrameHead* head, uint8_t** payload) { return StepIFrame(true, head, payload); }

int32_t CReadBlock::PrevIFrame(FrameHead* head, uint8_t** payload) { return StepIFrame(false, head, payload); }

int32_t CReadBlock::ReadUnitFrame(FrameHead* head, uint8_t** payload) {
  if (!IsOpen() || !head) return -1;
  FrameHead h;
  if (state_.position + kFrameHeadSize > geo_.FrameAreaSize()) return 1;
  if (!ReadHeadAt(state_.position, &h)) return -1;
  // No window or channel filter applies. A bad magic, an unknown channel or an overflowing size
  // ends the walk with 1, not -1.
  if (h.magic != kFrameMagic || h.channel >= kChannelCount || !FitsFrameArea(state_.position, h)) return 1;
  if (ReadPayload(h, payload) != 0) return -1;
  *head = h;
  state_.position += kFrameHeadSize + uint64_t(h.size);
  return 0;
}

int32_t CReadBlock::GetSegment(const RecordItem_t& item, RecSegEntry* out) {
  // The channel comes from the item's unit id, not from the session.
  const uint32_t ch = UnitChannel(item.UnitId);
  const uint32_t g = UnitSegment(item.UnitId);
  if (ch < kChannelCount && g < segments_[ch].size()) {
    *out = segments_[ch][g];
    return 0;
  }
  FrameHead first;
  // Without a stored segment, the estimate starts at the first frame's time with fixed span,
  // positions and size; the call still returns -1.
  if (IsOpen() && ReadHeadAt(0, &first) && first.magic == kFrameMagic) {
    out->s = uint32_t(PtsSeconds(first.pts));
    out->e = out->s + 600;
    out->spos = 0;
    out->epos = 0;
    out->totalsize = 0x10000000;
  }
  return -1;
}

}  // namespace trevask
