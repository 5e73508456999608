// Recorder disk images for the engine's disk recording tests, and the block paths naming
// their recordings. The image is drive 0 (TREVASK_DISKS) and the partition starts at 0.
//
//   block 0 (index):    channels 0-3 H.264 352x288, 65 pictures at 25/s, channel k 120 ms
//                       after channel 0; channel 0 with A-law sound and side data: a GPS
//                       fix, a G-sensor sample, a sub-kind 2 info frame, a type-6 frame, an
//                       event (code 5, state 1) and an event the engine does not convert;
//   block 1 (index):    segments only: channel 1 twice, channel 3 once within 10 s of the
//                       path's times (and once far off); channel 3 is HEVC (video type 1);
//   block 2 (no index): channel 0 H.264 352x288, 65 pictures at 25/s;
//   block 3 (index):    channel 0, 65 pictures, then sound exactly one second after the
//                       segment's end second and one microsecond later.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/BlockPath.h"
#include "tests/disk_reader/support/ImageWriter.h"
#include "tests/disk_reader/support/RecorderScene.h"

namespace disktest {

constexpr int64_t kT0 = 1700000000;  // block 0's first second (2023-11-14 22:13:20 UTC)
constexpr int64_t kFrameUs = 40000;
// Channels apart as on the recorder, so their key frames do not all come at once.
constexpr int64_t kStaggerUs = 120000;
constexpr int64_t kBlock1T0 = kT0 + 1000;
constexpr int64_t kNoIndexT0 = kT0 + 2000;
constexpr int64_t kEndLimitT0 = kT0 + 3000;
constexpr int kPictures = 65;  // the last of channel 3 still in second 2

struct DiskScene {
  std::string path;
  uint64_t part_length = 0;
  std::vector<trevask_test::BlockPlan> blocks;
  std::vector<trevask_test::BlockLayout> layouts;

  // The block path of a group in a block of this image (drive 0).
  std::string BlockPath(uint32_t block, uint32_t start, uint32_t end, int32_t channels) const;
  // The path of block 0's four channels, and of block 2.
  std::string FourChannels() const { return BlockPath(0, uint32_t(kT0), uint32_t(kT0 + 2), 4); }
  std::string NoIndex() const;
};

// Writes the scene; false when the media fixtures are missing or writing failed.
bool MakeDiskScene(const std::string& path, DiskScene* out);
// What a test says when MakeDiskScene fails: the test command makes these fixtures, so a
// missing one is a failure, never a skip.
constexpr char kDiskSceneMissing[] =
    "the recorder disk was not written: it needs h264_352x288.264 and tone.alaw, which "
    "tests/fixtures/make_media.sh makes with ffmpeg and sox";

using trevask_test::DriveZero;

}  // namespace disktest
