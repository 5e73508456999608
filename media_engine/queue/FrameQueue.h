// A player's frame queue: frame descriptors in a fixed ring of nodes and their payloads
// back to back in one circular byte buffer, both sized once by Init. A frame that does not
// fit is refused rather than waited for; nothing is allocated per frame.
//
// One producer and one consumer, plus flushes and drops from a third thread: every
// operation holds the queue's (recursive) lock for its whole run.
#pragma once
#include <cstdint>

#include "media_engine/base/MutexLock.h"

// Tags the player gives its frames.
constexpr uint32_t kFrameTagKeyVideo = 0x63643000;
constexpr uint32_t kFrameTagVideo = 0x63643100;
constexpr uint32_t kFrameTagSideData = 0x63643900;
constexpr uint32_t kFrameTagAudio = 0x62773100;

// The descriptor of one queued frame.
struct FrameDesc_t {
  uint32_t tag;
  int32_t length;  // payload bytes
  int64_t pts;     // microseconds
};
static_assert(sizeof(FrameDesc_t) == 16, "FrameDesc_t is 16 bytes");
static_assert(__builtin_offsetof(FrameDesc_t, length) == 4 && __builtin_offsetof(FrameDesc_t, pts) == 8,
              "FrameDesc_t layout");

class CFrameQueue {
 public:
  // What Get found at the head of the queue.
  enum class GetResult {
    kEmpty,      // nothing queued; the buffer is untouched
    kFrame,      // the oldest frame, copied out
    kDiscarded,  // the oldest frame was longer than the buffer: it was taken off the queue
                 // and dropped (the descriptor tells which), the buffer is untouched
  };

  CFrameQueue() = default;
  CFrameQueue(const CFrameQueue&) = delete;
  CFrameQueue& operator=(const CFrameQueue&) = delete;
  virtual ~CFrameQueue();

  // Frees what the queue held and sets up `nodes` nodes and `bytes` of payload ring, empty.
  // 1; 0 (and an unusable, empty queue) for fewer than 2 nodes, a negative size or no memory.
  int32_t Init(int32_t nodes, int32_t bytes);
  // Frees both blocks; the queue refuses every put until the next Init. 1.
  int32_t Free();
  // 1 queued, 0 refused: at most node count - 1 frames are queued, and the payload must fit
  // the free bytes. A refused put leaves the queue as it was.
  int32_t Put(const FrameDesc_t& desc, const uint8_t* payload);
  // Takes the oldest frame; `capacity` is the size of `buf`.
  GetResult Get(FrameDesc_t* desc, uint8_t* buf, int32_t capacity);
  // Empties the queue, keeping both blocks; the next put starts at byte 0. 1.
  int32_t Reset();
  // Discards frames from the head while the frame just taken is not later than `pts`; the
  // first later frame is discarded too, then it stops (also when the queue runs empty).
  void DropUntil(int64_t pts);
  int32_t Count();
  // The pts of the oldest frame that is not side data; false when there is none.
  bool FindFirstNonInfo(int64_t* pts);

  int32_t FreeBytes();
  // (pts of the second frame - pts of the first) / 1000 when two frames are queued.
  bool FirstGapMs(int64_t* ms);
  // (pts of the frame put last - pts of the oldest) / 1000; 0 when empty.
  int64_t QueuedSpanMs();

 private:
  struct Node {
    FrameDesc_t desc;
    Node* next;
  };

  // Takes the head frame off the queue; copies its payload when `buf` is given.
  void TakeHead(FrameDesc_t* desc, uint8_t* buf);
  void CopyIn(const uint8_t* src, int32_t len);
  void CopyOut(uint8_t* dst, int32_t len) const;
  void FreeLocked();

  uint8_t* ring_ = nullptr;
  int32_t ring_capacity_ = 0;
  int32_t read_pos_ = 0;
  int32_t write_pos_ = 0;
  int32_t free_bytes_ = 0;
  int64_t last_put_pts_ = 0;
  int32_t node_count_ = 0;
  Node* nodes_ = nullptr;
  int32_t queued_ = 0;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  CMutexLock lock_;
};
