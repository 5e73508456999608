// Test-only writer of recorder partition images for the search side. Every field is put
// at its byte offset by hand, independently of the library's decoders.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace searchtest {

constexpr uint32_t kMediaFlag = 0xAA55AA50u;
constexpr uint32_t kValid = 0xAA55AA55u;
constexpr uint64_t kFirstBlock = 0x800000;

struct Seg {
  uint32_t s, e, spos, epos, totalsize;
};
struct IFrame {
  int64_t pts;
  uint32_t pos;
};
struct Event {
  uint64_t type;
  int64_t pts;
  uint32_t pos;
};
struct Frame {
  int64_t pts;
  uint32_t type;
  uint32_t channel;
  uint32_t size;
  std::vector<uint8_t> payload;  // zero-padded or cut to size
};

enum class IndexState { kComplete, kExtended, kNone };

struct Block {
  bool valid = true;
  uint32_t rec_time = 0;
  uint32_t rec_seq = 0;
  uint32_t pre = 10;
  uint32_t post = 30;
  uint32_t chn_bitmap = 0;
  std::string vehicle_num;
  std::string vehicle_id;
  IndexState index = IndexState::kComplete;
  uint32_t tail_start = 0;
  uint32_t tail_end = 0;
  uint32_t tail_word1 = 0;
  uint32_t chn_store_mode = 0;
  uint32_t chn_store_map = 0;
  std::map<uint32_t, std::vector<Seg>> segs;
  std::map<uint32_t, std::vector<IFrame>> iframes;
  std::vector<Event> events;
  std::vector<Frame> frames;  // written from the frame area's start, back to back
  // Raw counts written instead of the ones the arrays give (index, value).
  std::map<uint32_t, uint32_t> count_override;
};

struct Part {
  uint32_t flag = kMediaFlag;
  uint32_t fmt_version = 1;
  uint32_t blk_size = 0x10000;
  uint32_t blk_count = 0;  // 0: as many as blocks
  uint32_t encrypt = 0;
  uint32_t encrypt_map = 0;
  std::string cipher;
  std::string description = "Media Part V1.1.1.1";
  std::set<uint32_t> bad_bits;
  std::map<uint32_t, uint8_t> counters;
  std::vector<Block> blocks;
};

inline uint32_t HeadArea(const Part& p) { return p.fmt_version == 1 ? 2048 : 840; }
inline uint32_t TailArea(const Part& p) { return p.fmt_version == 1 ? 512 : 20; }
inline uint64_t IndexOffset(const Part& p) {
  return p.blk_size - (uint64_t(TailArea(p)) + p.blk_size / 256 + 4095) / 4096 * 4096;
}
// Frame-area offsets of the block's frames as WriteImage lays them out.
std::vector<uint32_t> FramePositions(const Block& b);
// Bytes of the partition image.
uint64_t PartBytes(const Part& p);

// Writes the partition at `offset` of the file (created or extended, sparse).
bool WriteImage(const std::string& path, const Part& p, uint64_t offset = 0);

// SHA-free content digest of a file (FNV-1a over every byte of its data and the offsets
// where its data lies), for "unchanged" checks. The holes of a sparse file are skipped, so
// large sparse images are cheap to compare, and a write of zeros into a hole shows too.
uint64_t FileDigest(const std::string& path);

// A dump callback (DiskDetailCallback) appending each formatted line to the std::string
// at `user`.
void CollectDumpText(void* user, const char* format, ...);

// A disk image with a partition table: MBR (primary and logical entries) or GPT.
struct TableEntry {
  uint64_t offset;  // bytes, multiple of 512
  uint64_t length;
  uint8_t mbr_type = 0x07;
  bool logical = false;  // MBR: inside the extended partition
  std::string gpt_type = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";
};
bool WriteMbrDisk(const std::string& path, uint64_t disk_bytes, const std::vector<TableEntry>& entries);
bool WriteGptDisk(const std::string& path, uint64_t disk_bytes, const std::vector<TableEntry>& entries);

}  // namespace searchtest
