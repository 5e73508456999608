/*
 * Builds the recorder disk the client tests read, and looks up one record on it. MakeClientDisk
 * splits two H.264 fixtures into access units and plans three blocks: two with an index, where
 * channel 0's recording carries on from block 0 into block 1, and one without an index. It then
 * fills the ClientDisk and writes the partition behind a table. ClientRecord opens a search on
 * that disk's path, offset and length, lists one block's records and keeps a matching channel.
 */
#include "tests/disk_reader/client/client_scene.h"


#include "disk_reader/api/TrevaskSearch.h"
#include "tests/disk_reader/support/RecorderScene.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"

namespace clienttest {

using namespace trevask_test;

namespace {

// Sound every 200 ms and the side-data frames of a channel, from t0 on.
std::vector<FramePlan> SideFrames(uint32_t ch, int64_t t0_us, bool gps_and_gsensor) {
  std::vector<FramePlan> f;
  for (int i = 0; i < 20; ++i) f.push_back(MakeFrame(0, 3, ch, 160, uint32_t(i)));
  // Sound frames land 50 ms into each 200 ms step, so frame 3 sits at t0 + 650000 µs and the 20
  // frames span 4 s.
  for (int i = 0; i < 20; ++i) f[size_t(i)].pts_us = t0_us + i * 200000 + 50000;
  if (gps_and_gsensor) {
    f.push_back(PayloadFrame(t0_us + 500000 + 1, 5, ch, GpsInfoPayload(48)));
    f.push_back(PayloadFrame(t0_us + 1000000 + 1, 5, ch, GSensorInfoPayload(-120, 35, 981, 100)));
  }
  f.push_back(PayloadFrame(t0_us + 1500000 + 1, 5, ch, {2, 0, 0, 0, 9, 9, 9, 9}));
  f.push_back(PayloadFrame(t0_us + 2000000 + 1, 6, ch, {6, 6, 6, 6, 6}));
  f.push_back(PayloadFrame(t0_us + 2500000 + 1, 4, ch, EventPayload(0x4, 5, 1)));
  return f;
}

}  // namespace

bool MakeClientDisk(const std::string& path, ClientDisk* out) {
  const std::vector<qortest::AccessUnit> big = qortest::SplitAnnexB(qortest::ReadFixture("h264_352x288.264"), false);
  const std::vector<qortest::AccessUnit> small = qortest::SplitAnnexB(qortest::ReadFixture("h264_176x144.264"), false);
  // Block 0 takes big pictures 0-39 and block 1 takes pictures 40-74, which needs 75 of them.
  // Channels 1 and 2 and block 2 each take 25 small pictures.
  if (big.size() < 75 || small.size() < 25) return false;
  const int64_t t0 = kT0 * kUsPerSecond;

  PartPlan part;
  part.blk_count = 4;
  part.blk_size = 2 << 20;
  part.encrypt = 1;
  // Only channel kLockedChannel's bit is set, so only that channel is encrypted.
  part.encrypt_map = 1u << kLockedChannel;
  part.cipher_code = kCipher;

  std::vector<BlockPlan> blocks(3);
  BlockPlan& b0 = blocks[0];
  b0.rec_time = uint32_t(kT0);
  b0.rec_seq = 1;
  b0.pre_rec_time = 10;
  b0.alm_delay_time = 30;
  b0.vehicle_num = "TRUCK-0042";
  b0.vehicle_id = "VIN-1234567890";
  b0.prop[0].vtype = 3;
  b0.prop[0].resolution = 2;
  b0.prop[0].frame_rate = 10;
  b0.prop[0].atype = 3;
  b0.prop[0].bit_width = 1;
  b0.frames = ByPts({VideoFrames(big, 0, 40, 0, t0, kStepUs), SideFrames(0, t0, true),
                     VideoFrames(small, 0, 25, 1, t0 + 10000, kStepUs), VideoFrames(small, 0, 25, 2, t0 + 20000, kStepUs),
                     SideFrames(2, t0 + 20000, false)});

  BlockPlan& b1 = blocks[1];
  b1.rec_time = uint32_t(kT0 + 4);
  b1.rec_seq = 2;
  b1.prop[0] = b0.prop[0];
  // Block 1 resumes after 40 steps of 100 ms, at t0 + 4 s, which matches its rec_time of kT0 + 4.
  b1.frames = VideoFrames(big, 40, 35, 0, t0 + 40 * kStepUs, kStepUs);

  BlockPlan& b2 = blocks[2];
  b2.rec_time = uint32_t(kNoIndexT0);
  b2.rec_seq = 10;
  b2.index = IndexKind::kNone;
  b2.frames = ByPts({VideoFrames(small, 0, 25, 0, kNoIndexT0 * kUsPerSecond, kStepUs),
                     SideFrames(0, kNoIndexT0 * kUsPerSecond, false)});

  out->path = path;
  out->blocks = blocks;
  // This writer gets no sink and is used only for PartLength, which the search calls take as the
  // partition's length.
  ImageWriter sizing(nullptr, part);
  out->part_length = sizing.PartLength();
  return WriteTableDisk(path, kPartOffset, part, blocks, &out->layouts);
}

RecordItem_t ClientRecord(const ClientDisk& disk, uint32_t block, uint32_t ch) {
  RecordItem_t r{};
  CSearchDisk* h = DR_Search_Init(disk.path.c_str(), disk.part_offset, disk.part_length);
  DR_RecordList list;
  DR_SearchUnit(h, block, &list, nullptr);
  // A later match overwrites an earlier one; when nothing matches, the zero-initialized record is
  // returned.
  for (auto* n = list.head; n; n = n->next)
    if (n->item.Channel == ch) r = n->item;
  DR_FreeSearch(&list);
  DR_Search_Quit(h);
  return r;
}

}  // namespace clienttest
