// Channel locks and enciphered video payloads.
#include <gtest/gtest.h>

#include <cstring>

#include "disk_reader/format/MediaPart.h"
#include "disk_reader/read/FrameCipher.h"
#include "disk_reader/read/ReadDisk.h"
#include "tests/disk_reader/read_test_support.h"

namespace trevask_test {
namespace {

// Base time, in seconds, of the one block these tests write; frame i of each channel has time kT0
// + i.
constexpr int64_t kT0 = 1650000000;

TEST(FrameCipher, Fips197Aes256Vector) {
  uint8_t key[32];
  // The key is the bytes 0 to 31 in order. Deciphering `cipher` under it must give `plain`, and
  // enciphering `plain` must give `cipher`.
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(i);
  const uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  const uint8_t cipher[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                              0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
  trevask::FrameCipher fc;
  ASSERT_TRUE(fc.Init(key));
  // Two blocks and a partial third: whole blocks deciphered, the rest left as stored.
  uint8_t data[40];
  std::memcpy(data, cipher, 16);
  std::memcpy(data + 16, cipher, 16);
  std::memset(data + 32, 0x5A, 8);
  // 40 bytes are two whole 16-byte blocks plus 8 left over. Both copies of `cipher` decipher to
  // the same `plain`, so each block is deciphered on its own.
  ASSERT_TRUE(fc.DecryptInPlace(data, sizeof(data)));
  EXPECT_EQ(0, std::memcmp(data, plain, 16));
  EXPECT_EQ(0, std::memcmp(data + 16, plain, 16));
  for (int i = 32; i < 40; ++i) EXPECT_EQ(data[i], 0x5A);
  // The test writer's cipher agrees.
  uint8_t block[16];
  std::memcpy(block, plain, 16);
  EncipherAes256Ecb(key, block, 16);
  EXPECT_EQ(0, std::memcmp(block, cipher, 16));
}

// One block of 20 frames. For each second i from 0 to 3, channels 0 and 1 each get a frame of type
// 1 at i 0, type 2 at i 3 and type 0 otherwise, plus a type 3 frame. Channel 0 also gets a 48-byte
// type 5 frame.
BlockPlan MixedBlock() {
  BlockPlan b;
  b.rec_time = uint32_t(kT0);
  b.rec_seq = 1;
  for (int i = 0; i < 4; ++i) {
    for (uint32_t ch = 0; ch < 2; ++ch) {
      // The sizes 333, 365 and 381, and 1000 at i 1, are not multiples of 16, so each leaves a
      // partial block. 1000 bytes are 62 whole blocks (992 bytes) and 8 over.
      b.frames.push_back(MakeFrame(kT0 + i, i == 0 ? 1 : (i == 3 ? 2 : 0), ch, i == 1 ? 1000 : 333 + 16 * i, ch));
      b.frames.push_back(MakeFrame(kT0 + i, 3, ch, 160 + i, ch));
    }
    b.frames.push_back(MakeFrame(kT0 + i, 5, 0, 48));
  }
  return b;
}

TEST(ReadProtection, EncipheredVideoIsDecipheredOthersPassAsStored) {
  TestImage img("dr_prot_aes");
  PartPlan part;
  // Code 2 locks no channel, so the map has no effect on reading and any password is accepted at
  // the end.
  part.encrypt = 2;
  part.encrypt_map = 0x3;  // no lock with code 2
  part.cipher_code = "0123456789abcdefghijklmnopqrstuvwxyz-tail-not-in-the-key";
  const BlockPlan block = MixedBlock();
  ASSERT_TRUE(img.Write(part, {block}));

  // The image holds the whole blocks of the 1000-byte payload enciphered, the last 8 clear.
  const FramePlan* thousand = nullptr;
  size_t index = 0;
  for (size_t i = 0; i < block.frames.size(); ++i)
    if (block.frames[i].payload.size() == 1000 && !thousand) thousand = &block.frames[i], index = i;
  ASSERT_NE(thousand, nullptr);
  const std::vector<uint8_t> raw = qortest::ReadFileBytes(img.path());
  // File offset of that payload: the block's offset plus the frame's position, taking the frame
  // area to start 2048 bytes into the block and the payload 24 bytes into the frame.
  const size_t at = size_t(img.layouts()[0].block_offset) + 2048 + img.layouts()[0].frame_pos[index] + 24;
  ASSERT_GE(raw.size(), at + 1000);
  // The first 992 bytes, 62 whole blocks, must differ from the plain payload, while the last 8
  // bytes must equal it.
  EXPECT_NE(0, std::memcmp(raw.data() + at, thousand->payload.data(), 992));
  EXPECT_EQ(0, std::memcmp(raw.data() + at + 992, thousand->payload.data() + 992, 8));

  CReadDisk* h = img.Open();
  // Each channel session must return that channel's frames in block order and nothing more: 12 for
  // channel 0, including the four type 5 frames, and 8 for channel 1.
  for (int32_t ch : {0, 1}) {
    const RecordItem_t rec = SegmentRecord(img.layouts()[0], 0, uint32_t(ch));
    ReadSession* s = DR_StartRead(h, 0, &rec);
    int32_t end = 0;
    const std::vector<ReadFrameResult> got = ReadAll(h, s, &end);
    size_t k = 0;
    for (const FramePlan& f : block.frames) {
      if (int32_t(f.channel) != ch) continue;
      ASSERT_LT(k, got.size());
      EXPECT_EQ(got[k].payload, f.payload) << "frame type " << f.type;
      ++k;
    }
    EXPECT_EQ(k, got.size());
    DR_StopRead(h, s);
  }
  // Unit reads decipher the same way.
  ReadSession* u = DR_StartUnitRead(h, 0);
  int32_t end = 0;
  const std::vector<ReadFrameResult> all = ReadAll(h, u, &end, Step::kUnit);
  ASSERT_EQ(all.size(), block.frames.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].payload, block.frames[i].payload);
  DR_StopUnitRead(h, u);
  EXPECT_EQ(DR_ReadCheckEncrypt(h, "anything"), 0);
}

TEST(ReadProtection, LockedChannelsUntilTheRightPassword) {
  // Map 0x2 locks only channel 1, so channel 0 reads and channel 1 is refused until the password
  // is accepted.
  for (uint32_t code : {1u, 7u}) {  // any code but 0 and 2 locks
    SCOPED_TRACE(code);
    TestImage img("dr_prot_lock");
    PartPlan part;
    part.encrypt = code;
    part.encrypt_map = 0x2;
    part.cipher_code = "secret";
    ASSERT_TRUE(img.Write(part, {MixedBlock()}));
    CReadDisk* h = img.Open();
    const RecordItem_t rec0 = SegmentRecord(img.layouts()[0], 0, 0);
    const RecordItem_t rec1 = SegmentRecord(img.layouts()[0], 0, 1);
    ReadSession* s0 = DR_StartRead(h, 0, &rec0);
    ReadSession* s1 = DR_StartRead(h, 0, &rec1);
    // A second argument of 1 opens a session over all channels, started at the locked channel's
    // record.
    ReadSession* all = DR_StartRead(h, 1, &rec1);
    ReadSession* unit = DR_StartUnitRead(h, 0);

    EXPECT_EQ(ReadOne(h, s0).code, 0);
    EXPECT_EQ(ReadOne(h, s1).code, -1);
    EXPECT_EQ(ReadOne(h, s1, Step::kNextI).code, -1);
    EXPECT_EQ(ReadOne(h, s1, Step::kPrevI).code, -1);
    EXPECT_EQ(ReadOne(h, all).code, 0);  // all-channel sessions and unit reads are not refused
    EXPECT_EQ(ReadOne(h, unit, Step::kUnit).code, 0);

    // The password must match exactly: a case change, a trailing space or null is refused, and
    // each refusal leaves channel 1 locked.
    EXPECT_EQ(DR_ReadCheckEncrypt(h, "Secret"), -1);
    EXPECT_EQ(DR_ReadCheckEncrypt(h, "secret "), -1);
    EXPECT_EQ(DR_ReadCheckEncrypt(h, nullptr), -1);
    EXPECT_EQ(ReadOne(h, s1).code, -1);
    // Acceptance unlocks the session that is already open; its next frame reads and belongs to
    // channel 1.
    EXPECT_EQ(DR_ReadCheckEncrypt(h, "secret"), 0);
    const ReadFrameResult r = ReadOne(h, s1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.info.Channel, 1u);
    // Once accepted, a wrong password does not lock again.
    EXPECT_EQ(DR_ReadCheckEncrypt(h, "wrong"), -1);
    EXPECT_EQ(ReadOne(h, s1).code, 0);

    for (ReadSession* s : {s0, s1, all}) DR_StopRead(h, s);
    DR_StopUnitRead(h, unit);
  }
}

TEST(ReadProtection, UnprotectedPartAcceptsAnyPassword) {
  TestImage img("dr_prot_none");
  PartPlan part;
  // Code 0 locks nothing: channel 1 reads, any password is accepted, and only a null handle gets
  // -1.
  part.encrypt_map = 0xFFFFFFFF;  // ignored with code 0
  part.cipher_code = "x";
  ASSERT_TRUE(img.Write(part, {MixedBlock()}));
  CReadDisk* h = img.Open();
  const RecordItem_t rec1 = SegmentRecord(img.layouts()[0], 0, 1);
  ReadSession* s1 = DR_StartRead(h, 0, &rec1);
  EXPECT_EQ(ReadOne(h, s1).code, 0);
  EXPECT_EQ(DR_ReadCheckEncrypt(h, "whatever"), 0);
  EXPECT_EQ(DR_ReadCheckEncrypt(nullptr, "x"), -1);
  DR_StopRead(h, s1);
}

// A handle takes the lock from the partition head at Init, and Quit releases the partition:
// nothing is read after it, and a new Init locks again.
TEST(ReadProtection, HandleInitTakesTheLockQuitReleasesThePart) {
  TestImage img("dr_prot_handle");
  PartPlan part;
  part.encrypt = 1;
  part.encrypt_map = 0x2;
  part.cipher_code = "secret";
  ASSERT_TRUE(img.Write(part, {MixedBlock()}));
  trevask::PartOpenParam param;
  // Open parameters for the whole image as a media partition, so the handle can be Inited
  // directly.
  ASSERT_TRUE(trevask::MakePartOpenParam(trevask::kPartKindMedia, img.path().c_str(), 0, img.length(), &param));
  const RecordItem_t rec1 = SegmentRecord(img.layouts()[0], 0, 1);
  ChannelInfo_t info;
  RecordItem_t rec = rec1;

  CReadDisk disk;
  EXPECT_EQ(disk.Quit(), -1);
  // The two rounds show that Quit returns the handle to a state where Init succeeds again, while a
  // second Init without Quit is refused.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(disk.Init(param), 0);
    EXPECT_EQ(disk.Init(param), -1);
    ReadSession* s1 = DR_StartRead(&disk, 0, &rec1);
    ASSERT_NE(s1, nullptr);
    // Each Init reads the lock afresh, so in round 1 channel 1 is refused again even though round
    // 0 accepted the password.
    EXPECT_EQ(ReadOne(&disk, s1).code, -1);
    EXPECT_EQ(DR_ReadCheckEncrypt(&disk, "secret"), 0);
    EXPECT_EQ(ReadOne(&disk, s1).code, 0);
    EXPECT_EQ(DR_StopRead(&disk, s1), 0);
    EXPECT_EQ(disk.Quit(), 0);
    // After Quit, a second Quit, new sessions, info probes and password checks all fail.
    EXPECT_EQ(disk.Quit(), -1);
    EXPECT_EQ(DR_StartRead(&disk, 0, &rec1), nullptr);
    EXPECT_EQ(DR_GetInfo(&disk, &info, &rec), -1);
    EXPECT_EQ(DR_ReadCheckEncrypt(&disk, "secret"), -1);
  }
}

}  // namespace
}  // namespace trevask_test
