// Random controlling calls against a playing handle whose callbacks sleep, under a
// watchdog: no deadlock, no crash, and (run under ThreadSanitizer) no data race.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "media_engine/play/MulPlay.h"
#include "tests/media_engine/play/play_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Ends the process when the guarded scope takes longer than its limit: a deadlock must
// fail the test run, not hang it.
class Watchdog {
 public:
  // The members are built in declaration order, so mutex_, cv_ and done_ exist before thread_
  // starts the lambda that uses them; thread_ must stay the last member. wait_for with a predicate
  // returns false only when the limit passes with done_ still false, and only then is the process
  // aborted.
  explicit Watchdog(int seconds) : thread_([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "watchdog: soak did not finish in %d s (deadlock?)\n", seconds);
        std::abort();
      }
    }) {}
  // done_ is set under the lock before the notify, so the waiting thread either sees it on its
  // first check or is woken. The join keeps the thread from outliving the members it reads.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

// The callbacks run on the player's threads while the test body reads these counts, hence atomics.
// They are namespace globals and are not reset between the two container runs.
std::atomic<int> side_calls{0};
std::atomic<int> display_calls{0};
std::atomic<int> end_calls{0};

// Each callback sleeps so it is still running when the next controlling call arrives.
int32_t SlowSide(int32_t, const void*, int32_t, uint32_t, uint32_t, void*) {
  side_calls.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 0;
}

int32_t SlowDisplay(int32_t, HDC, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t, void*) {
  display_calls.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;
}

int32_t SlowEnd(int32_t, void*) {
  end_calls.fetch_add(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 0;
}

class PlaySoak : public ::testing::TestWithParam<playtest::Container> {};
INSTANTIATE_TEST_SUITE_P(Containers, PlaySoak,
                         ::testing::Values(playtest::Container::kQor, playtest::Container::kBsd),
                         [](const ::testing::TestParamInfo<playtest::Container>& info) {
                           return std::string(playtest::NameOf(info.param));
                         });

TEST_P(PlaySoak, RandomCallsWhileCallbacksSleep) {
  qortest::ScratchDir dir("soak");
  playtest::PlayRecordingSpec spec;
  spec.container = GetParam();
  spec.side_run_every = 3;
  const playtest::PlayRecording rec =
      playtest::MakePlayRecording(dir.path(), std::string("soak") + playtest::SuffixOf(GetParam()), spec);
  if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
  char paths[4][MAX_PATH] = {};
  for (auto& p : paths) std::strncpy(p, rec.path.c_str(), MAX_PATH - 1);

  Watchdog watchdog(120);
  // A fixed seed repeats the same sequence of calls on every run; only the thread timing varies.
  std::mt19937 random(12345);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

  auto play = std::make_unique<CMulPlay>();
  // Each open sets all three callbacks, so a reopen restores them even after case 10 cleared some.
  auto open = [&] {
    ASSERT_EQ(play->Open(paths, nullptr, 4, nullptr, 0, 0, 3, 0), 0);
    play->SetBFrameCallBack(nullptr, &SlowSide);
    play->SetDisplayCallBack(nullptr, &SlowDisplay);
    play->SetEndCallBack(nullptr, &SlowEnd);
  };
  open();
  play->Play();
  for (int i = 0; i < 400; ++i) {
    // There are 12 outcomes. 11 reaches the default, which reopens one time in four, so a reopen
    // happens on about 1 in 48 iterations.
    switch (pick(0, 11)) {
      case 0:
      case 1:
        play->Pause(pick(0, 1));
        break;
      case 2:
      case 3:
        // The range includes negative times.
        play->SetPlayTime(pick(-100, 3500));
        break;
      case 4:
      case 5:
        // Rates from -4 to 6 both keep and change the play direction.
        play->SetPlayRate(pick(-4, 6));
        break;
      case 6:
        play->PlaySound(pick(-1, 4));
        break;
      case 7:
        play->StopSound();
        break;
      case 8:
        play->Stop();
        break;
      case 9:
        play->Play();
        break;
      case 10: {
        int32_t ms;
        // The result is not checked; the call only adds a reader to the mix.
        play->GetPlayTime(&ms);
        play->SetEndCallBack(nullptr, pick(0, 1) ? &SlowEnd : nullptr);
        play->SetBFrameCallBack(nullptr, pick(0, 1) ? &SlowSide : nullptr);
        break;
      }
      default:
        if (pick(0, 3) == 0) {
          play->Close();
          open();
          play->Play();
        }
        break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 8)));
  }
  // The handle is closed explicitly before it is destroyed.
  play->Close();
  play.reset();
  EXPECT_GT(display_calls.load(), 0);
  EXPECT_GT(side_calls.load(), 0);
}

}  // namespace
