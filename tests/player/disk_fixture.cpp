/*
 * Builds recorder disk images for the player tests and the helpers that describe what they
 * contain. Each Make function fills one or more partition plans with blocks of frames, and
 * WriteDisk (or MakeLargeDisk's own loop) hands them to the image writer and then wraps the result
 * in an MBR. The offsets and lengths written are recorded in the DiskImage, and BlockPathOf and
 * EntryOf later turn them back into the block paths and list entries a search should produce.
 * Sha256 hashes the sparse images, and Drives publishes the image paths to the program through the
 * environment for its lifetime.
 */
#include "tests/player/disk_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/evp.h>

#include "player/search/RecordList.h"
#include "tests/disk_reader/search/search_image.h"
#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/disk_reader/support/RecorderScene.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"

namespace playerdisk {

using namespace trevask_test;

namespace {

// Spacing of consecutive pictures, matching the frame rate of 25 set in the video disk's block
// properties.
constexpr int64_t kFrameUs = 40000;
// Offset between channels' first pictures in the same block, so their frames interleave rather
// than share timestamps.
constexpr int64_t kStaggerUs = 120000;

// One frame a second on the channel for `seconds` seconds from `start`, the first a key
// frame; small payloads.
std::vector<FramePlan> SecondFrames(uint32_t channel, uint32_t start, uint32_t seconds, uint32_t seed = 0) {
  std::vector<FramePlan> frames;
  // Timestamps here are whole seconds; type 1 marks the key frame, so only s == 0 gets it. The
  // seed feeds MakeFrame, and block 1 of the search disk uses a different seed to get different
  // payloads.
  for (uint32_t s = 0; s < seconds; ++s) frames.push_back(MakeFrame(int64_t(start) + s, s == 0 ? 1 : 0, channel, 64, seed));
  return frames;
}

// Writes the partitions in ascending offset order (each head sets the file's size), then
// the MBR over the whole disk.
struct PartToWrite {
  // Byte offset of the partition on the disk; WriteDisk takes the MBR's size from the last entry,
  // so parts must come in ascending order.
  uint64_t offset;
  PartPlan plan;
  std::vector<BlockPlan> blocks;
};

// A partition of protection mode 1 locking the channels of `map` with kLockedPassword, one
// block of `frames` recorded at `rec_time`.
PartToWrite LockedPart(uint64_t offset, uint32_t map, uint32_t block_bytes, uint32_t rec_time,
                       std::vector<FramePlan> frames) {
  PartToWrite p;
  p.offset = offset;
  // Two blocks are planned but only one is filled.
  p.plan.blk_count = 2;
  p.plan.blk_size = block_bytes;
  p.plan.encrypt = 1;
  // Bit n of the map locks channel n, so 1u << 1 locks channel 1 and 1u << 0 locks channel 0.
  p.plan.encrypt_map = map;
  p.plan.cipher_code = kLockedPassword;
  p.blocks.resize(1);
  p.blocks[0].rec_time = rec_time;
  p.blocks[0].rec_seq = 1;
  p.blocks[0].frames = std::move(frames);
  return p;
}

bool WriteDisk(const std::string& path, const std::vector<PartToWrite>& parts, DiskImage* out) {
  ::remove(path.c_str());
  out->path = path;
  out->part_offsets.clear();
  out->part_lengths.clear();
  std::vector<searchtest::TableEntry> entries;
  uint64_t end = 0;
  {
    // The sink lives in its own scope so the partition data is closed before WriteMbrDisk works on
    // the same file.
    FileSink sink(path);
    if (!sink.ok()) return false;
    for (const PartToWrite& p : parts) {
      ImageWriter writer(&sink, p.plan, p.offset);
      if (!writer.WriteHead()) return false;
      for (size_t i = 0; i < p.blocks.size(); ++i)
        if (!writer.WriteBlock(uint32_t(i), p.blocks[i])) return false;
      out->part_offsets.push_back(p.offset);
      out->part_lengths.push_back(writer.PartLength());
      entries.push_back({p.offset, writer.PartLength(), 0x07, false, ""});
      // Only the last partition's end survives the loop, which is why the parts must be ordered by
      // offset.
      end = p.offset + writer.PartLength();
    }
  }
  // The disk is made one MiB longer than the last partition.
  return searchtest::WriteMbrDisk(path, end + kMiB, entries);
}

std::vector<uint8_t> Alaw(size_t at, size_t len, const std::vector<uint8_t>& tone) {
  std::vector<uint8_t> out(len);
  // Takes len bytes of the tone starting at byte at, wrapping around: with a 1000-byte tone, at
  // 960 and len 320 read bytes 960-999 and then 0-279. The caller has already rejected an empty
  // tone, which would divide by zero here.
  for (size_t i = 0; i < len; ++i) out[i] = tone[(at + i) % tone.size()];
  return out;
}

// `count` pictures of the stream on the channel from `t0_us`, optionally without key frames.
std::vector<FramePlan> Pictures(const std::vector<qortest::AccessUnit>& units, size_t first, size_t count,
                                uint32_t channel, int64_t t0_us, bool keep_keys = true) {
  std::vector<FramePlan> frames = VideoFrames(units, first, count, channel, t0_us, kFrameUs);
  // Type 0 on every frame removes all key frames, as block 3 of the video disk needs.
  if (!keep_keys)
    for (FramePlan& f : frames) f.type = 0;
  return frames;
}

}  // namespace

bool MakeSearchDisk(const std::string& path, DiskImage* out) {
  std::vector<PartToWrite> parts(3);

  // A recorder head of a format version the reader does not know.
  parts[0].offset = kMiB;
  // Only the head is written for this partition, since its blocks stay empty.
  parts[0].plan.fmt_version = 99;
  parts[0].plan.blk_count = 2;

  PartToWrite& plain = parts[1];
  plain.offset = kSearchPart1;
  plain.plan.blk_count = 8;
  std::vector<BlockPlan>& b = plain.blocks;
  // Seven of the eight planned blocks are filled.
  b.resize(7);
  const uint32_t t = kDay1;
  b[0].rec_time = t;
  b[0].rec_seq = 1;
  // ByPts merges the per-channel lists by timestamp into one frame sequence for the block.
  b[0].frames = ByPts({SecondFrames(0, t, 10), SecondFrames(1, t + 2, 10), SecondFrames(2, t + 4, 10),
                       SecondFrames(3, t + 5, 10)});
  b[1].rec_time = t + 3600;
  b[1].rec_seq = 2;
  {
    std::vector<std::vector<FramePlan>> lists;
    for (uint32_t ch = 0; ch < 4; ++ch) {
      lists.push_back(SecondFrames(ch, t + 3600, 10));
      // The second list starts an hour later in the same block with seed 1, giving a second
      // recording with different payloads.
      lists.push_back(SecondFrames(ch, t + 7200, 10, 1));
    }
    b[1].frames = ByPts(lists);
  }
  b[2].rec_time = t + 10800;
  b[2].rec_seq = 3;
  {
    std::vector<std::vector<FramePlan>> lists;
    for (uint32_t ch = 0; ch < 13; ++ch) lists.push_back(SecondFrames(ch, t + 10800, 6));
    b[2].frames = ByPts(lists);
    // Channel 5 has a second segment one second later (a repeated channel in a full group).
    b[2].segments_override[5] = {{t + 10800, t + 10805, 0, 0, 100}, {t + 10801, t + 10805, 0, 0, 100}};
  }
  b[3].rec_time = t + 14400;
  b[3].rec_seq = 4;
  b[3].frames = SecondFrames(0, t + 14400, 5);
  // The event is at +30 s, past this block's five frames; the segment override below ends the
  // block's only segment at +4 s.
  b[3].frames.push_back(MakeEventFrame(t + 14430, 0, 0x10));
  b[3].segments_override[0] = {{t + 14400, t + 14404, 0, 0, 100}};
  b[4].rec_time = t + 14425;
  b[4].rec_seq = 5;
  // Sixteen seconds from +25 s cover +25 to +40, so block 3's event at +30 falls inside this
  // block.
  b[4].frames = SecondFrames(0, t + 14425, 16);
  b[5].rec_time = t + 18000;
  b[5].rec_seq = 6;
  // Blocks 5 and 6 differ from the others only in channel 0's video type.
  b[5].prop[0].vtype = 1;
  b[5].frames = SecondFrames(0, t + 18000, 5);
  b[6].rec_time = t + 18600;
  b[6].rec_seq = 7;
  b[6].prop[0].vtype = 3;
  b[6].frames = SecondFrames(0, t + 18600, 5);

  // A 64 KiB block size for the locked partition.
  parts[2] = LockedPart(kSearchPart2, 1u << 1, 64 << 10, t + 21600,
                        ByPts({SecondFrames(0, t + 21600, 8), SecondFrames(1, t + 21600, 8)}));
  return WriteDisk(path, parts, out);
}

// Fields are block, start, end and channels, matching the video disk's blocks; Locked's block 0 is
// on the second partition.
VideoRecording FourChannels() { return {0, kDay2, kDay2 + 9, {0, 1, 2, 3}}; }
VideoRecording WithoutChannelZero() { return {1, kDay2 + 600, kDay2 + 603, {1, 2}}; }
VideoRecording SecondOfTwo() { return {2, kDay2 + 1260, kDay2 + 1263, {0}}; }
VideoRecording NoKeyFrame() { return {3, kDay2 + 1800, kDay2 + 1803, {0}}; }
VideoRecording Locked() { return {0, kDay2 + 2400, kDay2 + 2403, {0}}; }
VideoRecording HevcChannels() { return {0, kDay2 + 3000, kDay2 + 3002, {0, 1}}; }

bool MakeVideoDisk(const std::string& path, DiskImage* out) {
  std::vector<std::vector<qortest::AccessUnit>> streams;
  for (int c = 0; c < 4; ++c) {
    streams.push_back(qortest::SplitAnnexB(qortest::ReadFixture("sample_ch" + std::to_string(c) + ".264"), false));
    // 250 pictures at 40 ms make block 0's ten seconds, so a shorter fixture fails the disk.
    if (streams.back().size() < 250) return false;
  }
  const std::vector<uint8_t> tone = qortest::ReadFixture("tone.alaw");
  if (tone.empty()) return false;
  const int64_t us = kUsPerSecond;

  std::vector<PartToWrite> parts(2);
  PartToWrite& p = parts[0];
  p.offset = kVideoPart;
  p.plan.blk_count = 4;
  p.plan.blk_size = 8 << 20;
  p.blocks.resize(4);
  for (BlockPlan& b : p.blocks) {
    for (uint32_t c = 0; c < 4; ++c) {
      b.prop[c].frame_rate = 25;
      b.prop[c].bitrate = 1024;
      b.prop[c].gop = 25;
      b.prop[c].resolution = 2;
      b.prop[c].atype = 3;
      b.prop[c].sample = 8000;
      b.prop[c].bit_width = 16;
      b.prop[c].audio_frame_len = 320;
    }
  }

  // Block 0: four channels, sound and GPS fixes on channel 0.
  {
    BlockPlan& b = p.blocks[0];
    b.rec_time = kDay2;
    b.rec_seq = 1;
    std::vector<std::vector<FramePlan>> lists;
    const int64_t t0 = int64_t(kDay2) * us;
    for (uint32_t c = 0; c < 4; ++c) lists.push_back(Pictures(streams[c], 0, 250, c, t0 + c * kStaggerUs));
    std::vector<FramePlan> side;
    // One A-law frame of type 3 every 40 ms, 5 ms after each picture slot. The 320 bytes are 320
    // samples, which is 40 ms at 8000 samples a second; successive frames take successive
    // stretches of the tone.
    for (size_t i = 0; i < 250; ++i) side.push_back(PayloadFrame(t0 + int64_t(i) * kFrameUs + 5000, 3, 0, Alaw(i * 320, 320, tone)));
    // One GPS frame of type 5 each second, half a second plus 1 µs into it.
    for (int s = 0; s < 10; ++s) side.push_back(PayloadFrame(t0 + s * us + 500001, 5, 0, GpsInfoPayload(uint8_t(40 + s))));
    lists.push_back(side);
    b.frames = ByPts(lists);
  }
  // Block 1: channels 1 and 2 only.
  {
    BlockPlan& b = p.blocks[1];
    b.rec_time = kDay2 + 600;
    b.rec_seq = 2;
    const int64_t t0 = int64_t(kDay2 + 600) * us;
    b.frames = ByPts({Pictures(streams[1], 0, 100, 1, t0), Pictures(streams[2], 0, 100, 2, t0 + kStaggerUs)});
  }
  // Block 2: channel 0 twice, a minute apart, with different pictures.
  {
    BlockPlan& b = p.blocks[2];
    b.rec_time = kDay2 + 1200;
    b.rec_seq = 3;
    b.frames = ByPts({Pictures(streams[0], 0, 100, 0, int64_t(kDay2 + 1200) * us),
                      Pictures(streams[3], 0, 100, 0, int64_t(kDay2 + 1260) * us)});
  }
  // Block 3: channel 0 from a picture after the first key frame, no key frame at all.
  {
    BlockPlan& b = p.blocks[3];
    b.rec_time = kDay2 + 1800;
    b.rec_seq = 4;
    // Starting at unit 1 skips the stream's first access unit as well as removing key frame types.
    b.frames = Pictures(streams[0], 1, 100, 0, int64_t(kDay2 + 1800) * us, false);
  }

  // A writer without a sink, used only for the length of the first partition.
  ImageWriter sizing(nullptr, p.plan);
  // Rounds up past the first partition's end to a MiB boundary: an end at 33 MiB + 5 gives (33 MiB
  // + 5 + 1 MiB) / MiB = 34, so 34 MiB.
  parts[1] = LockedPart((p.offset + sizing.PartLength() + kMiB) / kMiB * kMiB, 1u << 0, 2 << 20, kDay2 + 2400,
                        Pictures(streams[0], 0, 100, 0, int64_t(kDay2 + 2400) * us));
  return WriteDisk(path, parts, out);
}

bool MakeHevcDisk(const std::string& path, DiskImage* out) {
  const std::vector<qortest::AccessUnit> units =
      qortest::SplitAnnexB(qortest::ReadFixture("hevc_352x288.265"), true);
  if (units.size() < 75) return false;
  std::vector<PartToWrite> parts(1);
  PartToWrite& p = parts[0];
  p.offset = kVideoPart;
  p.plan.blk_count = 2;
  p.plan.blk_size = 4 << 20;
  p.blocks.resize(1);
  BlockPlan& b = p.blocks[0];
  b.rec_time = kDay2 + 3000;
  b.rec_seq = 1;
  const uint8_t vtypes[2] = {1, 3};
  for (uint32_t c = 0; c < 2; ++c) {
    b.prop[c].vtype = vtypes[c];
    b.prop[c].frame_rate = 25;
    b.prop[c].gop = 25;
    b.prop[c].resolution = 2;
  }
  const int64_t t0 = int64_t(kDay2 + 3000) * kUsPerSecond;
  // Both channels carry the same 75 pictures, three seconds at 40 ms, the second one 120 ms later.
  b.frames = ByPts({Pictures(units, 0, 75, 0, t0), Pictures(units, 0, 75, 1, t0 + kStaggerUs)});
  return WriteDisk(path, parts, out);
}

bool MakeLargeDisk(const std::string& path, const LargeDiskPlan& plan, DiskImage* out) {
  std::vector<PartToWrite> parts(1);
  PartToWrite& p = parts[0];
  p.offset = kMiB;
  p.plan.blk_count = plan.blocks;
  p.plan.blk_size = plan.block_bytes;
  p.blocks.resize(plan.blocks);
  // Microseconds between frames; a zero fps is treated as 1 here, and the frame loop then runs
  // zero times.
  const int64_t step = kUsPerSecond / int64_t(plan.fps ? plan.fps : 1);
  for (uint32_t i = 0; i < plan.blocks; ++i) {
    BlockPlan& b = p.blocks[i];
    const uint32_t start = kDay1 + i * 600;
    b.rec_time = start;
    b.rec_seq = i + 1;
    for (uint32_t c = 0; c < plan.channels; ++c) {
      b.prop[c].frame_rate = uint8_t(plan.fps);
      b.prop[c].resolution = 2;
    }
    for (uint32_t k = 0; k < plan.seconds * plan.fps; ++k) {
      for (uint32_t c = 0; c < plan.channels; ++c) {
        // A key frame at every fps-th frame, which is once a second. The payload seed differs per
        // block and frame.
        FramePlan f = MakeFrame(0, k % plan.fps == 0 ? 1 : 0, c, plan.frame_bytes, i * 31 + k);
        // Channels of the same frame are 1 ms apart: with fps 1, frame 3 of channel 2 is at start
        // s + 3 s + 2 ms.
        f.pts_us = int64_t(start) * kUsPerSecond + int64_t(k) * step + int64_t(c) * 1000;
        b.frames.push_back(std::move(f));
      }
    }
  }
  // The blocks one at a time: a large disk's frames need not all be in memory at once.
  ::remove(path.c_str());
  out->path = path;
  out->part_offsets = {p.offset};
  {
    FileSink sink(path);
    if (!sink.ok()) return false;
    ImageWriter writer(&sink, p.plan, p.offset);
    if (!writer.WriteHead()) return false;
    for (uint32_t i = 0; i < plan.blocks; ++i) {
      if (!writer.WriteBlock(i, p.blocks[i])) return false;
      // Each block's frames are released once written.
      p.blocks[i].frames.clear();
      p.blocks[i].frames.shrink_to_fit();
    }
    out->part_lengths = {writer.PartLength()};
  }
  return searchtest::WriteMbrDisk(path, p.offset + out->part_lengths[0] + kMiB,
                                  {{p.offset, out->part_lengths[0], 0x07, false, ""}});
}

std::string BlockPathOf(uint32_t drive, const DiskImage& disk, size_t part, uint32_t block, uint32_t start,
                        uint32_t end, int32_t channels, uint32_t rec_time) {
  const BlockPath_t p{drive, disk.part_offsets.at(part), disk.part_lengths.at(part), block, start, end,
                      end - start, channels, rec_time};
  char text[260];
  // An empty string when FormatBlockPath reports failure.
  return FormatBlockPath(p, text, sizeof text) > 0 ? text : "";
}

VideoItem_t EntryOf(uint32_t drive, const DiskImage& disk, size_t part, const VideoRecording& rec) {
  SearchFile_t item{};
  // Blocks of the video disk start every ten minutes from kDay2.
  const uint32_t rec_time = rec.start - (rec.start - kDay2) % 600;
  std::snprintf(item.path, sizeof item.path, "%s",
                BlockPathOf(drive, disk, part, rec.block, rec.start, rec.end, int32_t(rec.channels.size()), rec_time)
                    .c_str());
  // Channel ids beyond kMaxChannels are dropped, though channelCount keeps the full count.
  for (size_t i = 0; i < rec.channels.size() && i < size_t(kMaxChannels); ++i) item.channelIds[i] = rec.channels[i];
  item.channelCount = int32_t(rec.channels.size());
  item.startSec = rec.start;
  item.endSec = rec.end;
  SYSTEMTIME working{};
  VideoItem_t entry;
  // The entry comes from the same conversion the search uses, so tests compare like with like.
  EntryFromSearchItem(&item, &working, &entry);
  return entry;
}

PwdItem_t Password(const char* text) {
  PwdItem_t p{};
  // Text longer than the field is truncated by snprintf.
  std::snprintf(p.text, sizeof p.text, "%s", text);
  return p;
}

std::string Sha256(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st {};
  ::fstat(fd, &st);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  // Holes of the sparse images are hashed as the zeros they read as, without reading them.
  std::vector<char> buf(1 << 20), zeros(1 << 20, 0);
  bool ok = true;
  off_t at = 0;
  while (ok && at < st.st_size) {
    // SEEK_DATA finds the next byte holding data at or after at. A failure, as when only a hole
    // remains, counts the rest of the file as hole.
    off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) data = st.st_size;
    // The gap before the data is hashed as zeros in 1 MiB pieces. For a 10 MiB file with data only
    // in its second MiB, this adds 1 MiB of zeros, reads 1 MiB, then adds 8 MiB of zeros.
    for (off_t z = at; z < data;) {
      const size_t n = size_t(std::min<off_t>(data - z, off_t(zeros.size())));
      EVP_DigestUpdate(ctx, zeros.data(), n);
      z += off_t(n);
    }
    if (data >= st.st_size) break;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) hole = st.st_size;
    for (off_t d = data; d < hole;) {
      const ssize_t n = ::pread(fd, buf.data(), size_t(std::min<off_t>(hole - d, off_t(buf.size()))), d);
      // A failed or empty read ends hashing, and an empty string is returned.
      if (n <= 0) {
        ok = false;
        break;
      }
      EVP_DigestUpdate(ctx, buf.data(), size_t(n));
      d += n;
    }
    at = hole;
  }
  ::close(fd);
  unsigned char md[32];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  if (!ok) return "";
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < len; ++i) {
    std::snprintf(two, sizeof two, "%02x", md[i]);
    hex += two;
  }
  return hex;
}

Drives::Drives(const std::vector<std::string>& paths) {
  std::string list;
  // Paths are joined with colons: {"a.img", "b.img"} gives "a.img:b.img".
  for (const std::string& p : paths) list += (list.empty() ? "" : ":") + p;
  // Overwrites any value already set.
  setenv("TREVASK_DISKS", list.c_str(), 1);
}

// The variable is removed, not restored to an earlier value.
Drives::~Drives() { unsetenv("TREVASK_DISKS"); }

}  // namespace playerdisk
