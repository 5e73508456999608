/*
 * Lays out recorder partition images byte by byte through an ImageSink, a sparse file or memory.
 * WriteHead must run first: it sizes the sink to the whole partition and writes the head and
 * bad-block tables. Each WriteBlock then builds one block's head, frame area, index and tail in
 * memory, checks they fit their regions and writes only those ranges, reporting where frames and
 * segments landed. WriteMbr puts a partition table in front for disk images.
 */
#include "tools/sample/RecorderImage.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace qorsample {

namespace {

void Put32(std::vector<uint8_t>& buf, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) buf[at + i] = uint8_t(v >> (8 * i));
}
void Put64(std::vector<uint8_t>& buf, size_t at, uint64_t v) {
  Put32(buf, at, uint32_t(v));
  Put32(buf, at + 4, uint32_t(v >> 32));
}
// Copies at most field bytes with no terminator; the rest keeps the buffer's zeros, and text as
// long as the field leaves no zero.
void PutText(std::vector<uint8_t>& buf, size_t at, const std::string& text, size_t field) {
  std::memcpy(buf.data() + at, text.data(), std::min(text.size(), field));
}

int64_t Seconds(int64_t pts_us) { return pts_us / 1000000; }

// Padding is off and only whole 16-byte blocks are processed, so output length equals input; of 40
// bytes, 32 are ciphered and the last 8 stay clear.
void AesEcb(bool encrypt, const uint8_t key[32], uint8_t* data, size_t len) {
  const size_t whole = len / 16 * 16;
  if (whole == 0) return;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int out = 0;
  EVP_CipherInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, data, &out, data, int(whole));
  EVP_CIPHER_CTX_free(ctx);
}

}  // namespace

void EncipherAes256Ecb(const uint8_t key[32], uint8_t* data, size_t len) { AesEcb(true, key, data, len); }
void DecipherAes256Ecb(const uint8_t key[32], uint8_t* data, size_t len) { AesEcb(false, key, data, len); }

FramePlan MakeFrame(int64_t seconds, uint32_t type, uint32_t channel, uint32_t size, uint32_t seed) {
  FramePlan f;
  f.pts_us = seconds * 1000000;
  f.type = type;
  f.channel = channel;
  f.payload.resize(size);
  uint32_t x = seed * 2654435761u + uint32_t(seconds) * 40503u + channel * 977u + type + size;
  for (uint32_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    f.payload[i] = uint8_t(x >> 16);
  }
  return f;
}

FramePlan MakeEventFrame(int64_t seconds, uint32_t channel, uint64_t type_mask) {
  FramePlan f;
  f.pts_us = seconds * 1000000;
  f.type = 4;
  f.channel = channel;
  f.payload.assign(32, 0);
  Put64(f.payload, 0, type_mask);
  // Byte 9 = 1 is what WriteBlock checks before listing a type-4 frame as an event.
  f.payload[9] = 1;
  return f;
}

std::vector<uint8_t> EndMarkerBytes() {
  std::vector<uint8_t> m(24, 0xFF);
  Put64(m, 0, 0xFFFFFFFFull);
  return m;
}

FileSink::FileSink(const std::string& path, bool truncate) {
  // O_RDWR lets an existing image be patched; on failure fd_ stays negative and ok() is false.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
}

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSink::WriteAt(const void* data, size_t len, uint64_t offset) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // pwrite may write less than asked, so the rest is retried at the advanced offset; a zero or
  // failed write returns false.
  while (len > 0) {
    const ssize_t n = ::pwrite(fd_, p, len, off_t(offset));
    if (n <= 0) return false;
    p += n;
    len -= size_t(n);
    offset += uint64_t(n);
  }
  return true;
}

// Growing with ftruncate leaves a hole, so the size takes no disk space until ranges are written.
bool FileSink::SetSize(uint64_t size) { return ::ftruncate(fd_, off_t(size)) == 0; }

