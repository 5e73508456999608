// The reader interface's frame pool, the reader factory and the QOR channel choice.
#include <gtest/gtest.h>
#include <memory>
#include <typeinfo>

#include "media_engine/RFile/FileQor.h"
#include "media_engine/RFile/RecFile.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/test_support.h"

using namespace qortest;

namespace {

// The smallest concrete reader: only the pool is under test.
class PoolOnly : public CRecFile {
 public:
  int32_t FreeFrame(FramePacket_t* p) override {
    PoolPut(p);
    return 0;
  }
  int32_t Open(const char*, const PwdItem_t*, int32_t, int32_t) override { return 0; }
  int32_t Close() override { return 0; }
  int32_t SeekFirst() override { return 0; }
  int32_t ReadFrame(FramePacket_t**) override { return 1; }
  int32_t SeekTime(int64_t, int32_t) override { return 0; }
  int32_t ReadNextIFrame(FramePacket_t**) override { return 1; }
  int32_t ReadPrevIFrame(FramePacket_t**) override { return 1; }
};

TEST(FramePool, FivePacketsAtMostAndFirstComeBackFirst) {
  PoolOnly pool;
  FramePacket_t* out[5];
  for (FramePacket_t*& p : out) {
    p = pool.PoolGet(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->capacity, 20480);
  }
  EXPECT_EQ(pool.PoolGet(100), nullptr);
  pool.PoolPut(out[3]);
  pool.PoolPut(out[3]);         // a second put of the same packet is ignored
  FramePacket_t stranger{};
  pool.PoolPut(&stranger);      // and so is a packet from elsewhere
  EXPECT_EQ(pool.PoolGet(100), out[3]);
  EXPECT_EQ(pool.PoolGet(100), nullptr);
  pool.PoolPut(out[1]);
  pool.PoolPut(out[0]);
  EXPECT_EQ(pool.PoolGet(1), out[1]);
  EXPECT_EQ(pool.PoolGet(1), out[0]);
}

TEST(FramePool, GrowsOnceAndRefusesAbsurdSizes) {
  PoolOnly pool;
  FramePacket_t* p = pool.PoolGet(30000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->capacity, 30512);
  p->data[30511] = 1;  // the whole block is usable
  pool.PoolPut(p);
  // Only this packet is free after the other four are taken.
  FramePacket_t* others[4];
  for (FramePacket_t*& o : others) o = pool.PoolGet(10);
  FramePacket_t* again = pool.PoolGet(100);
  EXPECT_EQ(again, p);
  EXPECT_EQ(again->capacity, 30512);
  pool.PoolPut(again);
  // A length from a damaged file never sizes an allocation, and takes no packet.
  EXPECT_EQ(pool.PoolGet(-1), nullptr);
  EXPECT_EQ(pool.PoolGet(INT64_C(1) << 40), nullptr);
  EXPECT_EQ(pool.PoolGet(CRecFile::kPacketMaxBytes + 1), nullptr);
  EXPECT_EQ(pool.PoolGet(0), p);
}

TEST(ReaderFactory, SuffixChoosesTheReader) {
  ScratchDir dir("factory");
  const QorRecording rec = MakeSyntheticRecording();
  for (const char* name : {"rec.qor", "REC.QORX", "rec.QoR", "recqorx"}) {
    ASSERT_TRUE(WriteQorFile(dir.File(name), rec));
    int32_t result = 77;
    std::unique_ptr<CRecFile> r(CreateRecFile(0, dir.File(name).c_str(), nullptr, 0, 0, &result));
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(result, 0);
    EXPECT_NE(dynamic_cast<CFileQor*>(r.get()), nullptr);
  }
  // Suffixes whose readers are not here, unknown ones and short paths: null, result untouched.
  for (const char* path : {"a.mp4", "qor", "", "a.qo"}) {
    int32_t result = 77;
    EXPECT_EQ(CreateRecFile(0, path, nullptr, 0, 0, &result), nullptr) << path;
    EXPECT_EQ(result, 77) << path;
  }
  // ASF and AVI readers are made for any channel index; a file they cannot open gives 1.
  for (const char* name : {"missing.asf", "missing.AVI"}) {
    int32_t result = 77;
    EXPECT_EQ(CreateRecFile(9, dir.File(name).c_str(), nullptr, 0, 0, &result), nullptr) << name;
    EXPECT_EQ(result, 1) << name;
  }
  // A QOR path whose channel choice fails: null with result 1.
  int32_t result = 77;
  EXPECT_EQ(CreateRecFile(8, dir.File("rec.qor").c_str(), nullptr, 0, 0, &result), nullptr);
  EXPECT_EQ(result, 1);
  // So does a ".264" path that cannot be read, and a block path naming no disk.
  result = 77;
  EXPECT_EQ(CreateRecFile(0, dir.File("missing.264").c_str(), nullptr, 0, 0, &result), nullptr);
  EXPECT_EQ(result, 1);
  result = 77;
  EXPECT_EQ(CreateRecFile(0, "block\\9999\\0\\0\\0001\\1\\2\\3\\1\\4.3521", nullptr, 0, 0, &result), nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(CreateRecFile(0, nullptr, nullptr, 0, 0, &result), nullptr);
}

TEST(ReaderFactory, QorChannelChoice) {
  ScratchDir dir("pick");
  struct Case {
    uint32_t mask;
    int32_t expect[9];  // for n = 0..8
  } cases[] = {
      {0x3, {0, 1, 1, 1, 1, 1, 1, 1, -1}},
      {0x0, {0, 0, 0, 0, 0, 0, 0, 0, -1}},
      {0x5, {0, 2, 2, 2, 2, 2, 2, 2, -1}},
      {0x300, {0, 0, 0, 0, 0, 0, 0, 0, -1}},  // channels above 7 are not counted
      {0xFF, {0, 1, 2, 3, 4, 5, 6, 7, -1}},
  };
  QorRecording rec = MakeSyntheticRecording();
  for (const Case& c : cases) {
    rec.channel_mask = c.mask;
    const std::string path = dir.File("m.qor");
    ASSERT_TRUE(WriteQorFile(path, rec));
    for (int32_t n = 0; n <= 8; ++n) EXPECT_EQ(PickQorChannel(path.c_str(), n), c.expect[n]) << c.mask << " n=" << n;
  }
  EXPECT_EQ(PickQorChannel(nullptr, 0), -1);
  EXPECT_EQ(PickQorChannel(dir.File("m.qor").c_str(), -1), -1);
  EXPECT_EQ(PickQorChannel(dir.File("missing.qor").c_str(), 3), 0);
}

}  // namespace
