// The play clock: its pace per rate, the carried remainder at slow rates, pause, seek and
// the end report, driven tick by tick without the clock thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "media_engine/play/MulPlay.h"
#include "media_engine/play/PlayClock.h"

namespace {

TEST(PlayClock, RatesMoveTheClockAtTheirSpeeds) {
  struct Case {
    int32_t rate;
    uint64_t us_per_second;
  };
  const Case cases[] = {
      {-4, 250000}, {-3, 333333}, {-2, 500000}, {-1, 1000000}, {0, 1000000},
      {1, 2000000}, {2, 4000000}, {3, 6000000}, {4, 8000000},
  };
  for (const Case& c : cases) {
    uint64_t carry = 0;
    uint64_t clock = 1000;
    // One second in 10 ms ticks, as the clock thread takes them.
    for (int i = 0; i < 100; ++i) clock = AdvancePlayClock(clock, c.rate, 10, &carry);
    EXPECT_EQ(clock - 1000, c.us_per_second) << "rate " << c.rate;
  }
}

TEST(PlayClock, SlowRatesCarryTheRemainder) {
  // 7 ms ticks at a third of normal speed: 7000 / 3 leaves 1 us each time; without the
  // carry the clock would lose 1 us per tick.
  uint64_t carry = 0;
  uint64_t clock = 0;
  for (int i = 0; i < 3000; ++i) clock = AdvancePlayClock(clock, -3, 7, &carry);
  EXPECT_EQ(clock, 7000u * 3000u / 3u);
  EXPECT_EQ(carry, 0u);
}

TEST(PlayClock, LargeStepsNeitherWrapNorOverflow) {
  uint64_t carry = 0;
  // 4,000,000 ms at rate 4: 3.2e10 us, beyond 32 bits.
  EXPECT_EQ(AdvancePlayClock(0, 4, 4000000, &carry), 32000000000ull);
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(AdvancePlayClock(max - 5, 2, 1000, &carry), max);
  EXPECT_EQ(AdvancePlayClock(0, std::numeric_limits<int32_t>::max(), 0xFFFFFFFFu, &carry), max);
  // 4,294,967,295,000 us over 2^31.
  EXPECT_EQ(AdvancePlayClock(0, std::numeric_limits<int32_t>::min(), 0xFFFFFFFFu, &carry), 1999u);
}

// A handle without players, its clock driven by explicit ticks.
class HandleClock : public ::testing::Test {
 protected:
  // Starts the tick count at `now` without advancing: a paused tick takes the time.
  void StartAt(uint32_t now) {
    play_.Pause(1);
    play_.Tick(now);
    play_.Pause(0);
    play_.Tick(now);
  }
  int32_t PlayTime() {
    int32_t ms = -1;
    play_.GetPlayTime(&ms);
    return ms;
  }
  CMulPlay play_;
};

TEST_F(HandleClock, PausedTimeDoesNotCount) {
  StartAt(5000);
  play_.Tick(5100);
  EXPECT_EQ(PlayTime(), 100);
  play_.Pause(1);
  play_.Tick(5200);
  play_.Tick(9000);
  EXPECT_EQ(PlayTime(), 100);
  play_.Pause(0);
  play_.Tick(9010);
  play_.Tick(9050);
  EXPECT_EQ(PlayTime(), 140);
}

TEST_F(HandleClock, RateChangeAppliesFromTheNextTick) {
  StartAt(0);
  play_.SetPlayRate(2);
  play_.Tick(100);
  EXPECT_EQ(PlayTime(), 400);
  play_.SetPlayRate(-3);
  for (uint32_t t = 110; t <= 400; t += 10) play_.Tick(t);
  EXPECT_EQ(PlayTime(), 400 + 100);
}

TEST_F(HandleClock, TickCountWrapKeepsPace) {
  StartAt(0xFFFFFFF0u);
  play_.Tick(0x00000010u);
  EXPECT_EQ(PlayTime(), 32);
}

TEST_F(HandleClock, EndIsReportedOnceAndTheClockStandsUntilASeekBack) {
  // Without players the handle's end is its start: every tick after it is "at the end".
  struct Counter {
    static int32_t OnEnd(int32_t zero, void* user) {
      EXPECT_EQ(zero, 0);
      ++*static_cast<int*>(user);
      return 0;
    }
  };
  int ends = 0;
  StartAt(1000);
  play_.Tick(1100);  // no end callback yet: the clock runs past the end
  EXPECT_EQ(PlayTime(), 100);
  play_.SetEndCallBack(&ends, &Counter::OnEnd);
  play_.Tick(1200);
  play_.Tick(1300);
  play_.Tick(5000);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(PlayTime(), 100);
  // Back to the start (not past the end): runs on from there, not by the time spent at the
  // end, and the end can be reported again.
  play_.SetPlayTime(0);
  play_.Tick(5000);
  EXPECT_EQ(PlayTime(), 0);
  play_.Tick(5020);
  EXPECT_EQ(PlayTime(), 20);
  EXPECT_EQ(ends, 1);
  play_.Tick(5040);
  play_.Tick(6000);
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(PlayTime(), 20);
}

TEST_F(HandleClock, NegativeSeekMeansTheStart) {
  StartAt(0);
  play_.Tick(300);
  play_.SetPlayTime(-5);
  EXPECT_EQ(PlayTime(), 0);
}

}  // namespace
