// The channel player's pacing helpers on given values, its step backwards over readers
// that can and cannot step back, the per-picture decode callback, and the pictures the
// decoder holds at the end of a stream.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/RFile/RecFile.h"
#include "media_engine/play/FramePacer.h"
#include "media_engine/play/MulPlay.h"
#include "media_engine/play/Player.h"
#include "tests/media_engine/decode/stream_frames.h"
#include "tests/media_engine/play/play_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace {

TEST(FrameInterval, FromThePtsOfTwoPictures) {
  struct Case {
    int64_t earlier, later;
    uint32_t ms;
  };
  const Case cases[] = {
      {0, 40000, 40},            // 25 pictures a second
      {1000, 34366, 33},         // 33.366 ms: tenths 3, down
      {0, 66666, 67},            // tenths 6: up
      {0, 41599, 41},            // 41.599: tenths 5, down
      {0, 41600, 42},            // 41.6: up
      {5000000, 5000000, 0},     // the same pts
      {0, 999, 1},               // under a millisecond, tenths 9
      {0, 500, 0},               // tenths 5
      {40000, 0, 40},            // the second earlier: the default
      {INT64_MIN, INT64_MAX, UINT32_MAX},  // a span beyond 32 bits saturates
  };
  for (const Case& c : cases) EXPECT_EQ(FrameIntervalMs(c.earlier, c.later), c.ms) << c.earlier << " -> " << c.later;
}

TEST(FramePacer, AnswersOnGivenTicksAndCarriesTheLateness) {
  struct Step {
    uint32_t now;
    bool due;
    uint32_t lateness;  // after the answer
  };
  CFramePacer pacer;
  pacer.SetInterval(40);
  const Step steps[] = {
      {1000, true, 0},   // the first tick starts the pacing
      {1030, false, 0},  // 30 of 40
      {1040, true, 0},   // on time
      {1090, true, 10},  // 50: 10 late, carried
      {1115, false, 10}, // 25 + 10 = 35
      {1120, true, 0},   // 30 + 10 = 40
      {1250, true, 90},  // a stall: 130 - 40 late
      {1250, true, 50},  // the carried time lets the next pictures catch up
      {1250, true, 10},
      {1250, false, 10},
      {1000, true, 0},   // the tick went back: restart
      {1039, false, 0},
      {6040, true, 0},   // over 5,000 ms since the last tick: restart, nothing to catch up
      {6080, true, 0},
      {11080, true, 4960},  // exactly 5,000 ms: an ordinary, very late tick
  };
  for (const Step& s : steps) {
    EXPECT_EQ(pacer.Due(s.now), s.due) << "tick " << s.now;
    EXPECT_EQ(pacer.lateness(), s.lateness) << "tick " << s.now;
  }
}

// A reader of one channel for the step tests: the frame pool, and the end for every read
// a test's reader does not serve.
class TestReader : public CRecFile {
 public:
  explicit TestReader(int32_t duration_ms) {
    info_.first_pts = 0;
    info_.duration = duration_ms;
    info_.channel_count = 1;
  }
  int32_t FreeFrame(FramePacket_t* packet) override {
    PoolPut(packet);
    return 0;
  }
  int32_t Open(const char*, const PwdItem_t*, int32_t, int32_t) override { return 0; }
  int32_t Close() override { return 0; }
  int32_t SeekFirst() override { return 0; }
  int32_t ReadFrame(FramePacket_t**) override { return kRecReadEnd; }
  int32_t SeekTime(int64_t, int32_t) override { return 0; }
  int32_t ReadNextIFrame(FramePacket_t**) override { return kRecReadEnd; }
  int32_t ReadPrevIFrame(FramePacket_t**) override { return kRecReadEnd; }
};

// Key frames at 0, 1 s, 2 s ...; ReadPrevIFrame steps back one from where it stands and
// reports the start (1) before the first.
class SteppingReader : public TestReader {
 public:
  explicit SteppingReader(int position) : TestReader(10000), position_(position) {}
  int32_t SeekFirst() override {
    position_ = 0;
    return 0;
  }
  int32_t SeekTime(int64_t pts, int32_t) override {
    position_ = static_cast<int>(pts / 1000000);
    return 0;
  }
  int32_t ReadPrevIFrame(FramePacket_t** out) override {
    prev_calls.fetch_add(1);
    if (position_ <= 0) return kRecReadEnd;
    --position_;
    FramePacket_t* p = PoolGet(16);
    if (!p) return kRecReadFailed;
    std::memset(p->data, 0, 16);
    p->length = 16;
    p->kind = kPacketVideo;  // the player queues it as a key frame whatever the reader says
    p->pts = static_cast<int64_t>(position_) * 1000000;
    *out = p;
    return kRecReadOk;
  }
  int position() const { return position_; }
  std::atomic<int> prev_calls{0};

