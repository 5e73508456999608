/*
 * Decodes the recorder's little-endian on-disk records into the structs of MediaPart.h and derives
 * a block's layout from the partition head. MakeBlockGeometry places a block's index area from its
 * size and format version. IsPartHeadUsable reuses that geometry and adds range checks against the
 * partition's length, so a head that passes can size reads without going past the partition. The
 * decoders read fixed offsets only and check none of the values they return.
 */
#include "disk_reader/format/MediaPart.h"

#include <cstring>

#include "common/le_bytes.h"

namespace trevask {

// Part kinds 19, 34 and 52 expect the media flag; every other kind expects kOtherPartFlag.
uint32_t ExpectedFormatFlag(uint32_t part_kind) {
  return (part_kind == 19 || part_kind == 34 || part_kind == 52) ? kMediaPartFlag : kOtherPartFlag;
}

void DecodePartHead(const uint8_t* raw, PartHead* out) {
  out->FormatFlag = le::U32(raw + 0);
  out->FmtVersion = le::U32(raw + 4);
  out->BlkCount = le::U32(raw + 8);
  out->BlkSize = le::U32(raw + 12);
  out->BBTabOffs = le::U32(raw + 16);
  out->BBCounterOffs = le::U32(raw + 20);
  out->BBTabBakOffs = le::U32(raw + 24);
  out->BBCounterBakOffs = le::U32(raw + 28);
  std::memcpy(out->Description, raw + 32, 32);
  out->Description[32] = '\0';
  out->Encrypt = le::U32(raw + 64);
  out->EncryptMap = le::U32(raw + 68);
  // Bytes 72 to 199 are copied raw, with no terminator, filling kPartHeadSize exactly.
  std::memcpy(out->CipherCode, raw + 72, kCipherCodeSize);
}

bool MakeBlockGeometry(uint32_t blk_size, uint32_t fmt_version, BlockGeometry* out) {
  out->blk_size = blk_size;
  // Only version 1 selects the large layout; every other version, 0 included, gets the small one.
  out->large = fmt_version == 1;
  out->head_area = out->large ? 2048 : 840;
  out->tail_area = out->large ? 512 : 20;
  // The index area takes the tail, 1/256 of the block and up to a page, in whole pages.
  const uint64_t reserved = (uint64_t(out->tail_area) + blk_size / 256 + 4095) / 4096 * 4096;
  // Example: a 4096-byte small block reserves (20 + 16 + 4095) / 4096 * 4096 = 4096 bytes, which
  // is the whole block, so it has no geometry.
  if (reserved >= blk_size) {
    out->index_offset = 0;
    return false;
  }
  // Example: a large 0x10000000-byte block reserves (512 + 1048576 + 4095) / 4096 * 4096 = 1052672
  // bytes, so the index starts at 267382784.
  out->index_offset = blk_size - reserved;
  // The frame area must be at least one byte, so an index starting exactly at head_area is
  // refused.
  return out->index_offset > out->head_area;
}

bool IsPartHeadUsable(const PartHead& head, uint64_t part_length) {
  BlockGeometry geo;
  if (!MakeBlockGeometry(head.BlkSize, head.FmtVersion, &geo)) return false;
  if (head.BlkCount == 0 || head.BlkCount > kMaxBlockCount) return false;
  // Computed in 64 bits; with at most 65536 blocks of under 4 GiB each, the product cannot
  // overflow.
  const uint64_t blocks_end = kFirstBlockOffset + uint64_t(head.BlkCount) * head.BlkSize;
  if (blocks_end > part_length) return false;
  // The bitmap holds one bit per block, rounded up to whole bytes, and the counter table holds one
  // byte per block.
  const uint64_t bitmap_end = uint64_t(head.BBTabOffs) + (uint64_t(head.BlkCount) + 7) / 8;
  const uint64_t counter_end = uint64_t(head.BBCounterOffs) + head.BlkCount;
  return bitmap_end <= part_length && counter_end <= part_length;
}

void DecodeBlockHead(const uint8_t* raw, BlockHead* out) {
  out->ValidFlag = le::U32(raw + 0);
  out->RecTime = le::U32(raw + 4);
  out->RecSeq = le::U32(raw + 8);
  out->pre_RecTime = le::U32(raw + 12);
  out->AlmDelayTime = le::U32(raw + 16);
  std::memcpy(out->VehicleNum, raw + 20, 16);
  std::memcpy(out->VehicleID, raw + 36, 32);
  out->media_chn_bitmap = le::U32(raw + 68);
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
    // The 32 entries of 24 bytes end at byte 840, the head's size; bytes 22 and 23 of each entry
    // are not read.
    const uint8_t* p = raw + 72 + ch * 24;
    ChannelProp& prop = out->prop[ch];
    prop.Bitrate = int32_t(le::U32(p + 0));
    prop.VType = p[4];
    prop.FrameRate = p[5];
    prop.Resolution = p[6];
    prop.gop = p[7];
    prop.Sample = le::U32(p + 8);
    prop.BitWidth = le::U32(p + 12);
    prop.audio_frame_len = le::U32(p + 16);
    prop.AType = p[20];
    prop.reserved = p[21];
  }
}

