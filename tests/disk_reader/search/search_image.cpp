/*
 * Builds disk images in a file for the search tests. WriteImage lays out one partition: a head, a
 * bad-block bitmap and a counter table, then for each block a head, a frame area, an index and a
 * tail. WriteMbrDisk and WriteGptDisk write partition tables that place such partitions on a
 * larger disk. All multi-byte fields go through the little-endian Put helpers, and the File
 * wrapper notes any short write, so each writer returns one ok result. FramePositions and
 * PartBytes give tests the offsets and sizes WriteImage uses, FileDigest hashes an image's data
 * extents, and CollectDumpText gathers printed dump text into a string.
 */
#include "tests/disk_reader/search/search_image.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace searchtest {
namespace {

// Stores the least significant byte first; for example, 0x01020304 becomes 04 03 02 01.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Opens with O_CREAT but not O_TRUNC, so writing over an existing file keeps any bytes that are
// not rewritten. ok() turns false when the open failed or when any pwrite wrote fewer bytes than
// asked, and writes after a failed open are skipped.
class File {
 public:
  explicit File(const std::string& path) { fd_ = ::open(path.c_str(), O_RDWR | O_CREAT, 0644); }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0 && ok_; }
  void Write(uint64_t at, const void* data, size_t n) {
    if (fd_ < 0) return;
    if (::pwrite(fd_, data, n, off_t(at)) != ssize_t(n)) ok_ = false;
  }
  void Write(uint64_t at, const std::vector<uint8_t>& v) { Write(at, v.data(), v.size()); }
  // Only grows the file, through ftruncate, and the new bytes read as zero. A file that is already
  // large enough is kept as it is, and a failed lseek does nothing.
  void Extend(uint64_t size) {
    const off_t cur = ::lseek(fd_, 0, SEEK_END);
    if (cur >= 0 && uint64_t(cur) < size && ::ftruncate(fd_, off_t(size)) != 0) ok_ = false;
  }

 private:
  int fd_ = -1;
  bool ok_ = true;
};

// Bitwise reflected CRC-32 with polynomial 0xEDB88320, an all-ones start and a final inversion;
// this is the check GPT headers and tables carry. 0u - (crc & 1u) is all ones when the low bit is
// set and zero otherwise, so the polynomial is applied without a branch.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Characters that are not hex digits read as 0.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// GUID text to its stored form: the first three fields little-endian, the rest as written.
void GuidBytes(const std::string& text, uint8_t* out) {
  std::string hex;
  for (char c : text) {
    if (c != '-') hex.push_back(c);
  }
  uint8_t b[16] = {};
  // Each pair of hex digits becomes one byte; once fewer than two digits remain, the remaining
  // bytes stay zero.
  for (int i = 0; i < 16 && size_t(2 * i + 1) < hex.size(); ++i) b[i] = uint8_t(Hex(hex[2 * i]) * 16 + Hex(hex[2 * i + 1]));
  const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) out[i] = b[order[i]];
}

// Fills a 16-byte partition table entry: fixed CHS bytes, the type at byte 4, and the start LBA
// and sector count at bytes 8 and 12, each cut to 32 bits.
void MbrEntry(uint8_t* e, uint8_t type, uint64_t lba, uint64_t sectors) {
  std::memset(e, 0, 16);
  e[1] = 0xFE;
  e[2] = 0xFF;
  e[3] = 0xFF;
  e[4] = type;
  e[5] = 0xFE;
  e[6] = 0xFF;
  e[7] = 0xFF;
  Put32(e + 8, uint32_t(lba));
  Put32(e + 12, uint32_t(sectors));
}

}  // namespace

// Offsets are relative to the start of the frame area, and each frame takes a 24-byte header plus
// its payload. For example, sizes 100 and 50 give offsets 0 and 124, and a third frame would start
// at 198.
std::vector<uint32_t> FramePositions(const Block& b) {
  std::vector<uint32_t> pos;
  uint32_t at = 0;
  for (const Frame& f : b.frames) {
    pos.push_back(at);
    at += 24 + f.size;
  }
  return pos;
}