bool MemorySink::WriteAt(const void* data, size_t len, uint64_t offset) {
  if (offset + len > bytes_.size()) bytes_.resize(offset + len, 0);
  std::memcpy(bytes_.data() + offset, data, len);
  return true;
}

bool MemorySink::SetSize(uint64_t size) {
  bytes_.resize(size, 0);
  return true;
}

ImageWriter::ImageWriter(ImageSink* sink, const PartPlan& part, uint64_t part_offset)
    : sink_(sink), part_(part), part_offset_(part_offset) {}

uint64_t ImageWriter::PartLength() const {
  // With the default plan: 0x800000 + 4 x 64 KiB + 0x800000 = 0x1040000 bytes.
  return kBlocksStart + uint64_t(part_.blk_count) * part_.blk_size + part_.extra_length;
}

uint64_t ImageWriter::IndexOffset() const {
  // Reserves the tail plus blk_size/256 bytes, rounded up to 4 KiB; for version 1 with 64 KiB
  // blocks, 512 + 256 = 768 rounds to 4096, so the index starts at 61440.
  const uint64_t reserved = (uint64_t(TailArea()) + part_.blk_size / 256 + 4095) / 4096 * 4096;
  return part_.blk_size - reserved;
}

bool ImageWriter::Poke(uint64_t part_offset, const void* data, size_t len) {
  return sink_->WriteAt(data, len, part_offset_ + part_offset);
}

bool ImageWriter::PokeLE32(uint64_t part_offset, uint32_t value) {
  std::vector<uint8_t> b(4);
  Put32(b, 0, value);
  return Poke(part_offset, b.data(), 4);
}

bool ImageWriter::PokeLE64(uint64_t part_offset, uint64_t value) {
  std::vector<uint8_t> b(8);
  Put64(b, 0, value);
  return Poke(part_offset, b.data(), 8);
}

bool ImageWriter::WriteHead() {
  // Sizing first makes the whole partition exist, sparse, before any range is written.
  if (!sink_->SetSize(part_offset_ + PartLength())) return false;
  std::vector<uint8_t> head(512, 0);
  Put32(head, 0, part_.format_flag);
  Put32(head, 4, part_.fmt_version);
  Put32(head, 8, part_.blk_count);
  Put32(head, 12, part_.blk_size);
  Put32(head, 16, part_.bb_tab_offs);
  Put32(head, 20, part_.bb_counter_offs);
  Put32(head, 24, part_.bb_tab_bak_offs);
  Put32(head, 28, part_.bb_counter_bak_offs);
  PutText(head, 32, part_.description, 32);
  Put32(head, 64, part_.encrypt);
  Put32(head, 68, part_.encrypt_map);
  PutText(head, 72, part_.cipher_code, 128);
  if (!Poke(0, head.data(), head.size())) return false;

  // One bit per block, lowest bit first in each byte; block numbers at or past blk_count are
  // ignored.
  std::vector<uint8_t> bitmap((uint64_t(part_.blk_count) + 7) / 8, 0);
  for (uint32_t b : part_.bad_blocks)
    if (b < part_.blk_count) bitmap[b / 8] |= uint8_t(1u << (b % 8));
  std::vector<uint8_t> counters(part_.blk_count, 0);
  for (const auto& d : part_.deleted_blocks)
    if (d.first < part_.blk_count) counters[d.first] = d.second;
  // The backup table offsets are only recorded in the head; nothing is written at them.
  return Poke(part_.bb_tab_offs, bitmap.data(), bitmap.size()) &&
         Poke(part_.bb_counter_offs, counters.data(), counters.size());
}

