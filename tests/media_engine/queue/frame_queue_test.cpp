// The frame queue: node and byte limits, the ring's wrap, drops, resets and the bounded get.
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "media_engine/queue/FrameQueue.h"

namespace {

// Exercises CFrameQueue, which holds frame descriptors in a ring of nodes and their payloads in a
// byte ring, each sized by Init. Each test Puts frames built by Desc and Bytes, then reads them
// back with Get, checking which frames are refused, wrapped, discarded or dropped, and what the
// node and byte counts become. Desc stores pts as the given milliseconds times 1000, so later
// checks compare against values such as 3000 for Desc(3, ...). Bytes fills byte i with seed + 13 *
// i (mod 256), so a payload read back out of order or torn at the ring's end no longer compares
// equal.
FrameDesc_t Desc(int64_t pts_ms, int32_t len, uint32_t tag = kFrameTagVideo) { return FrameDesc_t{tag, len, pts_ms * 1000}; }

std::vector<uint8_t> Bytes(int32_t len, uint8_t seed) {
  std::vector<uint8_t> b(static_cast<size_t>(len));
  for (int32_t i = 0; i < len; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

TEST(FrameQueue, NodeLimitIsOneBelowTheRing) {
  CFrameQueue q;
  ASSERT_EQ(q.Init(300, 1 << 20), 1);
  const std::vector<uint8_t> p = Bytes(10, 1);
  // Only 299 of the 300 nodes can hold frames; after one Get, exactly one more Put fits and the
  // one after is refused again.
  for (int i = 0; i < 299; ++i) ASSERT_EQ(q.Put(Desc(i, 10), p.data()), 1) << i;
  EXPECT_EQ(q.Put(Desc(299, 10), p.data()), 0);
  EXPECT_EQ(q.Count(), 299);
  FrameDesc_t d;
  uint8_t buf[16];
  ASSERT_EQ(q.Get(&d, buf, sizeof buf), CFrameQueue::GetResult::kFrame);
  EXPECT_EQ(d.pts, 0);
  EXPECT_EQ(q.Put(Desc(299, 10), p.data()), 1);
  EXPECT_EQ(q.Put(Desc(300, 10), p.data()), 0);
}

TEST(FrameQueue, ByteLimitAndWrappedPayloads) {
  CFrameQueue q;
  ASSERT_EQ(q.Init(10, 100), 1);
  const std::vector<uint8_t> a = Bytes(60, 3), b = Bytes(30, 7), c = Bytes(50, 11), big = Bytes(101, 0);
  EXPECT_EQ(q.Put(Desc(0, 101), big.data()), 0);  // longer than the ring although nodes are free
  ASSERT_EQ(q.Put(Desc(1, 60), a.data()), 1);
  ASSERT_EQ(q.Put(Desc(2, 30), b.data()), 1);
  // Frames a and b take 60 + 30 = 90 of the 100 bytes, so the 50-byte c is refused although nodes
  // are free.
  EXPECT_EQ(q.Put(Desc(3, 50), c.data()), 0);  // 10 bytes free
  EXPECT_EQ(q.FreeBytes(), 10);
  std::vector<uint8_t> out(64);
  FrameDesc_t d;
  ASSERT_EQ(q.Get(&d, out.data(), 64), CFrameQueue::GetResult::kFrame);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 60), a);
  // c now crosses the ring's end (bytes 90..99 then 0..39) and must come back whole.
  ASSERT_EQ(q.Put(Desc(3, 50), c.data()), 1);
  ASSERT_EQ(q.Get(&d, out.data(), 64), CFrameQueue::GetResult::kFrame);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 30), b);
  ASSERT_EQ(q.Get(&d, out.data(), 64), CFrameQueue::GetResult::kFrame);
  EXPECT_EQ(d.length, 50);
  EXPECT_EQ(d.pts, 3000);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 50), c);
  EXPECT_EQ(q.Get(&d, out.data(), 64), CFrameQueue::GetResult::kEmpty);
  // All three frames are read, so the whole byte ring is free again.
  EXPECT_EQ(q.FreeBytes(), 100);
}

TEST(FrameQueue, GetNeverWritesPastTheBuffer) {
  CFrameQueue q;
  ASSERT_EQ(q.Init(8, 1000), 1);
  const std::vector<uint8_t> p = Bytes(500, 5), small = Bytes(20, 9);
  ASSERT_EQ(q.Put(Desc(1, 500), p.data()), 1);
  ASSERT_EQ(q.Put(Desc(2, 20), small.data()), 1);
  std::vector<uint8_t> out(100, 0xEE);
  FrameDesc_t d{};
  // The 500-byte frame cannot fit the 100-byte buffer, so Get skips it and reports kDiscarded. Its
  // bytes are released, which leaves 1000 - 20 = 980 free.
  EXPECT_EQ(q.Get(&d, out.data(), 100), CFrameQueue::GetResult::kDiscarded);
  EXPECT_EQ(d.length, 500);  // the caller learns what it lost
  EXPECT_EQ(out, std::vector<uint8_t>(100, 0xEE));
  EXPECT_EQ(q.FreeBytes(), 980);
  // The queue moves on: the next frame is delivered.
  ASSERT_EQ(q.Get(&d, out.data(), 100), CFrameQueue::GetResult::kFrame);
  EXPECT_EQ(d.pts, 2000);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 20), small);
}

