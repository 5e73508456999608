/*
 * Reads a partition's head once per handle and runs read sessions over its blocks. Init resets the
 * object and checks the head, and only a matching head makes the part a media part. OpenBlock
 * refuses every block of any other part, and all block access goes through it. A session from
 * StartRead or StartUnitRead owns one CReadBlock. Reads on a one-channel session may move it into
 * a following block through Continue, and seeks first bring it back to the record's block. The
 * bad-block bitmap is loaded at first use and kept.
 */
#include "disk_reader/read/ReadPart.h"

#include <cstring>
#include <new>

namespace trevask {

int32_t CReadPart::Init(const PartOpenParam& param) {
  *this = CReadPart();
  param_ = param;
  try {
    kept_ = std::make_shared<KeptDevice>(param_.path);
  } catch (const std::bad_alloc&) {
    kept_.reset();  // each probe then opens the device for itself
  }
  std::unique_ptr<PartWindow> window = PartWindow::OpenPart(param);
  if (!window) return -1;
  uint8_t raw[kPartHeadSize];
  // Failing here returns before has_state_ is set, so CheckPassword then refuses every text.
  if (window->ReadPart(raw, kPartHeadSize) != 0) return -1;
  has_state_ = true;
  PartHead head;
  DecodePartHead(raw, &head);
  // A wrong format flag or a head that does not fit the partition length leaves status_ foreign,
  // so OpenBlock refuses every block.
  if (head.FormatFlag != ExpectedFormatFlag(param.part_kind) || !IsPartHeadUsable(head, param.part_length))
    return 0;  // foreign: every head value stays zero
  head_ = head;
  // Copying one byte less than the field and zeroing the last byte keeps cipher_text_ terminated
  // for strcmp, even when the head's field is full.
  std::memcpy(cipher_text_, head.CipherCode, kCipherCodeSize - 1);
  cipher_text_[kCipherCodeSize - 1] = '\0';
  status_ = kStatusMedia;
  return 0;
}

void CReadPart::GetEncryptInfo(EncryptInfo* out) const {
  out->Encrypt = head_.Encrypt;
  out->EncryptMap = head_.EncryptMap;
  std::memcpy(out->CipherCode, head_.CipherCode, kCipherCodeSize);
}

int32_t CReadPart::OpenBlock(CReadBlock* block, uint32_t index, CReadBlock::Load load) const {
  // A foreign part fails the status test, and any index at BlkCount or above is refused.
  if (status_ != kStatusMedia || index >= head_.BlkCount) return -1;
  return block->Open(index, head_.BlkSize, param_, head_.FmtVersion, load, kept_);
}

ReadContext* CReadPart::StartRead(bool all, const RecordItem_t& record) {
  ReadContext* ctx = new (std::nothrow) ReadContext;
  if (!ctx) return nullptr;
  ctx->all = all;
  ctx->record = record;
  // own_block stays fixed for the whole session, while current_block follows a continuation.
  ctx->own_block = ctx->current_block = UnitBlock(record.UnitId);
  // A block that cannot be opened shows in the reads, which then fail.
  if (OpenBlock(&ctx->block, ctx->current_block, CReadBlock::Load::kWithIndex) != 0) return ctx;
  CReadBlock& block = ctx->block;
  const bool key_rule = !all;
  // Flag is the search's listing kind: 0 for an indexed segment, 1 for a block without index, 2
  // for segments rebuilt by a scan. Other values leave the block unpositioned.
  switch (record.Flag) {
    case 0: {
      RecSegEntry seg{};
      seg.s = record.StartTime;
      block.GetSegment(record, &seg);
      // A record whose start the search clipped starts at the first key frame from its start on.
      if (seg.s != record.StartTime) {
        block.SeekTime(all, record, record.StartTime);
      } else {
        block.SeekPos(all, record, 0, key_rule);
      }
      break;
    }
    case 1:
      block.SeekPos(all, record, 0, key_rule);
      break;
    case 2:
      block.SeekPos(all, record, 0, true);
      break;
    default:
      break;
  }
  return ctx;
}

ReadContext* CReadPart::StartUnitRead(uint32_t block) {
  ReadContext* ctx = new (std::nothrow) ReadContext;
  if (!ctx) return nullptr;
  ctx->all = true;
  // The shift leaves the UnitId's low 16 bits zero. The block is opened from the argument, not
  // decoded back from the UnitId.
  ctx->record.UnitId = block << 16;
  ctx->own_block = ctx->current_block = block;
  OpenBlock(&ctx->block, block, CReadBlock::Load::kWithIndex);
  return ctx;
}

void CReadPart::StopRead(ReadContext* ctx) {
  if (!ctx) return;
  ctx->block.Close();
  delete ctx;
}

bool CReadPart::ReturnToOwnBlock(ReadContext* ctx) {
  if (ctx->current_block == ctx->own_block) return ctx->block.IsOpen();
  // A seek is relative to the record, whose segment lives in its own block.
  ctx->block.Close();
  ctx->current_block = ctx->own_block;
  // On failure current_block already names the own block, so later reads and seeks keep failing on
  // the closed block.
  return OpenBlock(&ctx->block, ctx->own_block, CReadBlock::Load::kWithIndex) == 0;
}

int32_t CReadPart::SeekTime(ReadContext* ctx, int64_t seconds) {
  if (!ReturnToOwnBlock(ctx)) return -1;
  return ctx->block.SeekTime(ctx->all, ctx->record, seconds);
}

int32_t CReadPart::SeekPos(ReadContext* ctx, uint32_t bytes) {
  if (!ReturnToOwnBlock(ctx)) return -1;
  return ctx->block.SeekPos(ctx->all, ctx->record, bytes, true);
}

bool CReadPart::LoadBadBlockTable() {
  if (bitmap_loaded_) return true;
  std::unique_ptr<PartWindow> window = PartWindow::OpenPart(param_);
  if (!window) return false;
  std::vector<uint8_t> bits;
  try {
    // There is one bit per block, rounded up to whole bytes: 10 blocks need 2 bytes.
    bits.resize((size_t(head_.BlkCount) + 7) / 8);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (window->SeekPart(head_.BBTabOffs) != 0 || window->ReadPart(bits.data(), bits.size()) != 0) return false;
  // The member is replaced only after a complete read, so a failure leaves the table unloaded and
  // the next call tries again.
  bitmap_.swap(bits);
  bitmap_loaded_ = true;
  return true;
}

bool CReadPart::IsBlockUsable(uint32_t block, uint32_t rec_seq, uint32_t* seq_out) {
  // Without the bitmap a bad block cannot be told apart: nothing counts as usable.
  if (!LoadBadBlockTable()) return false;
  // A set bit marks a bad block; block 11 is bit 3 of byte 1.
  if ((bitmap_[block / 8] >> (block % 8)) & 1u) return false;
  CReadBlock probe;
  if (OpenBlock(&probe, block, CReadBlock::Load::kHeadOnly) != 0) return false;
  *seq_out = probe.head().RecSeq;
  return probe.head().ValidFlag == kValidFlag &&
         (probe.tail().continuation != 1 || probe.head().RecSeq >= rec_seq);
}

int32_t CReadPart::Continue(ReadContext* ctx) {
  const uint32_t n = head_.BlkCount;
  const uint32_t c = ctx->current_block;
  const uint32_t r = ctx->block.head().RecSeq;
  uint32_t found = n;
  uint32_t found_seq = 0;
  // Candidates follow the ring after the current block, and the first usable one ends the search.
  // With 8 blocks and current block 6 the order is 7, 0, 1, 2, 3, 4, 5.
  for (uint32_t k = 1; k < n && found == n; ++k) {
    const uint32_t b = uint32_t((uint64_t(c) + k) % n);
    if (IsBlockUsable(b, r, &found_seq)) found = b;
  }
  // The session stays on its own block unless the recording really goes on, so a later
  // seek still finds the record rather than another recording.
  if (found == n || found_seq != r + 1) return 1;
  ctx->block.Close();
  ctx->current_block = found;
  if (OpenBlock(&ctx->block, found, CReadBlock::Load::kWithIndex) != 0) return -1;
  if (ctx->block.head().RecSeq != r + 1) return 1;
  // The previous block's segment means nothing here: read from the frame area's start.
  ctx->block.SeekOpenWindow(ctx->all, ctx->record);
  return 0;
}

int32_t CReadPart::ReadFrame(ReadContext* ctx, FrameHead* head, uint8_t** payload) {
  if (!ctx->block.IsOpen()) return -1;
  // Only the own block is continued, so a session moves at most one block on until a seek brings
  // it back.
  if (ctx->current_block == ctx->own_block) {
    const int32_t code = ctx->block.ReadNext(head, payload);
    // ReadNext gives 0 for a frame and 2 at the end of the block's data. Other codes pass through
    // unchanged here.
    if (code != 2) return code;
    if (ctx->all) return 1;
    const int32_t cont = Continue(ctx);
    if (cont != 0) return cont;
  }
  // In a following block the recording runs up to the channel's next key frame, where the
  // next recording of that block starts.
  const int32_t code = ctx->block.ReadNext(head, payload);
  // In the following block a key frame ends the record and is reported as 1, not handed out as a
  // frame.
  if (code == 0) return head->type == kFrameVideoKey ? 1 : 0;
  return code == 2 ? 1 : -1;
}

int32_t CReadPart::ReadNextIFrame(ReadContext* ctx, FrameHead* head, uint8_t** payload) {
  if (!ctx->block.IsOpen()) return -1;
  // Key-frame stepping works only in the record's own block. After a continuation it reports the
  // end of the record.
  if (ctx->current_block != ctx->own_block) return 1;
  const int32_t code = ctx->block.NextIFrame(head, payload);
  return code == 2 ? 1 : code;
}

int32_t CReadPart::ReadPrevIFrame(ReadContext* ctx, FrameHead* head, uint8_t** payload) {
  if (!ctx->block.IsOpen()) return -1;
  if (ctx->current_block != ctx->own_block) return 1;
  const int32_t code = ctx->block.PrevIFrame(head, payload);
  return code == 2 ? 1 : code;
}

int32_t CReadPart::ReadUnitFrame(ReadContext* ctx, FrameHead* head, uint8_t** payload) {
  if (!ctx->block.IsOpen()) return -1;
  const int32_t code = ctx->block.ReadUnitFrame(head, payload);
  return code == 2 ? 1 : code;
}

int32_t CReadPart::GetInfo(ChannelInfo_t* out, RecordItem_t* record) {
  if (!out || !record) return -1;
  const uint32_t ch = UnitChannel(record->UnitId);
  CReadBlock probe;
  if (ch >= kChannelCount || OpenBlock(&probe, UnitBlock(record->UnitId), CReadBlock::Load::kHeadOnly) != 0 ||
      !ChannelBit(probe.head().media_chn_bitmap, ch)) {
    std::memset(out, 0, sizeof(*out));
    return -1;
  }
  record->Channel = ch;
  FillChannelInfo(probe.head(), ch, out);
  return 0;
}

int32_t CReadPart::CheckPassword(const char* text) const {
  if (!has_state_ || !text) return -1;
  // Unprotected and AES parts accept any non-null text. Other kinds must match the stored code
  // exactly, so a longer text with the code as its prefix is refused.
  if (head_.Encrypt == kEncryptNone || head_.Encrypt == kEncryptAes) return 0;
  return std::strcmp(text, cipher_text_) == 0 ? 0 : -1;
}

void FillChannelInfo(const BlockHead& head, uint32_t channel, ChannelInfo_t* out) {
  const ChannelProp& prop = head.prop[channel];
  // Clearing first leaves every field that is not copied below at zero.
  std::memset(out, 0, sizeof(*out));
  out->pre_RecTime = head.pre_RecTime;
  out->AlmDelayTime = head.AlmDelayTime;
  out->Channel = channel;
  out->VType = prop.VType;
  out->FrameRate = prop.FrameRate;
  out->AType = prop.AType;
  out->Bitrate = prop.Bitrate;
  out->gop = prop.gop;
  out->Sample = prop.Sample;
  out->BitWidth = prop.BitWidth;
  out->audio_frame_len = prop.audio_frame_len;
  out->Reserved = prop.reserved;
  out->Resolution = prop.Resolution;
  std::memcpy(out->VehicleNum, head.VehicleNum, sizeof(out->VehicleNum));
  std::memcpy(out->VehicleID, head.VehicleID, sizeof(out->VehicleID));
}

}  // namespace trevask
