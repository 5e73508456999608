// The ASF writer slots: the timestamp rules, which stream each frame type goes to,
// refusals of slots outside the table, closed slots, reopening, reset, two slots at once
// and files that cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "media_engine/asf/asf_lib.h"
#include "media_engine/writer/AsfWriter.h"
#include "tests/media_engine/asf/asf_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct Read {
  int64_t t;  // the slot timestamp: the library's less its 10,000 ms
  int32_t stream;
  int32_t key;
  std::vector<uint8_t> bytes;
};

std::vector<Read> ReadBack(const std::string& path) {
  std::vector<Read> got;
  AsfReader* r = nullptr;
  if (ASF_CreateReader(&r, path.c_str()) != 0) return got;
  AsfFrame_t f;
  while (ASF_ReadFrame(r, &f) == 0) {
    got.push_back(Read{f.timestamp - 10000, f.stream, f.key, std::vector<uint8_t>(f.data, f.data + f.length)});
    ASF_FreeFrame(&f);
  }
  ASF_DestroyReader(r);
  return got;
}

class Slots : public ::testing::Test {
 protected:
  void SetUp() override { table_->CloseAll(); }
  void TearDown() override { table_->CloseAll(); }
  int32_t Open(int32_t slot, const std::string& path) {
    const AsfVideoParam_t v = asftest::VideoParams(false);
    const AsfAudioParam_t a = asftest::AudioParams(3);
    const std::vector<uint8_t> user = asftest::UserData(108, static_cast<int8_t>(slot));
    return table_->Open(slot, path.c_str(), &v, &a, user.data(), static_cast<int32_t>(user.size()));
  }
  int32_t Frame(int32_t slot, int32_t type, int64_t pts, uint8_t tag = 0) {
    const std::vector<uint8_t> bytes(10 + tag, tag);
    const FrameInfo_t f{pts, static_cast<uint32_t>(type), static_cast<uint32_t>(slot),
                        static_cast<uint32_t>(bytes.size())};
    return table_->WriteFrame(&f, bytes.data());
  }
  CAsfWriter* table_ = CAsfWriter::Instance();
  qortest::ScratchDir dir_{"asf_slots"};
};

constexpr int64_t P = 1700000000000000;