// When blk_count is nonzero it overrides the number of blocks given, so an image can declare more
// blocks than it writes. The size is the space before the first block, plus the blocks, plus
// 0x800000 bytes after them.
uint64_t PartBytes(const Part& p) {
  const uint32_t n = p.blk_count ? p.blk_count : uint32_t(p.blocks.size());
  return kFirstBlock + uint64_t(n) * p.blk_size + 0x800000;
}

bool WriteImage(const std::string& path, const Part& p, uint64_t offset) {
  File f(path);
  const uint32_t n = p.blk_count ? p.blk_count : uint32_t(p.blocks.size());
  // The file is grown to the full partition first, so in a new file any block that is never
  // written reads as zero.
  f.Extend(offset + PartBytes(p));
  uint8_t head[512] = {};
  // The head holds the flag, the format version, the block count, the block size, and the offsets
  // of the bitmap and the counter table, which match the writes below. Description and cipher are
  // copied into the zeroed head without padding, cut to 32 and 128 bytes.
  Put32(head + 0, p.flag);
  Put32(head + 4, p.fmt_version);
  Put32(head + 8, n);
  Put32(head + 12, p.blk_size);
  Put32(head + 16, 0x200000);
  Put32(head + 20, 0x300000);
  std::memcpy(head + 32, p.description.data(), std::min<size_t>(32, p.description.size()));
  Put32(head + 64, p.encrypt);
  Put32(head + 68, p.encrypt_map);
  std::memcpy(head + 72, p.cipher.data(), std::min<size_t>(128, p.cipher.size()));
  f.Write(offset, head, sizeof(head));
  std::vector<uint8_t> bitmap((n + 7) / 8), counters(n);
  // One bit per block, low bit first, so block 6 sets 0x40 in byte 0; the counter table takes one
  // byte per block.
  for (uint32_t b : p.bad_bits) bitmap[b / 8] |= uint8_t(1u << (b % 8));
  for (auto& [b, v] : p.counters) counters[b] = v;
  f.Write(offset + 0x200000, bitmap);
  f.Write(offset + 0x300000, counters);

  const uint32_t head_area = HeadArea(p);
  const uint32_t tail_area = TailArea(p);
  const uint64_t x = IndexOffset(p);
  for (size_t i = 0; i < p.blocks.size(); ++i) {
    const Block& b = p.blocks[i];
    // Blocks sit back to back from kFirstBlock; when blk_count exceeds the number of blocks given,
    // the rest stay zero.
    const uint64_t base = offset + kFirstBlock + uint64_t(i) * p.blk_size;
    std::vector<uint8_t> bh(904, 0);
    // A block marked invalid gets a head word other than kValid.
    Put32(&bh[0], b.valid ? kValid : 0x12345678u);
    Put32(&bh[4], b.rec_time);
    Put32(&bh[8], b.rec_seq);
    Put32(&bh[12], b.pre);
    Put32(&bh[16], b.post);
    std::memcpy(&bh[20], b.vehicle_num.data(), std::min<size_t>(16, b.vehicle_num.size()));
    std::memcpy(&bh[36], b.vehicle_id.data(), std::min<size_t>(32, b.vehicle_id.size()));
    Put32(&bh[68], b.chn_bitmap);
    // Channel properties take 24 bytes each at 72 + 24 * ch, and only for channels in chn_bitmap.
    // The 32 slots therefore end at 840, where the store mode and map begin.
    for (uint32_t ch = 0; ch < 32; ++ch) {
      if (!((b.chn_bitmap >> ch) & 1u)) continue;
      uint8_t* prop = &bh[72 + 24 * ch];
      Put32(prop + 0, 1000000 + ch);
      prop[4] = 1;
      prop[5] = 25;
      prop[6] = 5;
      prop[7] = 25;
      Put32(prop + 8, 8000);
      Put32(prop + 12, 16);
      Put32(prop + 16, 320);
      prop[20] = 2;
      prop[21] = 7;
    }
    Put32(&bh[840], b.chn_store_mode);
    Put32(&bh[844], b.chn_store_map);
    // Format version 1 writes all 904 bytes; any other version stops at 840, which leaves out the
    // store mode and map.
    f.Write(base, bh.data(), p.fmt_version == 1 ? 904 : 840);

    uint64_t at = base + head_area;
    // Frames follow the head area back to back. Each payload is padded or cut to the frame's size
    // so that positions agree with FramePositions.
    for (const Frame& fr : b.frames) {
      uint8_t fh[24];
      Put64(fh, uint64_t(fr.pts));
      Put32(fh + 8, 0xAA55AA55u);
      Put32(fh + 12, fr.type);
      Put32(fh + 16, fr.channel);
      Put32(fh + 20, fr.size);
      f.Write(at, fh, 24);
      std::vector<uint8_t> payload = fr.payload;
      payload.resize(fr.size, 0);
      f.Write(at + 24, payload);
      at += 24 + fr.size;
    }
    // A 24-byte end record follows the last frame, and only when the block has frames.
    if (!b.frames.empty()) {
      uint8_t end[24];
      std::memset(end, 0xFF, sizeof(end));
      Put64(end, 0xFFFFFFFFull);
      f.Write(at, end, 24);
    }

    // The index opens with a 260-byte table: I-frame counts per channel, segment counts per
    // channel, and the event count at byte 256. Records follow as 16-byte I-frame, 20-byte segment
    // and 24-byte event entries, in channel order.
    std::vector<uint8_t> index(260, 0);
    for (uint32_t ch = 0; ch < 32; ++ch) {
      auto it = b.iframes.find(ch);
      if (it != b.iframes.end()) Put32(&index[4 * ch], uint32_t(it->second.size()));
      auto st = b.segs.find(ch);
      if (st != b.segs.end()) Put32(&index[4 * (32 + ch)], uint32_t(st->second.size()));
    }
    Put32(&index[256], uint32_t(b.events.size()));
    // Counts are written for every channel in the maps, but records only for channels in
    // chn_bitmap, so a count for a channel outside the bitmap has no records behind it.
    for (uint32_t ch = 0; ch < 32; ++ch) {
      auto it = b.iframes.find(ch);
      if (it == b.iframes.end() || !((b.chn_bitmap >> ch) & 1u)) continue;
      for (const IFrame& e : it->second) {
        uint8_t r[16] = {};
        Put64(r, uint64_t(e.pts));
        Put32(r + 8, e.pos);
        index.insert(index.end(), r, r + 16);
      }
    }
    for (uint32_t ch = 0; ch < 32; ++ch) {
      auto it = b.segs.find(ch);
      if (it == b.segs.end() || !((b.chn_bitmap >> ch) & 1u)) continue;
      for (const Seg& s : it->second) {
        uint8_t r[20];
        Put32(r, s.s);
        Put32(r + 4, s.e);
        Put32(r + 8, s.spos);
        Put32(r + 12, s.epos);
        Put32(r + 16, s.totalsize);
        index.insert(index.end(), r, r + 20);
      }
    }
    for (const Event& e : b.events) {
      uint8_t r[24] = {};
      Put64(r, e.type);
      Put64(r + 8, uint64_t(e.pts));
      Put32(r + 16, e.pos);
      index.insert(index.end(), r, r + 24);
    }
    // count_override replaces word k of the count table after all records are laid out, so a test
    // can declare counts that disagree with the records written.
    for (auto& [k, v] : b.count_override) Put32(&index[4 * k], v);
    f.Write(base + x, index);

    uint8_t tail[32] = {};
    Put32(tail + 4, b.tail_word1);
    uint32_t tail_seq = b.rec_seq;
    uint32_t ex_seq = b.rec_seq;
    // IndexState sets how the tail's two seq words relate to rec_seq. By default both equal it;
    // kExtended moves only the first by 1000; kNone moves the first by 1000 and the second by
    // 2000.
    if (b.index == IndexState::kExtended) tail_seq = b.rec_seq + 1000;
    if (b.index == IndexState::kNone) {
      tail_seq = b.rec_seq + 1000;
      ex_seq = b.rec_seq + 2000;
    }
    Put32(tail + 8, tail_seq);
    Put32(tail + 12, b.tail_start);
    Put32(tail + 16, b.tail_end);
    Put32(tail + 20, ex_seq);
    Put32(tail + 24, b.tail_start);
    Put32(tail + 28, b.tail_end);
    // The tail closes the block. Version 1 writes all 32 bytes; other versions write only the
    // first 20, which drops the second start and end.
    f.Write(base + p.blk_size - tail_area, tail, p.fmt_version == 1 ? 32 : 20);
  }
  return f.ok();
}

