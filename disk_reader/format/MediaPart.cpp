#include "disk_reader/format/MediaPart.h"

#include <cstring>

#include "common/le_bytes.h"

namespace trevask {

uint32_t ExpectedFormatFlag(uint32_t part_kind) {
  return (part_kind == 19 || part_kind == 34 || part_kind == 52) ? kMediaPartFlag : kOtherPartFlag;
}

void DecodePartHead(const uint8_t* raw, PartHead* out) {
  out->format_flag = le::U32(raw + 0);
  out->fmt_version = le::U32(raw + 4);
  out->blk_count = le::U32(raw + 8);
  out->blk_size = le::U32(raw + 12);
  out->bb_tab_offs = le::U32(raw + 16);
  out->bb_counter_offs = le::U32(raw + 20);
  out->bb_tab_bak_offs = le::U32(raw + 24);
  out->bb_counter_bak_offs = le::U32(raw + 28);
  std::memcpy(out->description, raw + 32, 32);
  out->description[32] = '\0';
  out->encrypt = le::U32(raw + 64);
  out->encrypt_map = le::U32(raw + 68);
  std::memcpy(out->cipher_code, raw + 72, kCipherCodeSize);
}

bool MakeBlockGeometry(uint32_t blk_size, uint32_t fmt_version, BlockGeometry* out) {
  out->blk_size = blk_size;
  out->large = fmt_version == 1;
  out->head_area = out->large ? 2048 : 840;
  out->tail_area = out->large ? 512 : 20;
  // The index area takes the tail, 1/256 of the block and up to a page, in whole pages.
  const uint64_t reserved = (uint64_t(out->tail_area) + blk_size / 256 + 4095) / 4096 * 4096;
  if (reserved >= blk_size) {
    out->index_offset = 0;
    return false;
  }
  out->index_offset = blk_size - reserved;
  return out->index_offset > out->head_area;
}

bool IsPartHeadUsable(const PartHead& head, uint64_t part_length) {
  BlockGeometry geo;
  if (!MakeBlockGeometry(head.blk_size, head.fmt_version, &geo)) return false;
  if (head.blk_count == 0 || head.blk_count > kMaxBlockCount) return false;
  const uint64_t blocks_end = kFirstBlockOffset + uint64_t(head.blk_count) * head.blk_size;
  if (blocks_end > part_length) return false;
  const uint64_t bitmap_end = uint64_t(head.bb_tab_offs) + (uint64_t(head.blk_count) + 7) / 8;
  const uint64_t counter_end = uint64_t(head.bb_counter_offs) + head.blk_count;
  return bitmap_end <= part_length && counter_end <= part_length;
}

void DecodeBlockHead(const uint8_t* raw, BlockHead* out) {
  out->valid_flag = le::U32(raw + 0);
  out->rec_time = le::U32(raw + 4);
  out->rec_seq = le::U32(raw + 8);
  out->pre_rec_time = le::U32(raw + 12);
  out->alm_delay_time = le::U32(raw + 16);
  std::memcpy(out->vehicle_num, raw + 20, 16);
  std::memcpy(out->vehicle_id, raw + 36, 32);
  out->chn_bitmap = le::U32(raw + 68);
  for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
    const uint8_t* p = raw + 72 + ch * 24;
    ChannelProp& prop = out->prop[ch];
    prop.bitrate = int32_t(le::U32(p + 0));
    prop.vtype = p[4];
    prop.frame_rate = p[5];
    prop.resolution = p[6];
    prop.gop = p[7];
    prop.sample = le::U32(p + 8);
    prop.bit_width = le::U32(p + 12);
    prop.audio_frame_len = le::U32(p + 16);
    prop.atype = p[20];
    prop.reserved = p[21];
  }
}

void DecodeBlockTail(const uint8_t* raw, BlockTail* out) {
  out->word0 = le::U32(raw + 0);
  out->continuation = le::U32(raw + 4);
  out->rec_seq = le::U32(raw + 8);
  out->start_time = le::U32(raw + 12);
  out->end_time = le::U32(raw + 16);
}

void DecodeExTail(const uint8_t* raw, ExTail* out) {
  out->rec_seq = le::U32(raw + 0);
  out->start_time = le::U32(raw + 4);
  out->end_time = le::U32(raw + 8);
}

void DecodeFrameHead(const uint8_t* raw, FrameHead* out) {
  out->pts = int64_t(le::U64(raw + 0));
  out->magic = le::U32(raw + 8);
  out->type = le::U32(raw + 12);
  out->channel = le::U32(raw + 16);
  out->size = le::U32(raw + 20);
}

bool IsEndMarker(const FrameHead& head) {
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

}  // namespace trevask
