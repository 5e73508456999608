// Writer of recorder partition images, for the sample disk and the tests. It lays out the
// partition head, the bad-block tables and blocks (head, frames, index, tail) byte by byte
// at their offsets, independently of the disk reader's decoders, so the readers can be
// checked against it. Blocks are written one at a time and only the bytes that carry data
// are written, so images on disk stay sparse.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorsample {

constexpr uint32_t kMediaFlag = 0xAA55AA50u;
constexpr uint32_t kValid = 0xAA55AA55u;
constexpr uint64_t kBlocksStart = 0x800000;

struct FramePlan {
  int64_t pts_us = 0;
  uint32_t type = 0;  // 0, 1 (key), 2 video; 3 audio; 4 event; 5 info
  uint32_t channel = 0;
  std::vector<uint8_t> payload;  // clear bytes; enciphered on writing when the part asks
};

// A frame whose payload is a deterministic pattern of the given size.
FramePlan MakeFrame(int64_t seconds, uint32_t type, uint32_t channel, uint32_t size, uint32_t seed = 0);
// An event frame listed by the index (payload byte 9 = 1) with the given type mask.
FramePlan MakeEventFrame(int64_t seconds, uint32_t channel, uint64_t type_mask);

struct SegmentPlan {
  uint32_t s = 0, e = 0, spos = 0, epos = 0, totalsize = 0;
};

struct ChannelPropPlan {
  int32_t bitrate = 0;
  uint8_t vtype = 0, frame_rate = 0, resolution = 0, gop = 0;
  uint32_t sample = 0, bit_width = 0, audio_frame_len = 0;
  uint8_t atype = 0, reserved = 0;
};

enum class IndexKind { kComplete, kExtended, kNone };

struct BlockPlan {
  uint32_t valid_flag = kValid;
  uint32_t rec_time = 0;
  uint32_t rec_seq = 0;
  uint32_t pre_rec_time = 0;
  uint32_t alm_delay_time = 0;
  std::string vehicle_num;
  std::string vehicle_id;
  bool explicit_bitmap = false;  // false: the channels that have frames
  uint32_t chn_bitmap = 0;
  ChannelPropPlan prop[32];
  uint32_t chn_store_mode = 0, chn_store_map = 0;
  std::vector<FramePlan> frames;
  bool end_marker = true;
  IndexKind index = IndexKind::kComplete;
  size_t indexed_frames = SIZE_MAX;  // extended index: frames the stored index covers
  // Replaces the computed segments of a channel.
  std::map<uint32_t, std::vector<SegmentPlan>> segments_override;
  uint32_t tail_word0 = 0;
  uint32_t tail_continuation = 0;
};

struct PartPlan {
  uint32_t format_flag = kMediaFlag;
  uint32_t fmt_version = 1;
  uint32_t blk_count = 4;
  uint32_t blk_size = 64 * 1024;
  uint32_t bb_tab_offs = 0x200000;
  uint32_t bb_counter_offs = 0x300000;
  uint32_t bb_tab_bak_offs = 0;
  uint32_t bb_counter_bak_offs = 0;
  std::string description = "Media Part V1.1.1.1";
  uint32_t encrypt = 0;
  uint32_t encrypt_map = 0;
  std::string cipher_code;
  std::vector<uint32_t> bad_blocks;                  // bitmap bits set
  std::map<uint32_t, uint8_t> deleted_blocks;        // counter table bytes
  uint64_t extra_length = 0x800000;                  // bytes after the last block
};

// Where the writer put a block's frames and what its index holds.
struct BlockLayout {
  uint64_t block_offset = 0;           // part offset of the block
  std::vector<uint32_t> frame_pos;     // frame-area offset of each frame's head
  std::map<uint32_t, std::vector<SegmentPlan>> segments;
  uint32_t frame_area_end = 0;         // frame-area offset after the last frame
};

class ImageSink {
 public:
  virtual ~ImageSink() = default;
  virtual bool WriteAt(const void* data, size_t len, uint64_t offset) = 0;
  virtual bool SetSize(uint64_t size) = 0;
};

// A sparse file: only written ranges take space.
class FileSink : public ImageSink {
 public:
  // truncate = false opens an existing image for patching.
  explicit FileSink(const std::string& path, bool truncate = true);
  ~FileSink() override;
  bool ok() const { return fd_ >= 0; }
  bool WriteAt(const void* data, size_t len, uint64_t offset) override;
  bool SetSize(uint64_t size) override;

 private:
  int fd_ = -1;
};

class MemorySink : public ImageSink {
 public:
  bool WriteAt(const void* data, size_t len, uint64_t offset) override;
  bool SetSize(uint64_t size) override;
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class ImageWriter {
 public:
  // part_offset: where the partition starts in the sink (a disk image with a partition
  // table in front, or 0 for a partition image).
  ImageWriter(ImageSink* sink, const PartPlan& part, uint64_t part_offset = 0);

  // Head, bad-block tables and the sink's size.
  bool WriteHead();
  bool WriteBlock(uint32_t index, const BlockPlan& block, BlockLayout* layout = nullptr);

  uint64_t PartLength() const;
  uint64_t BlockOffset(uint32_t index) const { return kBlocksStart + uint64_t(index) * part_.blk_size; }
  uint32_t HeadArea() const { return part_.fmt_version == 1 ? 2048 : 840; }
  uint32_t TailArea() const { return part_.fmt_version == 1 ? 512 : 20; }
  uint64_t IndexOffset() const;

  // Raw patches at partition offsets, for damaged images.
  bool Poke(uint64_t part_offset, const void* data, size_t len);
  bool PokeLE32(uint64_t part_offset, uint32_t value);
  bool PokeLE64(uint64_t part_offset, uint64_t value);

 private:
  ImageSink* sink_;
  PartPlan part_;
  uint64_t part_offset_;
};

// One primary entry of a master boot record.
struct MbrPartition {
  uint64_t offset = 0;  // bytes, a multiple of 512
  uint64_t length = 0;  // bytes, a multiple of 512
  uint8_t type = 0x07;
};
// Writes a master boot record with up to four primary entries at the sink's start.
bool WriteMbr(ImageSink* sink, const std::vector<MbrPartition>& partitions);

// Builds a whole partition image in a file; false on a write failure.
bool WriteImageFile(const std::string& path, const PartPlan& part, const std::vector<BlockPlan>& blocks,
                    std::vector<BlockLayout>* layouts = nullptr);

// AES-256-ECB over the whole 16-byte blocks of data, in place (as the recorder stores them).
void EncipherAes256Ecb(const uint8_t key[32], uint8_t* data, size_t len);
void DecipherAes256Ecb(const uint8_t key[32], uint8_t* data, size_t len);

// The 24-byte end marker of a block's frame data.
std::vector<uint8_t> EndMarkerBytes();

}  // namespace qorsample
