/*
 * Keeps frames in arrival order: Put writes the descriptor into the tail node and the payload at
 * write_pos_ in the ring, wrapping at its end, and TakeHead reads the head node and the payload at
 * read_pos_ the same way. Because payloads go in and come out in one order, each read position
 * follows from the lengths alone, and free_bytes_ is the only room check. Init must succeed before
 * any Put is accepted.
 */
#include "media_engine/queue/FrameQueue.h"

#include <cstring>
#include <new>

namespace {
// Pts come from files: their difference is taken without signed overflow.
int64_t PtsDiffMs(int64_t later, int64_t earlier) {
  // Unsigned subtraction wraps instead of overflowing; the cast back gives the signed difference,
  // truncated toward zero, e.g. 2500 - 1000 gives 1 ms.
  return static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier)) / 1000;
}
}  // namespace

CFrameQueue::~CFrameQueue() { FreeLocked(); }

void CFrameQueue::FreeLocked() {
  delete[] ring_;
  delete[] nodes_;
  ring_ = nullptr;
  nodes_ = nullptr;
  ring_capacity_ = read_pos_ = write_pos_ = free_bytes_ = 0;
  last_put_pts_ = 0;
  node_count_ = queued_ = 0;
  head_ = tail_ = nullptr;
}

int32_t CFrameQueue::Init(int32_t nodes, int32_t bytes) {
  CAutoLock hold(&lock_);
  FreeLocked();
  if (nodes < 2 || bytes < 0) return 0;
  // A zero-byte ring still gets one byte, so ring_ is non-null, while ring_capacity_ stays 0 and
  // only zero-length frames fit.
  ring_ = new (std::nothrow) uint8_t[bytes > 0 ? bytes : 1];
  nodes_ = new (std::nothrow) Node[nodes];
  if (!ring_ || !nodes_) {
    FreeLocked();
    return 0;
  }
  for (int32_t i = 0; i < nodes; ++i) {
    nodes_[i].desc = FrameDesc_t{0, 0, 0};
    // The nodes form a circle, so head_ and tail_ advance through next alone.
    nodes_[i].next = &nodes_[(i + 1) % nodes];
  }
  ring_capacity_ = bytes;
  node_count_ = nodes;
  read_pos_ = write_pos_ = 0;
  free_bytes_ = bytes;
  last_put_pts_ = 0;
  queued_ = 0;
  head_ = tail_ = &nodes_[0];
  return 1;
}

int32_t CFrameQueue::Free() {
  CAutoLock hold(&lock_);
  FreeLocked();
  return 1;
}

void CFrameQueue::CopyIn(const uint8_t* src, int32_t len) {
  // E.g. capacity 100, write_pos_ 90, len 30: 10 bytes go to 90-99, 20 to 0-19, and write_pos_
  // becomes 20.
  const int32_t first = len < ring_capacity_ - write_pos_ ? len : ring_capacity_ - write_pos_;
  if (first > 0) std::memcpy(ring_ + write_pos_, src, static_cast<size_t>(first));
  if (len > first) std::memcpy(ring_, src + first, static_cast<size_t>(len - first));
  write_pos_ = ring_capacity_ ? static_cast<int32_t>((static_cast<int64_t>(write_pos_) + len) % ring_capacity_) : 0;
}

void CFrameQueue::CopyOut(uint8_t* dst, int32_t len) const {
  const int32_t first = len < ring_capacity_ - read_pos_ ? len : ring_capacity_ - read_pos_;
  if (first > 0) std::memcpy(dst, ring_ + read_pos_, static_cast<size_t>(first));
  if (len > first) std::memcpy(dst + first, ring_, static_cast<size_t>(len - first));
}

int32_t CFrameQueue::Put(const FrameDesc_t& desc, const uint8_t* payload) {
  CAutoLock hold(&lock_);
  // E.g. with 300 nodes, the put that would make 300 queued frames is refused.
  if (!nodes_ || queued_ > node_count_ - 2) return 0;
  if (desc.length < 0 || desc.length > free_bytes_ || (desc.length > 0 && !payload)) return 0;
  last_put_pts_ = desc.pts;
  tail_->desc = desc;
  CopyIn(payload, desc.length);
  free_bytes_ -= desc.length;
  ++queued_;
  tail_ = tail_->next;
  return 1;
}

void CFrameQueue::TakeHead(FrameDesc_t* desc, uint8_t* buf) {
  const FrameDesc_t head = head_->desc;
  if (buf) CopyOut(buf, head.length);
  // read_pos_ moves by the length even when nothing is copied, staying in step with CopyIn.
  read_pos_ = ring_capacity_ ? static_cast<int32_t>((static_cast<int64_t>(read_pos_) + head.length) % ring_capacity_) : 0;
  free_bytes_ += head.length;
  --queued_;
  head_ = head_->next;
  if (desc) *desc = head;
}

CFrameQueue::GetResult CFrameQueue::Get(FrameDesc_t* desc, uint8_t* buf, int32_t capacity) {
  CAutoLock hold(&lock_);
  if (queued_ == 0) return GetResult::kEmpty;
  // Zero-length frames always come out as kFrame; an oversized one is still taken off, so the
  // queue cannot stall on it.
  if (head_->desc.length > 0 && (!buf || head_->desc.length > capacity)) {
    TakeHead(desc, nullptr);
    return GetResult::kDiscarded;
  }
  TakeHead(desc, buf);
  return GetResult::kFrame;
}

int32_t CFrameQueue::Reset() {
  CAutoLock hold(&lock_);
  read_pos_ = write_pos_ = 0;
  free_bytes_ = ring_capacity_;
  last_put_pts_ = 0;
  queued_ = 0;
  head_ = tail_ = nodes_;
  return 1;
}

void CFrameQueue::DropUntil(int64_t pts) {
  CAutoLock hold(&lock_);
  while (queued_ > 0) {
    FrameDesc_t taken;
    TakeHead(&taken, nullptr);
    // E.g. pts 100, 200, 300 queued and DropUntil(150): 100 and 200 are taken, 300 stays.
    if (taken.pts > pts) break;
  }
}

int32_t CFrameQueue::Count() {
  CAutoLock hold(&lock_);
  return queued_;
}

bool CFrameQueue::FindFirstNonInfo(int64_t* pts) {
  CAutoLock hold(&lock_);
  const Node* node = head_;
  for (int32_t i = 0; i < queued_; ++i, node = node->next) {
    if (node->desc.tag != kFrameTagSideData) {
      if (pts) *pts = node->desc.pts;
      return true;
    }
  }
  return false;
}

int32_t CFrameQueue::FreeBytes() {
  CAutoLock hold(&lock_);
  return free_bytes_;
}

bool CFrameQueue::FirstGapMs(int64_t* ms) {
  CAutoLock hold(&lock_);
  if (queued_ < 2 || !ms) return false;
  *ms = PtsDiffMs(head_->next->desc.pts, head_->desc.pts);
  return true;
}

int64_t CFrameQueue::QueuedSpanMs() {
  CAutoLock hold(&lock_);
  if (queued_ == 0) return 0;
  return PtsDiffMs(last_put_pts_, head_->desc.pts);
}