TEST_F(Slots, TimestampsAndStreamsFollowTheSlotRules) {
  struct Step {
    int32_t type;
    int64_t pts;
    int32_t result;  // of WriteFrame
    int64_t t;       // timestamp written; -1: not written
    int32_t stream, key;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const int64_t beyond = P + (int64_t{1} << 32) * 1000;  // a time past ASF's 32 bits
  const Case cases[] = {
      {"nothing before the first key frame",
       {{3, P, -1, -1, 0, 0}, {0, P, -1, -1, 0, 0}, {5, P, -1, -1, 0, 0}, {1, P + 80000, 0, 0, 1, 1}}},
      {"sound after a key frame steps 5 ms whatever its pts",
       {{1, P, 0, 0, 1, 1}, {3, P + 999999, 0, 5, 2, 1}, {3, P - 5, 0, 10, 2, 1}, {3, P, 0, 15, 2, 1}}},
      {"video keeps its own time and never goes back",
       {{1, P, 0, 0, 1, 1}, {0, P + 40000, 0, 40, 1, 0}, {0, P + 30000, 0, 45, 1, 0}, {2, P + 80000, 0, 80, 1, 0},
        {0, P + 80000, 0, 85, 1, 0}}},
      {"a key frame and sound of the same instant", {{1, P, 0, 0, 1, 1}, {3, P, 0, 5, 2, 1}}},
      {"event, info and unknown types",
       {{1, P, 0, 0, 1, 1}, {4, P + 1, 0, 5, 1, 0}, {5, P + 2, 0, 10, 3, 0}, {9, P + 3, 0, 15, 1, 0}}},
      {"video before the first key frame's time", {{1, P, 0, 0, 1, 1}, {0, P - 40000, 0, 5, 1, 0}}},
      {"a time that does not fit ASF's 32 bits", {{1, P, 0, 0, 1, 1}, {0, P + 40000, 0, 40, 1, 0}, {0, beyond, 0, 45, 1, 0}}},
      {"pts differences beyond 64 bits",
       {{1, INT64_MIN, 0, 0, 1, 1}, {0, INT64_MAX, 0, 5, 1, 0}, {1, INT64_MIN + 1000, 0, 10, 1, 1}}},
      {"a key frame at pts 0 starts the slot", {{1, 0, 0, 0, 1, 1}, {0, 0, 0, 0, 1, 0}, {0, 40000, 0, 40, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File("rules.asf");
    ASSERT_EQ(Open(7, path), 0);
    std::vector<const Step*> written;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      EXPECT_EQ(Frame(7, c.steps[i].type, c.steps[i].pts, static_cast<uint8_t>(i)), c.steps[i].result) << i;
      if (c.steps[i].t >= 0) written.push_back(&c.steps[i]);
    }
    ASSERT_EQ(table_->Close(7), 0);
    const std::vector<Read> got = ReadBack(path);
    ASSERT_EQ(got.size(), written.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].t, written[i]->t) << i;
      EXPECT_EQ(got[i].stream, written[i]->stream) << i;
      EXPECT_EQ(got[i].key, written[i]->key) << i;
      EXPECT_EQ(got[i].bytes.size(), 10u + static_cast<size_t>(written[i] - c.steps.data())) << i;
    }
  }
}

TEST_F(Slots, ChannelsOutsideTheTableAndClosedSlotsAreRefused) {
  ASSERT_EQ(Open(0, dir_.File("zero.asf")), 0);
  ASSERT_EQ(Frame(0, 1, P), 0);
  for (int32_t bad : {-1, 32, 1000, INT32_MIN}) {
    EXPECT_EQ(Open(bad, dir_.File("bad.asf")), 1) << bad;
    EXPECT_EQ(Frame(bad, 1, P), 1) << bad;
    EXPECT_EQ(table_->Close(bad), 1) << bad;
  }
  EXPECT_FALSE(qortest::ReadFileBytes(dir_.File("bad.asf")).size());
  // A slot never opened, and one closed: their frames get 1, whatever the type.
  EXPECT_EQ(Frame(5, 1, P), 1);
  EXPECT_EQ(table_->Close(5), 0);
  ASSERT_EQ(Frame(0, 0, P + 40000), 0);
  ASSERT_EQ(table_->Close(0), 0);
  EXPECT_EQ(Frame(0, 1, P), 1);
  EXPECT_EQ(Frame(0, 3, P), 1);
  EXPECT_EQ(table_->Close(0), 0);
  // Slot 0's file was left alone by the refused calls.
  EXPECT_EQ(ReadBack(dir_.File("zero.asf")).size(), 2u);
  // Missing arguments.
  const FrameInfo_t f{P, 1, 0, 10};
  EXPECT_EQ(table_->WriteFrame(nullptr, nullptr), 1);
  ASSERT_EQ(Open(0, dir_.File("zero.asf")), 0);
  EXPECT_EQ(table_->WriteFrame(&f, nullptr), 1);
  const AsfVideoParam_t v = asftest::VideoParams(false);
  EXPECT_EQ(table_->Open(1, dir_.File("one.asf").c_str(), &v, nullptr, nullptr, 0), 1);
  EXPECT_EQ(table_->Open(1, nullptr, &v, nullptr, nullptr, 0), 1);
}

TEST_F(Slots, ReopeningFinishesTheOpenFileAndResetClosesEverySlot) {
  ASSERT_EQ(Open(3, dir_.File("first.asf")), 0);
  ASSERT_EQ(Frame(3, 1, P), 0);
  ASSERT_EQ(Frame(3, 3, P), 0);
  // Reopening: the first file is finished (its index and header written) and the slot's
  // time origin starts again.
  ASSERT_EQ(Open(3, dir_.File("second.asf")), 0);
  EXPECT_EQ(Frame(3, 3, P), -1);
  ASSERT_EQ(Frame(3, 1, P + 5000000), 0);
  ASSERT_EQ(Open(4, dir_.File("other.asf")), 0);
  ASSERT_EQ(Frame(4, 1, P), 0);
  AsfReader* r = nullptr;
  ASSERT_EQ(ASF_CreateReader(&r, dir_.File("first.asf").c_str()), 0);
  AsfFileInfo_t info;
  ASF_ReadFileInfo(r, &info);
  EXPECT_EQ(info.index_whole, 1);
  ASF_DestroyReader(r);
  EXPECT_EQ(ReadBack(dir_.File("first.asf")).size(), 2u);
  // Reset: both open slots are finished, and frames to them are refused.
  table_->CloseAll();
  EXPECT_EQ(Frame(3, 1, P), 1);
  EXPECT_EQ(Frame(4, 1, P), 1);
  const std::vector<Read> second = ReadBack(dir_.File("second.asf"));
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].t, 0);
  EXPECT_EQ(ReadBack(dir_.File("other.asf")).size(), 1u);
}