// Hashes only the data extents with 64-bit FNV-1a, each extent preceded by its offset, and then
// the file size. A sparse image is therefore read quickly, and files with the same data at the
// same places and the same size give the same hash; 0 means the file could not be opened.
uint64_t FileDigest(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint8_t byte) { h = (h ^ byte) * 1099511628211ull; };
  std::vector<uint8_t> buf(1 << 20);
  off_t at = 0;
  for (;;) {
    // Without hole support the whole file counts as data.
    off_t data = ::lseek(fd, at, SEEK_DATA);
    // SEEK_DATA fails once no data lies at or after at, which ends the walk.
    if (data < 0) break;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) hole = ::lseek(fd, 0, SEEK_END);
    for (int i = 0; i < 8; ++i) mix(uint8_t(uint64_t(data) >> (8 * i)));
    for (off_t pos = data; pos < hole;) {
      const ssize_t n = ::pread(fd, buf.data(), size_t(std::min<off_t>(hole - pos, off_t(buf.size()))), pos);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) mix(buf[size_t(i)]);
      pos += n;
    }
    at = hole;
  }
  const uint64_t size = uint64_t(::lseek(fd, 0, SEEK_END));
  for (int i = 0; i < 8; ++i) mix(uint8_t(size >> (8 * i)));
  ::close(fd);
  return h;
}