 private:
  int position_;
};

TEST(BackwardStep, ReadsThePreviousKeyFrameOnlyIntoAnEmptyQueue) {
  CMulPlay handle;
  CPlayer player(&handle, 0);
  auto* reader = new SteppingReader(3);
  ASSERT_EQ(player.OpenReader(reader, 0, nullptr, 3, 0), 0);
  EXPECT_FALSE(player.QueueHoldsPicture());

  const auto start = std::chrono::steady_clock::now();
  player.BackwardStep();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CPlayer::kBackwardStepMs));
  EXPECT_EQ(reader->prev_calls.load(), 1);
  EXPECT_EQ(reader->position(), 2);
  EXPECT_TRUE(player.QueueHoldsPicture());

  // A picture is still queued: no further read.
  player.BackwardStep();
  EXPECT_EQ(reader->prev_calls.load(), 1);

  // Emptied (as a seek does), the next step reads the key frame before.
  player.FlushQueues();
  player.BackwardStep();
  EXPECT_EQ(reader->prev_calls.load(), 2);
  EXPECT_EQ(reader->position(), 1);

  // At the start there is nothing before: the queue stays empty.
  player.FlushQueues();
  player.BackwardStep();
  player.FlushQueues();
  player.BackwardStep();
  EXPECT_EQ(reader->position(), 0);
  EXPECT_FALSE(player.QueueHoldsPicture());
}

TEST(BackwardStep, PausesWithThePlayerLockReleased) {
  CMulPlay handle;
  CPlayer player(&handle, 0);
  auto* reader = new SteppingReader(5);
  ASSERT_EQ(player.OpenReader(reader, 0, nullptr, 3, 0), 0);
  std::atomic<bool> stepped{false};
  std::thread stepper([&] {
    player.BackwardStep();
    stepped.store(true);
  });
  while (reader->prev_calls.load() == 0) std::this_thread::yield();
  // A seek takes the player lock: it must not wait for the step's pause.
  player.Seek(4000000);
  EXPECT_FALSE(stepped.load());
  stepper.join();
  EXPECT_EQ(reader->position(), 4);
}

class QorBackwardStep : public ::testing::Test {
 protected:
  void SetUp() override {
    playtest::PlayRecordingSpec spec;
    spec.channels = 1;
    rec_ = playtest::MakePlayRecording(dir_.path(), "one.qor", spec);
    if (rec_.path.empty()) GTEST_FAIL() << "media fixtures missing";
  }
  qortest::ScratchDir dir_{"backward"};
  playtest::PlayRecording rec_;
};

// The QOR reader cannot step back: the step reads nothing and queues nothing.
TEST_F(QorBackwardStep, QorRefusesToStepBack) {
  CMulPlay handle;
  CPlayer player(&handle, 0);
  ASSERT_EQ(player.Open(0, rec_.path.c_str(), nullptr, nullptr, 0, 0, 3, 0), 0);
  player.Seek(static_cast<uint64_t>(rec_.first_pts) + 2000000);
  player.BackwardStep();
  EXPECT_FALSE(player.QueueHoldsPicture());
}

struct DecodedPictures {
  std::atomic<int> count{0};
  std::atomic<int> width{0};
  std::atomic<int> height{0};
  std::atomic<int64_t> first_pts{-1};
  static void OnPicture(const uint8_t* y, int32_t, const uint8_t*, const uint8_t*, int32_t, int32_t w, int32_t h,
                        uint32_t lo, uint32_t hi, uint32_t, void* user) {
    auto* self = static_cast<DecodedPictures*>(user);
    if (!y) return;
    if (self->count.fetch_add(1) == 0) {
      self->first_pts.store(static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo));
    }
    self->width.store(w);
    self->height.store(h);
  }
};