TEST_F(Slots, TwoSlotsWriteTheirOwnFiles) {
  ASSERT_EQ(Open(0, dir_.File("a.asf")), 0);
  ASSERT_EQ(Open(31, dir_.File("b.asf")), 0);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(Frame(0, i % 25 == 0 ? 1 : 0, P + i * 40000, 1), 0);
    ASSERT_EQ(Frame(31, i % 10 == 0 ? 1 : 0, P + 7 + i * 40000, 2), 0);
    ASSERT_EQ(Frame(31, 3, P + i * 40000, 3), 0);
  }
  EXPECT_EQ(table_->Close(0), 0);
  EXPECT_EQ(table_->Close(31), 0);
  const std::vector<Read> a = ReadBack(dir_.File("a.asf")), b = ReadBack(dir_.File("b.asf"));
  ASSERT_EQ(a.size(), 50u);
  ASSERT_EQ(b.size(), 100u);
  for (const Read& x : a) EXPECT_EQ(x.bytes.size(), 11u);
  EXPECT_EQ(a[49].t, 49 * 40);
  EXPECT_EQ(b[98].t, 49 * 40);
  EXPECT_EQ(b[99].t, 49 * 40 + 5);
}

TEST_F(Slots, AFileThatCannotBeCreatedLeavesTheSlotClosed) {
  EXPECT_EQ(Open(2, dir_.File("no/such/folder/x.asf")), 1);
  EXPECT_EQ(Frame(2, 1, P), 1);
  EXPECT_EQ(table_->Close(2), 0);
}

TEST_F(Slots, AWriteThatDoesNotReachTheFileIsReportedToTheEnd) {
  // The file may grow to 300 KB: the frames that would pass it fail, every later one and
  // the close too.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  limited.rlim_cur = 300000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const int32_t opened = Open(9, dir_.File("limited.asf"));
  std::vector<int32_t> results;
  const std::vector<uint8_t> picture(20000, 0x42);
  for (int i = 0; i < 40; ++i) {
    const FrameInfo_t f{P + i * 40000, i == 0 ? 1u : 0u, 9, static_cast<uint32_t>(picture.size())};
    results.push_back(table_->WriteFrame(&f, picture.data()));
  }
  const int32_t closed = table_->Close(9);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  ASSERT_EQ(opened, 0);
  size_t first_failure = results.size();
  for (size_t i = 0; i < results.size(); ++i)
    if (results[i] != 0 && first_failure == results.size()) first_failure = i;
  ASSERT_LT(first_failure, results.size());
  EXPECT_GT(first_failure, 5u);
  for (size_t i = first_failure; i < results.size(); ++i) EXPECT_EQ(results[i], 1) << i;
  EXPECT_EQ(closed, 1);
  // What reached the file still reads.
  EXPECT_GE(ReadBack(dir_.File("limited.asf")).size(), first_failure - 2);
}

}  // namespace