bool ImageWriter::WriteBlock(uint32_t index, const BlockPlan& block, BlockLayout* layout_out) {
  BlockLayout layout;
  layout.block_offset = BlockOffset(index);
  const bool large = part_.fmt_version == 1;
  uint8_t key[32] = {};
  // The AES key is cipher_code's first 32 bytes, zero-filled past its end.
  std::memcpy(key, part_.cipher_code.data(), std::min<size_t>(part_.cipher_code.size(), 32));

  // Frame area: frames back to back, then the end marker.
  size_t area_bytes = block.end_marker ? 24 : 0;
  for (const FramePlan& f : block.frames) area_bytes += 24 + f.payload.size();
  std::vector<uint8_t> area(area_bytes, 0);
  size_t pos = 0;
  uint32_t bitmap = 0;
  for (const FramePlan& f : block.frames) {
    layout.frame_pos.push_back(uint32_t(pos));
    // Each frame head is 24 bytes: pts, a fixed marker, type, channel and payload size.
    Put64(area, pos, uint64_t(f.pts_us));
    Put32(area, pos + 8, 0xAA55AA55u);
    Put32(area, pos + 12, f.type);
    Put32(area, pos + 16, f.channel);
    Put32(area, pos + 20, uint32_t(f.payload.size()));
    if (!f.payload.empty()) std::memcpy(area.data() + pos + 24, f.payload.data(), f.payload.size());
    // With encrypt 2 only video payloads (types 0-2) are enciphered, in place after the copy, and
    // only their whole 16-byte blocks.
    if (part_.encrypt == 2 && f.type < 3) EncipherAes256Ecb(key, area.data() + pos + 24, f.payload.size());
    // Channels 32 and up are written but kept out of the bitmap and the index.
    if (f.channel < 32) bitmap |= 1u << f.channel;
    pos += 24 + f.payload.size();
  }
  layout.frame_area_end = uint32_t(pos);
  if (block.end_marker) {
    const std::vector<uint8_t> marker = EndMarkerBytes();
    std::memcpy(area.data() + pos, marker.data(), marker.size());
  }
  if (block.explicit_bitmap) bitmap = block.chn_bitmap;

  // Index: key frames, segments (split at video gaps of 16 s or more) and listed events.
  const size_t indexed = std::min(block.indexed_frames, block.frames.size());
  std::vector<std::pair<int64_t, uint32_t>> iframes[32];
  std::vector<SegmentPlan> segments[32];
  std::vector<std::pair<const FramePlan*, uint32_t>> events;
  int64_t last_video[32];
  bool has_segment[32] = {};
  int64_t min_t = INT64_MAX, max_t = INT64_MIN;
  // Every frame counts for the block's start and end times, but only the first indexed frames
  // enter the index.
  for (size_t i = 0; i < block.frames.size(); ++i) {
    const FramePlan& f = block.frames[i];
    const int64_t t = Seconds(f.pts_us);
    min_t = std::min(min_t, t);
    max_t = std::max(max_t, t);
    if (i >= indexed || f.channel >= 32) continue;
    const uint32_t fp = layout.frame_pos[i];
    const uint32_t ch = f.channel;
    if (f.type == 1) iframes[ch].push_back({f.pts_us, fp});
    if (f.type == 4 && f.payload.size() >= 10 && f.payload[9] == 1) events.push_back({&f, fp});
    const bool video = f.type < 3;
    // A channel's first indexed frame opens its first segment, so last_video is read only once
    // set. A video frame 16 s or more after the channel's last video opens another: video at 10,
    // 20, 40 gives segments 10-20 and 40-40.
    if (!has_segment[ch] || (video && t - last_video[ch] >= 16)) {
      SegmentPlan seg;
      seg.s = seg.e = uint32_t(t);
      seg.spos = fp;
      segments[ch].push_back(seg);
      has_segment[ch] = true;
      last_video[ch] = t;
    }
    SegmentPlan& seg = segments[ch].back();
    if (video) {
      last_video[ch] = t;
      seg.e = std::max<uint32_t>(seg.e, uint32_t(t));
    }
    // Non-video frames stretch a segment's end position and size but not its end time.
    seg.epos = fp + 24 + uint32_t(f.payload.size());
    seg.totalsize += 24 + uint32_t(f.payload.size());
  }
  for (const auto& o : block.segments_override) {
    // Overrides replace segments after they are computed, so the index and the layout both carry
    // them.
    if (o.first < 32) segments[o.first] = o.second;
  }
  for (uint32_t ch = 0; ch < 32; ++ch)
    if (!segments[ch].empty()) layout.segments[ch] = segments[ch];

  const uint64_t x = IndexOffset();
  const uint64_t tail_pos = part_.blk_size - TailArea();
  std::vector<uint8_t> idx;
  if (block.index != IndexKind::kNone) {
    // A fixed 260-byte header: 32 key-frame counts, 32 segment counts, then the event count at
    // byte 256; counts include channels outside the bitmap.
    idx.assign(260, 0);
    for (uint32_t ch = 0; ch < 32; ++ch) {
      Put32(idx, ch * 4, uint32_t(iframes[ch].size()));
      Put32(idx, (32 + ch) * 4, uint32_t(segments[ch].size()));
    }
    Put32(idx, 64 * 4, uint32_t(events.size()));
    // Arrays only for channels the block's bitmap names.
    for (uint32_t ch = 0; ch < 32; ++ch) {
      if (!((bitmap >> ch) & 1u)) continue;
      // Key-frame entries are 16 bytes: pts in microseconds, frame position, four zero bytes.
      for (const auto& e : iframes[ch]) {
        const size_t at = idx.size();
        idx.resize(at + 16, 0);
        Put64(idx, at, uint64_t(e.first));
        Put32(idx, at + 8, e.second);
      }
    }
    for (uint32_t ch = 0; ch < 32; ++ch) {
      if (!((bitmap >> ch) & 1u)) continue;
      for (const SegmentPlan& s : segments[ch]) {
        const size_t at = idx.size();
        idx.resize(at + 20, 0);
        Put32(idx, at, s.s);
        Put32(idx, at + 4, s.e);
        Put32(idx, at + 8, s.spos);
        Put32(idx, at + 12, s.epos);
        Put32(idx, at + 16, s.totalsize);
      }
    }
    // Events are listed whatever the bitmap, 24 bytes each: mask, pts, frame position, four zero
    // bytes.
    for (const auto& e : events) {
      const size_t at = idx.size();
      idx.resize(at + 24, 0);
      uint64_t mask = 0;
      for (int b = 7; b >= 0; --b) mask = (mask << 8) | e.first->payload[size_t(b)];
      Put64(idx, at, mask);
      Put64(idx, at + 8, uint64_t(e.first->pts_us));
      Put32(idx, at + 16, e.second);
    }
  }

  // The head holds 32 channel records of 24 bytes from offset 72, ending at 840; version 1 adds
  // the store mode and map after them.
  std::vector<uint8_t> head(large ? 904 : 840, 0);
  Put32(head, 0, block.valid_flag);
  Put32(head, 4, block.rec_time);
  Put32(head, 8, block.rec_seq);
  Put32(head, 12, block.pre_rec_time);
  Put32(head, 16, block.alm_delay_time);
  PutText(head, 20, block.vehicle_num, 16);
  PutText(head, 36, block.vehicle_id, 32);
  Put32(head, 68, bitmap);
  for (uint32_t ch = 0; ch < 32; ++ch) {
    const ChannelPropPlan& p = block.prop[ch];
    const size_t at = 72 + ch * 24;
    Put32(head, at, uint32_t(p.bitrate));
    head[at + 4] = p.vtype;
    head[at + 5] = p.frame_rate;
    head[at + 6] = p.resolution;
    head[at + 7] = p.gop;
    Put32(head, at + 8, p.sample);
    Put32(head, at + 12, p.bit_width);
    Put32(head, at + 16, p.audio_frame_len);
    head[at + 20] = p.atype;
    head[at + 21] = p.reserved;
  }
  if (large) {
    Put32(head, 840, block.chn_store_mode);
    Put32(head, 844, block.chn_store_map);
  }

  std::vector<uint8_t> tail(large ? 32 : 20, 0);
  Put32(tail, 0, block.tail_word0);
  Put32(tail, 4, block.tail_continuation);
  // The times span all frames, indexed or not, and are 0 for an empty block.
  const uint32_t start_time = block.frames.empty() ? 0 : uint32_t(min_t);
  const uint32_t end_time = block.frames.empty() ? 0 : uint32_t(max_t);
  // kComplete repeats rec_seq and the times at 8-16; kExtended on version 1 puts them at 20-28
  // with a different word at 8; otherwise only the first two words are set.
  if (block.index == IndexKind::kComplete) {
    Put32(tail, 8, block.rec_seq);
    Put32(tail, 12, start_time);
    Put32(tail, 16, end_time);
  } else if (block.index == IndexKind::kExtended && large) {
    Put32(tail, 8, block.rec_seq + 1000);  // anything but the head's
    Put32(tail, 20, block.rec_seq);
    Put32(tail, 24, start_time);
    Put32(tail, 28, end_time);
  }

  // The layout is reported even when the block then proves too large.
  if (layout_out) *layout_out = layout;
  const uint64_t base = layout.block_offset;
  // The frame area must fit between the head area and the index, the index between its offset and
  // the tail: for version 1 with 64 KiB blocks, 59392 and 3584 bytes.
  if (area.size() > x - HeadArea() || idx.size() > tail_pos - x) return false;  // does not fit
  // Only these four ranges are written, so the gaps in a file image stay holes.
  return Poke(base, head.data(), head.size()) && (area.empty() || Poke(base + HeadArea(), area.data(), area.size())) &&
         (idx.empty() || Poke(base + x, idx.data(), idx.size())) && Poke(base + tail_pos, tail.data(), tail.size());
}

