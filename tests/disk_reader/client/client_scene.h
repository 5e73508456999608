// The recorder disk the outside-client tests (C++ and C) read: an MBR disk whose first
// partition is foreign and whose second is a recorder partition with Encrypt 1.
//
//   block 0 (index):    channel 0 H.264 352x288 pictures 0-39 every 100 ms with sound and
//                       side data (GPS, G-sensor and sub-kind 2 info frames, a type-6 frame,
//                       an event); channel 1 (locked) and channel 2 H.264 176x144 pictures
//                       0-24, channel 2 with info, type-6 and event frames;
//   block 1 (index):    channel 0 pictures 40-74 continuing block 0's recording (the next
//                       key frame is picture 50);
//   block 2 (no index): channel 0 H.264 176x144 pictures 0-24 with sound.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/disk_reader/support/RecorderScene.h"

namespace clienttest {

constexpr int64_t kT0 = 1700000000;  // 2023-11-14 22:13:20 UTC
constexpr int64_t kStepUs = 100000;
constexpr char kCipher[] = "client-secret";
constexpr uint32_t kLockedChannel = 1;
constexpr uint64_t kPartOffset = 8 << 20;
// Channel 0's recording in block 0 runs on into block 1 up to picture 50.
constexpr size_t kChannel0Pictures = 50;
constexpr int64_t kNoIndexT0 = kT0 + 100;

struct ClientDisk {
  std::string path;
  uint64_t part_offset = kPartOffset;
  uint64_t part_length = 0;
  std::vector<trevask_test::BlockPlan> blocks;
  std::vector<trevask_test::BlockLayout> layouts;
};

// Writes the disk as `path`; false when the media fixtures are missing or writing failed.
bool MakeClientDisk(const std::string& path, ClientDisk* out);
// What a test says when MakeClientDisk fails: the test command makes these fixtures, so a
// missing one is a failure, never a skip.
constexpr char kClientDiskMissing[] =
    "the client's disk was not written: it needs h264_352x288.264 and h264_176x144.264, which "
    "tests/fixtures/make_media.sh makes with ffmpeg";

// A record of the disk's block `block`, channel `ch`, as the search lists it.
RecordItem_t ClientRecord(const ClientDisk& disk, uint32_t block, uint32_t ch);

using trevask_test::DriveZero;

}  // namespace clienttest