// Formats one printed piece into a 4096-byte buffer, cutting anything longer, and appends it to
// the std::string passed as user.
void CollectDumpText(void* user, const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  *static_cast<std::string*>(user) += line;
}

bool WriteMbrDisk(const std::string& path, uint64_t disk_bytes, const std::vector<TableEntry>& entries) {
  File f(path);
  f.Extend(disk_bytes);
  uint8_t mbr[512] = {};
  int slot = 0;
  std::vector<TableEntry> logical;
  // Primary entries take the first free slots of the four. Primaries beyond that are dropped, and
  // logical entries are kept for the extended partition.
  for (const TableEntry& e : entries) {
    if (e.logical) {
      logical.push_back(e);
    } else if (slot < 4) {
      MbrEntry(mbr + 446 + 16 * slot++, e.mbr_type, e.offset / 512, e.length / 512);
    }
  }
  // Each logical partition gets its box: an EBR 1 MiB in front of it.
  if (!logical.empty() && slot < 4) {
    // The extended partition runs from the first logical partition's EBR, 1 MiB before it, to the
    // end of the last logical partition, and it needs a free slot.
    const uint64_t ext_start = (logical.front().offset - 0x100000) / 512;
    const uint64_t ext_end = (logical.back().offset + logical.back().length) / 512;
    MbrEntry(mbr + 446 + 16 * slot++, 0x05, ext_start, ext_end - ext_start);
    for (size_t i = 0; i < logical.size(); ++i) {
      uint8_t ebr[512] = {};
      const uint64_t ebr_lba = (logical[i].offset - 0x100000) / 512;
      // The first EBR entry's start is relative to the EBR itself; for example, a logical
      // partition at byte 0x200000 has its EBR at LBA 2048 and a relative start of 2048. The link
      // entry below is relative to the start of the extended partition.
      MbrEntry(ebr + 446, logical[i].mbr_type, logical[i].offset / 512 - ebr_lba, logical[i].length / 512);
      if (i + 1 < logical.size()) {
        const uint64_t next = (logical[i + 1].offset - 0x100000) / 512;
        MbrEntry(ebr + 462, 0x05, next - ext_start, (logical[i + 1].offset + logical[i + 1].length) / 512 - next);
      }
      ebr[510] = 0x55;
      ebr[511] = 0xAA;
      f.Write(ebr_lba * 512, ebr, sizeof(ebr));
    }
  }
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  // Bytes 440 to 443 hold the MBR disk signature.
  Put32(mbr + 440, 0x1234ABCD);
  f.Write(0, mbr, sizeof(mbr));
  return f.ok();
}

