// CReadPart: the partition head of a read handle and the read sessions on it. A session
// reads one record through a CReadBlock; a one-channel session follows its recording from
// the end of its block into the block whose sequence number is one higher.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "disk_reader/device/PartWindow.h"
#include "disk_reader/format/MediaPart.h"
#include "disk_reader/read/ReadBlock.h"

namespace trevask {

// A partition's protection data, as a read handle takes it from the partition head.
struct EncryptInfo {
  uint32_t Encrypt;
  uint32_t EncryptMap;
  uint8_t CipherCode[kCipherCodeSize];  // the first 32 bytes are the AES-256 key
};

struct ReadContext {
  bool all = false;
  RecordItem_t record{};
  uint32_t own_block = 0;      // the record's block
  uint32_t current_block = 0;  // differs from own_block after a continuation
  CReadBlock block;
};

class CReadPart {
 public:
  enum Status { kStatusMedia = 0, kStatusForeign = 2 };

  // 0, or -1 when the partition cannot be opened or its head cannot be read. A head with
  // another flag, or with values that do not fit the partition, makes the part foreign.
  int32_t Init(const PartOpenParam& param);
  Status status() const { return status_; }
  // The part's protection data; all zero for a foreign or unreadable part.
  void GetEncryptInfo(EncryptInfo* out) const;

  // A new context positioned for the record; null only when memory runs out.
  ReadContext* StartRead(bool all, const RecordItem_t& record);
  // A context reading every frame of one block; null only when memory runs out.
  ReadContext* StartUnitRead(uint32_t block);
  void StopRead(ReadContext* ctx);

  // Positioning always refers to the record's own block, also after a continuation.
  int32_t SeekTime(ReadContext* ctx, int64_t seconds);
  int32_t SeekPos(ReadContext* ctx, uint32_t bytes);

  // 0 frame, 1 end of the record, -1 error.
  int32_t ReadFrame(ReadContext* ctx, FrameHead* head, uint8_t** payload);
  int32_t ReadNextIFrame(ReadContext* ctx, FrameHead* head, uint8_t** payload);
  int32_t ReadPrevIFrame(ReadContext* ctx, FrameHead* head, uint8_t** payload);
  int32_t ReadUnitFrame(ReadContext* ctx, FrameHead* head, uint8_t** payload);

  // 0 and out filled from the record's block head, or -1 with out zeroed; the record's
  // channel field is set from its UnitId on success.
  int32_t GetInfo(ChannelInfo_t* out, RecordItem_t* record);
  // 0 accepted, -1 refused. Unprotected and enciphered parts accept anything but null.
  int32_t CheckPassword(const char* text) const;

 private:
  int32_t OpenBlock(CReadBlock* block, uint32_t index, CReadBlock::Load load) const;
  bool LoadBadBlockTable();
  // Usable as a continuation candidate; *seq_out receives its sequence number.
  bool IsBlockUsable(uint32_t block, uint32_t rec_seq, uint32_t* seq_out);
  int32_t Continue(ReadContext* ctx);
  // Reopens the record's block after a continuation; false when it cannot be opened.
  bool ReturnToOwnBlock(ReadContext* ctx);

  PartOpenParam param_{};
  // The device the heads and tails of probed blocks are read through (information asked,
  // continuation candidates): opened once, at the first of them, not for each.
  std::shared_ptr<KeptDevice> kept_;
  bool has_state_ = false;
  Status status_ = kStatusForeign;
  PartHead head_{};  // all zero unless the part is a usable media part
  char cipher_text_[kCipherCodeSize] = {};  // at most 127 characters, terminated
  bool bitmap_loaded_ = false;
  std::vector<uint8_t> bitmap_;
};

void FillChannelInfo(const BlockHead& head, uint32_t channel, ChannelInfo_t* out);

}  // namespace trevask