void DecodeBlockHeadExt(const uint8_t* raw, BlockHeadExt* out) {
  out->ChnStoreMode = le::U32(raw + 0);
  out->ChnStoreMap = le::U32(raw + 4);
}

void DecodeBlockTail(const uint8_t* raw, BlockTail* out) {
  out->word0 = le::U32(raw + 0);
  out->continuation = le::U32(raw + 4);
  out->RecSeq = le::U32(raw + 8);
  out->StartTime = le::U32(raw + 12);
  out->EndTime = le::U32(raw + 16);
}

void DecodeExTail(const uint8_t* raw, ExTail* out) {
  out->ExRecSeq = le::U32(raw + 0);
  out->ExStartTime = le::U32(raw + 4);
  out->ExEndTime = le::U32(raw + 8);
}

void DecodeFrameHead(const uint8_t* raw, FrameHead* out) {
  out->pts = int64_t(le::U64(raw + 0));
  out->magic = le::U32(raw + 8);
  out->type = le::U32(raw + 12);
  out->channel = le::U32(raw + 16);
  out->size = le::U32(raw + 20);
}

bool IsEndMarker(const FrameHead& head) {
  // The pts must equal 0xFFFFFFFF exactly, with its upper four bytes zero, and the other four
  // words must be all ones.
  return head.pts == int64_t(0xFFFFFFFFu) && head.magic == 0xFFFFFFFFu && head.type == 0xFFFFFFFFu &&
         head.channel == 0xFFFFFFFFu && head.size == 0xFFFFFFFFu;
}

void DecodeIFrameEntry(const uint8_t* raw, IFrameEntry* out) {
  out->pts = int64_t(le::U64(raw + 0));
  out->pos = le::U32(raw + 8);
}

void DecodeRecSegEntry(const uint8_t* raw, RecSegEntry* out) {
  out->s = le::U32(raw + 0);
  out->e = le::U32(raw + 4);
  out->spos = le::U32(raw + 8);
  out->epos = le::U32(raw + 12);
  out->totalsize = le::U32(raw + 16);
}

void DecodeEventEntry(const uint8_t* raw, EventEntry* out) {
  out->type = le::U64(raw + 0);
  out->pts = int64_t(le::U64(raw + 8));
  out->pos = le::U32(raw + 16);
}

void DecodeBlockIndex(const uint8_t* raw, BlockIndex* out) {
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
    // The counts hold 32 I-frame counts, then 32 segment counts, then the event count at byte 256:
    // 65 words in all.
    out->iframe_count[ch] = le::U32(raw + 4 * ch);
    out->seg_count[ch] = le::U32(raw + 4 * (kChannelCount + ch));
  }
  out->event_count = le::U32(raw + 4 * 2 * kChannelCount);
}

void DecodeEventFramePayload(const uint8_t* raw, EventFramePayload* out) {
  out->type = le::U64(raw + 0);
  // Byte 8 is skipped, and any value other than 1 in byte 9 counts as not indexed.
  out->indexed = raw[9] == 1;
}

}  // namespace trevask