TEST(FrameQueue, DropUntilTakesTheFirstLaterFrameToo) {
  struct Case {
    std::vector<int64_t> pts_ms;
    int64_t until_ms;
    std::vector<int64_t> left_ms;
  } cases[] = {
      {{100, 200, 300, 400}, 200, {400}},
      {{100, 200, 300}, 200, {}},
      {{300, 400}, 200, {400}},
      {{100}, 200, {}},
      {{}, 200, {}},
  };
  for (const Case& c : cases) {
    CFrameQueue q;
    ASSERT_EQ(q.Init(16, 1000), 1);
    const std::vector<uint8_t> p = Bytes(8, 2);
    for (int64_t t : c.pts_ms) ASSERT_EQ(q.Put(Desc(t, 8, kFrameTagAudio), p.data()), 1);
    // Frames up to the given pts go, and so does the first frame after it: from 100, 200, 300 and
    // 400 with 200 given, only 400 remains. An empty queue or a single early frame ends empty.
    q.DropUntil(c.until_ms * 1000);
    std::vector<int64_t> left;
    FrameDesc_t d;
    uint8_t buf[8];
    while (q.Get(&d, buf, 8) == CFrameQueue::GetResult::kFrame) left.push_back(d.pts / 1000);
    EXPECT_EQ(left, c.left_ms);
    EXPECT_EQ(q.FreeBytes(), 1000);
  }
}

TEST(FrameQueue, FindFirstNonInfoAndSpans) {
  CFrameQueue q;
  ASSERT_EQ(q.Init(16, 1000), 1);
  int64_t pts = -1;
  EXPECT_FALSE(q.FindFirstNonInfo(&pts));
  const std::vector<uint8_t> p = Bytes(4, 0);
  ASSERT_EQ(q.Put(Desc(10, 4, kFrameTagSideData), p.data()), 1);
  ASSERT_EQ(q.Put(Desc(11, 4, kFrameTagSideData), p.data()), 1);
  EXPECT_FALSE(q.FindFirstNonInfo(&pts));  // side data only
  ASSERT_EQ(q.Put(Desc(40, 4, kFrameTagKeyVideo), p.data()), 1);
  ASSERT_TRUE(q.FindFirstNonInfo(&pts));
  EXPECT_EQ(pts, 40000);
  int64_t gap = 0;
  // The gap is between the first two frames, 11 - 10 = 1 ms. The span runs from the first frame to
  // the last, 40 - 10 = 30 ms, side data included.
  ASSERT_TRUE(q.FirstGapMs(&gap));
  EXPECT_EQ(gap, 1);
  EXPECT_EQ(q.QueuedSpanMs(), 30);
}

TEST(FrameQueue, ResetStartsAtByteZeroAndFreeRefusesPuts) {
  CFrameQueue q;
  ASSERT_EQ(q.Init(4, 64), 1);
  const std::vector<uint8_t> a = Bytes(40, 1), b = Bytes(60, 2);
  ASSERT_EQ(q.Put(Desc(1, 40), a.data()), 1);
  ASSERT_EQ(q.Reset(), 1);
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.QueuedSpanMs(), 0);
  // All 64 bytes are free again: without the reset only 24 would be.
  ASSERT_EQ(q.Put(Desc(2, 60), b.data()), 1);
  std::vector<uint8_t> out(60);
  FrameDesc_t d;
  ASSERT_EQ(q.Get(&d, out.data(), 60), CFrameQueue::GetResult::kFrame);
  EXPECT_EQ(out, b);

  EXPECT_EQ(q.Free(), 1);
  // After Free, Puts are refused and Gets find nothing, and a Reset does not bring the queue back;
  // only a new Init does.
  EXPECT_EQ(q.Put(Desc(3, 1), a.data()), 0);
  EXPECT_EQ(q.Get(&d, out.data(), 60), CFrameQueue::GetResult::kEmpty);
  EXPECT_EQ(q.Reset(), 1);
  EXPECT_EQ(q.Put(Desc(3, 1), a.data()), 0);
  EXPECT_EQ(q.Init(1, 64), 0);  // a ring needs two nodes to hold a frame
  EXPECT_EQ(q.Init(2, -1), 0);
  EXPECT_EQ(q.Put(Desc(3, -1), a.data()), 0);
  ASSERT_EQ(q.Init(2, 0), 1);  // empty frames need no bytes
  // With a zero-byte ring, a zero-length frame with a null payload is still queued and returned.
  EXPECT_EQ(q.Put(Desc(4, 0), nullptr), 1);
  ASSERT_EQ(q.Get(&d, nullptr, 0), CFrameQueue::GetResult::kFrame);
  EXPECT_EQ(d.pts, 4000);
}

TEST(FrameQueue, OneProducerOneConsumer) {
  CFrameQueue q;
  ASSERT_EQ(q.Init(32, 4096), 1);
  constexpr int kFrames = 20000;
  std::thread producer([&] {
    // The producer retries a refused Put until the frame fits; lengths cycle through 1..97, so
    // every frame fits the consumer's 128-byte buffer.
    for (int i = 0; i < kFrames;) {
      const std::vector<uint8_t> p = Bytes(1 + i % 97, static_cast<uint8_t>(i));
      if (q.Put(Desc(i, static_cast<int32_t>(p.size())), p.data())) {
        ++i;
      } else {
        std::this_thread::yield();
      }
    }
  });
  std::vector<uint8_t> out(128);
  int next = 0;
  bool intact = true;
  while (next < kFrames) {
    FrameDesc_t d;
    if (q.Get(&d, out.data(), 128) != CFrameQueue::GetResult::kFrame) {
      std::this_thread::yield();
      continue;
    }
    // Each frame must arrive in order, with its own pts and payload; a single flag records any
    // mismatch across all 20000 frames.
    intact = intact && d.pts == next * 1000 &&
             std::vector<uint8_t>(out.begin(), out.begin() + d.length) == Bytes(1 + next % 97, static_cast<uint8_t>(next));
    ++next;
  }
  producer.join();
  EXPECT_TRUE(intact);
}

}  // namespace