bool WriteMbr(ImageSink* sink, const std::vector<MbrPartition>& partitions) {
  if (partitions.size() > 4) return false;
  std::vector<uint8_t> mbr(512, 0);
  for (size_t i = 0; i < partitions.size(); ++i) {
    const MbrPartition& p = partitions[i];
    const uint64_t lba = p.offset / 512, sectors = p.length / 512;
    // Entries need whole sectors and a start and length that fit 32-bit fields.
    if (p.offset % 512 || p.length % 512 || lba > UINT32_MAX || sectors > UINT32_MAX) return false;
    const size_t at = 446 + 16 * i;
    // Addresses beyond what cylinder-head-sector fields can hold, as current tools write them.
    mbr[at + 1] = 0xFE;
    mbr[at + 2] = 0xFF;
    mbr[at + 3] = 0xFF;
    mbr[at + 4] = p.type;
    mbr[at + 5] = 0xFE;
    mbr[at + 6] = 0xFF;
    mbr[at + 7] = 0xFF;
    Put32(mbr, at + 8, uint32_t(lba));
    Put32(mbr, at + 12, uint32_t(sectors));
  }
  Put32(mbr, 440, 0x51A3B1E5u);  // disk signature
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  return sink->WriteAt(mbr.data(), mbr.size(), 0);
}

bool WriteImageFile(const std::string& path, const PartPlan& part, const std::vector<BlockPlan>& blocks,
                    std::vector<BlockLayout>* layouts) {
  FileSink sink(path);
  if (!sink.ok()) return false;
  ImageWriter writer(&sink, part);
  if (!writer.WriteHead()) return false;
  if (layouts) layouts->clear();
  // Plans past blk_count are ignored; a failing block stops the build, leaving layouts with the
  // blocks before it.
  for (size_t i = 0; i < blocks.size() && i < part.blk_count; ++i) {
    BlockLayout layout;
    if (!writer.WriteBlock(uint32_t(i), blocks[i], &layout)) return false;
    if (layouts) layouts->push_back(layout);
  }
  return true;
}

}  // namespace qorsample
