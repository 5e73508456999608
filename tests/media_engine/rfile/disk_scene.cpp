/*
 * Builds a four-block recorder disk image and names its recordings with block paths. MakeDiskScene
 * reads the two media fixtures, plans the frames and segments of each block, stores the partition
 * length and writes the image, filling the DiskScene. BlockPath and NoIndex then read that scene's
 * part_length, so they give usable paths only after MakeDiskScene has filled it.
 */
#include "tests/media_engine/rfile/disk_scene.h"

#include <algorithm>


#include "tests/disk_reader/support/RecorderScene.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"

namespace disktest {

using namespace trevask_test;

// Drive and partition start are 0; the field after end carries end − start, and the last one
// repeats start. A formatting failure gives an empty string.
std::string DiskScene::BlockPath(uint32_t block, uint32_t start, uint32_t end, int32_t channels) const {
  const BlockPath_t p{0, 0, part_length, block, start, end, end - start, channels, start};
  char text[260];
  return FormatBlockPath(p, text, sizeof text) > 0 ? text : "";
}

std::string DiskScene::NoIndex() const {
  // A block without index gives a record from its recording time to half a day later,
  // or to the next midnight when that comes first.
  const int64_t midnight = (kNoIndexT0 + 86399) / 86400 * 86400;
  return BlockPath(2, uint32_t(kNoIndexT0), uint32_t(std::min(kNoIndexT0 + 43200, midnight)), 1);
}

bool MakeDiskScene(const std::string& path, DiskScene* out) {
  const std::vector<qortest::AccessUnit> h264 = qortest::SplitAnnexB(qortest::ReadFixture("h264_352x288.264"), false);
  const std::vector<uint8_t> alaw = qortest::ReadFixture("tone.alaw");
  // 50 sound frames of 320 bytes need exactly 16000 bytes.
  if (h264.size() < size_t(kPictures) || alaw.size() < 16000) return false;

  PartPlan part;
  part.blk_count = 4;
  part.blk_size = 4 << 20;
  std::vector<BlockPlan> blocks(4);

  BlockPlan& b0 = blocks[0];
  b0.rec_time = uint32_t(kT0);
  b0.rec_seq = 1;
  std::vector<std::vector<FramePlan>> lists;
  for (uint32_t ch = 0; ch < 4; ++ch)
    lists.push_back(VideoFrames(h264, 0, kPictures, ch, kT0 * kUsPerSecond + ch * kStaggerUs, kFrameUs));
  std::vector<FramePlan> sound_and_side;
  for (size_t i = 0; i < 50; ++i) {
    // Sound frame i lies 5 ms after picture i of channel 0 and carries bytes i·320 up to i·320 +
    // 320.
    sound_and_side.push_back(PayloadFrame(kT0 * kUsPerSecond + int64_t(i) * kFrameUs + 5000, 3, 0,
                                          std::vector<uint8_t>(alaw.begin() + long(i * 320), alaw.begin() + long(i * 320 + 320))));
  }
  const int64_t t0 = kT0 * kUsPerSecond;
  sound_and_side.push_back(PayloadFrame(t0 + 500001, 5, 0, GpsInfoPayload(48)));
  sound_and_side.push_back(PayloadFrame(t0 + 1000001, 5, 0, GSensorInfoPayload(-120, 35, 981, 100)));
  sound_and_side.push_back(PayloadFrame(t0 + 1500001, 5, 0, {2, 0, 0, 0, 9, 9, 9, 9}));
  sound_and_side.push_back(PayloadFrame(t0 + 2000001, 6, 0, {6, 6, 6, 6, 6}));
  sound_and_side.push_back(PayloadFrame(t0 + 2500001, 4, 0, EventPayload(0x4, 5, 1)));
  sound_and_side.push_back(PayloadFrame(t0 + 2600001, 4, 0, EventPayload(0x4, 6, 1, 7)));
  lists.push_back(sound_and_side);
  b0.frames = ByPts(lists);

  // Segments are given: two of channel 1 and one of channel 3 match [T, T + 30]; channel 3's
  // first one lies far off. The channel order within a segment index puts them 1, 1, 3.
  BlockPlan& b1 = blocks[1];
  b1.rec_time = uint32_t(kBlock1T0);
  b1.rec_seq = 50;
  b1.prop[3].vtype = 1;
  for (uint32_t ch : {1u, 3u})
    for (int s = 0; s < 40; s += 4) b1.frames.push_back(MakeFrame(kBlock1T0 + s, s == 0 ? 1 : 0, ch, 100));
  const uint32_t t1 = uint32_t(kBlock1T0);
  b1.segments_override[1] = {{t1, t1 + 30, 0, 0, 1000}, {t1 + 10, t1 + 40, 0, 0, 1000}};
  // Only the segment starting at t1 − 10 matches, and it becomes channel 3's first pts.
  b1.segments_override[3] = {{t1 + 500, t1 + 600, 0, 0, 1000}, {t1 - 10, t1 + 20, 0, 0, 1000}};

  BlockPlan& b2 = blocks[2];
  b2.rec_time = uint32_t(kNoIndexT0);
  b2.rec_seq = 60;
  b2.index = IndexKind::kNone;
  b2.frames = VideoFrames(h264, 0, kPictures, 0, kNoIndexT0 * kUsPerSecond, kFrameUs);

  BlockPlan& b3 = blocks[3];
  b3.rec_time = uint32_t(kEndLimitT0);
  b3.rec_seq = 70;
  b3.frames = VideoFrames(h264, 0, kPictures, 0, kEndLimitT0 * kUsPerSecond, kFrameUs);
  // The segment ends in second T + 2; frames up to one second after it belong to it.
  const int64_t limit = (kEndLimitT0 + 3) * kUsPerSecond;
  // The first sound frame's pts, set to limit, is still read; the one at limit + 1 is not.
  b3.frames.push_back(MakeFrame(0, 3, 0, 320, 1));
  b3.frames.back().pts_us = limit;
  b3.frames.push_back(MakeFrame(0, 3, 0, 320, 2));
  b3.frames.back().pts_us = limit + 1;

  out->path = path;
  out->blocks = blocks;
  // With no sink the writer only sizes the partition, which is needed for the paths.
  ImageWriter sizing(nullptr, part);
  out->part_length = sizing.PartLength();
  return WriteImageFile(path, part, blocks, &out->layouts);
}

}  // namespace disktest