bool WriteGptDisk(const std::string& path, uint64_t disk_bytes, const std::vector<TableEntry>& entries) {
  File f(path);
  f.Extend(disk_bytes);
  const uint64_t last = disk_bytes / 512 - 1;
  uint8_t mbr[512] = {};
  // A single protective entry of type 0xEE covers LBA 1 to the last sector, capped at 32 bits.
  MbrEntry(mbr + 446, 0xEE, 1, std::min<uint64_t>(last, 0xFFFFFFFFu));
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  f.Write(0, mbr, sizeof(mbr));

  // 128 entries of 128 bytes fill 32 sectors, which places the primary table at LBA 2 and the
  // backup table at last - 32.
  std::vector<uint8_t> table(128 * 128, 0);
  for (size_t i = 0; i < entries.size() && i < 128; ++i) {
    uint8_t* e = &table[i * 128];
    GuidBytes(entries[i].gpt_type, e);
    GuidBytes("11111111-2222-3333-4444-5555555555" + std::to_string(10 + i), e + 16);
    Put64(e + 32, entries[i].offset / 512);
    // The end LBA is inclusive, hence the minus one; the name is the single UTF-16 letter p.
    Put64(e + 40, (entries[i].offset + entries[i].length) / 512 - 1);
    Put16(e + 56, 'p');
  }
  const uint32_t table_crc = Crc32(table.data(), table.size());
  // The header CRC is taken over its 92 bytes while the CRC field is still zero, so it has to be
  // set last. The first usable LBA is 34, after the header and primary table, and the last usable
  // LBA is last - 33, before the backup table; for example, a 1 MiB disk has last = 2047, its
  // backup table at 2015 and its last usable LBA at 2014.
  auto header = [&](uint64_t self, uint64_t other, uint64_t table_lba) {
    std::vector<uint8_t> h(512, 0);
    std::memcpy(&h[0], "EFI PART", 8);
    Put32(&h[8], 0x00010000);
    Put32(&h[12], 92);
    Put64(&h[24], self);
    Put64(&h[32], other);
    Put64(&h[40], 34);
    Put64(&h[48], last - 33);
    GuidBytes("AABBCCDD-0011-2233-4455-66778899AABB", &h[56]);
    Put64(&h[72], table_lba);
    Put32(&h[80], 128);
    Put32(&h[84], 128);
    Put32(&h[88], table_crc);
    Put32(&h[16], Crc32(h.data(), 92));
    return h;
  };
  f.Write(512, header(1, last, 2));
  f.Write(2 * 512, table);
  f.Write((last - 32) * 512, table);
  f.Write(last * 512, header(last, 1, last - 32));
  return f.ok();
}

}  // namespace searchtest