// The decode callback set before the open reaches the decoder the open makes; one set
// to null stops the calls.
TEST_F(QorBackwardStep, DecodeCallbackSeesEveryDecodedPicture) {
  CMulPlay handle;
  CPlayer player(&handle, 0);
  DecodedPictures seen;
  player.SetDecodeCallback(&seen, &DecodedPictures::OnPicture);
  ASSERT_EQ(player.Open(0, rec_.path.c_str(), nullptr, nullptr, 0, 0, 3, 0), 0);
  player.ShowFirstFrame(0);
  ASSERT_GE(seen.count.load(), 1);
  EXPECT_EQ(seen.width.load(), 352);
  EXPECT_EQ(seen.height.load(), 288);
  EXPECT_EQ(seen.first_pts.load(), rec_.channels[0].picture_pts[0]);

  player.SetDecodeCallback(nullptr, nullptr);
  const int before = seen.count.load();
  player.ShowFirstFrame(0);
  EXPECT_EQ(seen.count.load(), before);
}

// The frames of a stream, one every 40 ms; reads before one frame fail (as a disk refuses
// it for a while) until Resume, and reading then goes on.
class RefusingReader : public TestReader {
 public:
  RefusingReader(std::vector<qortest::StreamFrame> frames, size_t refuse_at)
      : TestReader(static_cast<int32_t>(frames.size() * 40)), frames_(std::move(frames)), refuse_at_(refuse_at) {}
  int32_t ReadFrame(FramePacket_t** out) override {
    const size_t at = next_.load();
    if (at == refuse_at_ && refusing_.load()) return kRecReadFailed;
    if (at >= frames_.size()) return kRecReadEnd;
    const qortest::StreamFrame& f = frames_[at];
    FramePacket_t* p = PoolGet(static_cast<int64_t>(f.data.size()));
    if (!p) return kRecReadFailed;
    std::memcpy(p->data, f.data.data(), f.data.size());
    p->length = static_cast<int32_t>(f.data.size());
    p->kind = f.key ? kPacketKeyVideo : kPacketVideo;
    p->pts = static_cast<int64_t>(at + 1) * 40000;
    next_.store(at + 1);
    *out = p;
    return kRecReadOk;
  }
  void Resume() { refusing_.store(false); }
  bool AllRead() const { return next_.load() >= frames_.size(); }

 private:
  std::vector<qortest::StreamFrame> frames_;
  size_t refuse_at_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> refusing_{true};
};

struct PictureSums {
  std::mutex mutex;
  std::vector<std::string> sums;
  static void OnPicture(const uint8_t* y, int32_t ys, const uint8_t* u, const uint8_t* v, int32_t uvs, int32_t w,
                        int32_t h, uint32_t, uint32_t, uint32_t, void* user) {
    auto* self = static_cast<PictureSums*>(user);
    std::lock_guard<std::mutex> g(self->mutex);
    self->sums.push_back(qortest::PlaneSum(y, ys, u, v, uvs, w, h));
  }
};

// A stream with B pictures whose reads fail midway until the player has shown all it had:
// the decoder keeps its pictures and references over the failure (reading goes on) and
// gives up the pictures it holds only at the stream's end, before the player counts as
// ended. Every picture is shown once and equals FFmpeg's decode.
TEST(StreamEnd, HeldPicturesComeOutAtTheEndNotAtAFailedRead) {
  const std::vector<qortest::StreamFrame> frames =
      qortest::SplitAnnexB(AV_CODEC_ID_HEVC, qortest::ReadFixture("hevc_b_176x144.265"));
  ASSERT_EQ(frames.size(), 30u) << "media fixtures missing";
  const std::vector<std::string> expected = qortest::ReferenceSums(AV_CODEC_ID_HEVC, frames);
  ASSERT_EQ(expected.size(), frames.size());

  CMulPlay handle;
  CPlayer player(&handle, 0);
  PictureSums seen;
  player.SetDecodeCallback(&seen, &PictureSums::OnPicture);
  auto* reader = new RefusingReader(frames, 12);
  ASSERT_EQ(player.OpenReader(reader, 0, nullptr, 3, 1), 0);
  ASSERT_EQ(player.Start(), 0);
  // The clock, driven here in steps of one frame, until the player has shown what it had
  // (it then stands at the failed read), and again, once reading goes on, to the end.
  uint32_t now = 1000;
  auto run_until = [&](const std::function<bool()>& done) {
    return qortest::WaitFor(done, qortest::kWaitLimit, [&] {
      handle.Tick(now += 40);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
  };
  ASSERT_TRUE(run_until([&] { return player.HasEnded(); })) << "the player did not reach the failed read";
  reader->Resume();
  ASSERT_TRUE(run_until([&] { return reader->AllRead() && player.HasEnded(); })) << "the player did not reach the end";
  player.StopChannel();
  std::lock_guard<std::mutex> g(seen.mutex);
  ASSERT_EQ(seen.sums.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(seen.sums[i], expected[i]) << "picture " << i;
}

}  // namespace
