// CReadBlock: reads the frames of one block. It loads the block's head, tail and index and
// keeps one read session's place in the block: the record's time window, the frame-area
// offset of the next frame and a cursor per channel into the I-frame index.
//
// Frame codes: 0 frame delivered, 1 end of the record, 2 end of the block's frame data
// (end marker, damaged frame head or frame area exhausted), -1 error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "disk_reader/device/PartWindow.h"
#include "disk_reader/format/MediaPart.h"

namespace trevask {

// Video frames up to this many seconds before a record's start still belong to it.
constexpr int64_t kWindowGraceSeconds = 5;
// Bytes read along behind each payload (and allocated with it): the next frame head and,
// often, a small audio or side-data frame after it, served without another device read.
constexpr size_t kPayloadLookahead = 1024;

class CReadBlock {
 public:
  enum class Load { kHeadOnly, kWithIndex };

  CReadBlock() = default;
  CReadBlock(const CReadBlock&) = delete;
  CReadBlock& operator=(const CReadBlock&) = delete;

  // 0, or -1 when the block cannot be opened or its head and tail cannot be read. Does
  // nothing when already open. A missing or damaged index does not make it fail. A block
  // opened for its head alone reads through `kept` when given (the read handle's device).
  int32_t Open(uint32_t block, uint32_t blk_size, const PartOpenParam& param, uint32_t fmt_version,
               Load load = Load::kWithIndex, const std::shared_ptr<KeptDevice>& kept = nullptr);
  int32_t Close();
  bool IsOpen() const { return window_ != nullptr; }

  // Positioning for a record (all: every channel rather than the record's one).
  int32_t SeekTime(bool all, const RecordItem_t& item, int64_t seconds);
  int32_t SeekPos(bool all, const RecordItem_t& item, uint64_t target, bool to_key_frame);
  // Reads the block from the start of its frame area with an open time window, for a
  // recording continued from the previous block.
  void SeekOpenWindow(bool all, const RecordItem_t& item);

  int32_t ReadNext(FrameHead* head, uint8_t** payload);
  int32_t NextIFrame(FrameHead* head, uint8_t** payload);
  int32_t PrevIFrame(FrameHead* head, uint8_t** payload);
  // Every frame in stored order, whatever its time or channel: 0 frame, 1 end, -1 error.
  int32_t ReadUnitFrame(FrameHead* head, uint8_t** payload);

  // 0 with the record's stored segment; -1 without one (out then holds an estimate when the
  // first frame head is readable, else it is left as it was).
  int32_t GetSegment(const RecordItem_t& item, RecSegEntry* out);

  const BlockHead& head() const { return head_; }
  const BlockTail& tail() const { return tail_; }
  uint32_t position() const { return uint32_t(state_.position); }

 private:
  struct ReadState {
    bool all = false;
    uint32_t unit_id = 0;
    uint64_t position = 0;  // frame-area offset of the next frame
    bool cursors_ready = false;
    uint32_t cursor[kChannelCount] = {};
    int64_t s = 0;  // record window, UNIX seconds
    int64_t e = 0;
    uint64_t spos = 0;  // no frame of the record lies below this frame-area offset
  };
  static constexpr uint32_t kNoCursor = 0xFFFFFFFFu;

  int32_t CheckIndex();
  int32_t LoadIndex();
  void DropIndex();
  // Reads the frame head at frame-area offset pos; false on a read failure.
  bool ReadHeadAt(uint64_t pos, FrameHead* head);
  // A head whose payload does not fit in the frame area is damaged.
  bool FitsFrameArea(uint64_t pos, const FrameHead& head) const;
  int32_t CheckFrameHead(uint64_t pos, const FrameHead& head) const;
  int32_t ReadFrameAt(uint64_t start, FrameHead* head, uint8_t** payload, uint64_t* skipped);
  int32_t ReadPayload(const FrameHead& head, uint8_t** payload);
  int32_t InitIFrameCursors();
  int32_t StepIFrame(bool forward, FrameHead* head, uint8_t** payload);
  void BeginPositioning(bool all, const RecordItem_t& item);
  void OpenWindowState();
  uint32_t SessionChannel() const { return UnitChannel(state_.unit_id); }

  std::unique_ptr<PartWindow> window_;
  BlockGeometry geo_{};
  BlockHead head_{};
  BlockIndex index_{};  // the counts of the loaded index
  BlockTail tail_{};
  ExTail ex_tail_{};
  // Arrays exist only for channels whose bitmap bit is set and whose count is non-zero.
  std::vector<IFrameEntry> iframes_[kChannelCount];
  std::vector<RecSegEntry> segments_[kChannelCount];
  std::vector<EventEntry> events_;
  ReadState state_;
};

// Grows a caller's payload buffer to size bytes; false (buffer untouched) when memory runs out.
bool GrowPayload(uint8_t** payload, size_t size);

}  // namespace trevask
