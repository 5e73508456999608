// Recorder disks for the player's disk search, download and export tests: disk images with
// an MBR, their recorder partitions laid out by the test image writer, reached as drives
// through TREVASK_DISKS.
//
// Search disk (small frames; what matters is how the segments group):
//   partition 0, 1 MiB:  a recorder head the disk reader cannot use (unreadable);
//   partition 1, 4 GiB + 1 MiB:  plain, blocks
//     0  channels 0, 1, 2 from 10:00:00, :02, :04 (one recording), channel 3 from :05 (another);
//     1  channels 0-3 at 11:00:00 and again at 12:00:00 (two recordings in one block);
//     2  13 channels from 13:00:00, channel 5 once more from 13:00:01;
//     3  channel 0 14:00:00-:04 and an event (mask 0x10) at 14:00:30;
//     4  channel 0 14:00:25-:40, no event of its own: an alarm by block 3's event;
//     5  channel 0 of video type 1 (H.265); 6  channel 0 of video type 3;
//   partition 2, 32 MiB later:  Encrypt 1, channel 1 locked by kLockedPassword; block 0 channels
//     0 and 1 from 16:00:00.
// Video disk (real pictures, drive images of their own): partition at 1 MiB, blocks
//     0  four channels of moving H.264 pictures from 2 March 10:00:00 (10 s, channels 120 ms
//        apart), A-law sound and GPS fixes on channel 0;
//     1  channels 1 and 2 only, from 10:10:00 (4 s);
//     2  channel 0 twice: 10:20:00 (4 s) and 10:21:00 (4 s, other pictures);
//     3  channel 0 without a key frame, from 10:30:00 (4 s);
//   and a second partition (Encrypt 1, channel 0 locked by kLockedPassword) whose block 0
//   holds channel 0 from 10:40:00 (4 s).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/BlockPath.h"
#include "player/search/SearchTypes.h"

namespace playerdisk {

constexpr uint32_t kDay1 = 1709287200;  // 2024-03-01 10:00:00 UTC
constexpr uint32_t kDay2 = kDay1 + 86400;
constexpr uint64_t kMiB = 1 << 20;
constexpr uint64_t kSearchPart1 = (4ull << 30) + kMiB;  // beyond 32-bit offsets
constexpr uint64_t kSearchPart2 = kSearchPart1 + 32 * kMiB;
constexpr uint64_t kVideoPart = kMiB;
const char kLockedPassword[] = "secret42";

struct DiskImage {
  std::string path;
  std::vector<uint64_t> part_offsets;
  std::vector<uint64_t> part_lengths;
};

// The search disk; false when it could not be written.
bool MakeSearchDisk(const std::string& path, DiskImage* out);
// The video disk; false when the media fixtures are missing or writing failed.
bool MakeVideoDisk(const std::string& path, DiskImage* out);
// A disk of one recording in HEVC: channel 0 of video type 1 and channel 1 of video type 3
// (both H.265 to the export), 75 pictures each; false when the media fixtures are missing.
bool MakeHevcDisk(const std::string& path, DiskImage* out);
// A disk of `blocks` blocks of `block_bytes` each holding one recording of `channels`
// channels, `seconds` long, `fps` frames a second of `frame_bytes` each, a key frame a
// second (for the benchmark). Block i starts 10 minutes after block i - 1, from kDay1.
struct LargeDiskPlan {
  uint32_t blocks = 1000, channels = 4, seconds = 10, fps = 1, frame_bytes = 64, block_bytes = 256 << 10;
};
bool MakeLargeDisk(const std::string& path, const LargeDiskPlan& plan, DiskImage* out);

// The block path of a recording on partition `part` of drive `drive`.
std::string BlockPathOf(uint32_t drive, const DiskImage& disk, size_t part, uint32_t block, uint32_t start,
                        uint32_t end, int32_t channels, uint32_t rec_time);

// The video disk's recordings, as the disk search names them.
struct VideoRecording {
  uint32_t block;
  uint32_t start, end;
  std::vector<int32_t> channels;
};
VideoRecording FourChannels();
VideoRecording WithoutChannelZero();
VideoRecording SecondOfTwo();
VideoRecording NoKeyFrame();
VideoRecording Locked();  // on the second partition
VideoRecording HevcChannels();  // the HEVC disk's

// The entry the disk search and the list builder give a recording of the disk on drive
// `drive`, partition `part`.
VideoItem_t EntryOf(uint32_t drive, const DiskImage& disk, size_t part, const VideoRecording& rec);

// A stored password.
PwdItem_t Password(const char* text);

// SHA-256 of a file, in hex ("" when unreadable).
std::string Sha256(const std::string& path);

// Sets TREVASK_DISKS to the paths (colon-separated) for the object's life.
class Drives {
 public:
  explicit Drives(const std::vector<std::string>& paths);
  ~Drives();
  Drives(const Drives&) = delete;
  Drives& operator=(const Drives&) = delete;
};

}  // namespace playerdisk
