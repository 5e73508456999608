#include "media_engine/base/Thread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

#include "tests/support/wait_for.h"

namespace {

struct Worker {
  std::atomic<int> loops{0};  // declared first: outlives the thread member
  CThread thread;
  static uint32_t Body(void* p) {
    auto* self = static_cast<Worker*>(p);
    while (!self->thread.WaitStop(1)) self->loops.fetch_add(1);
    return 7;
  }
};

TEST(Thread, StartTwiceKeepsTheFirstThread) {
  Worker w;
  ASSERT_EQ(w.thread.Start(&Worker::Body, &w), 1);
  EXPECT_EQ(w.thread.Start(&Worker::Body, nullptr), 0);
  ASSERT_TRUE(qortest::WaitFor([&] { return w.loops.load() >= 3; }));
  EXPECT_EQ(w.thread.Stop(CThread::kInfinite), 1);
  EXPECT_EQ(w.thread.ExitCode(), 7u);
  EXPECT_EQ(w.thread.ThreadId(), 0u);
  // Restartable after a stop, with the stop event reset.
  ASSERT_EQ(w.thread.Start(&Worker::Body, &w), 1);
  EXPECT_TRUE(w.thread.IsRunning());
  EXPECT_EQ(w.thread.Stop(CThread::kInfinite), 1);
}

// A body that polls without sleeping sees the stop, and a restart sees it cleared.
TEST(Thread, StopRequestedPollsTheStopEvent) {
  struct Poller {
    std::atomic<int> loops{0};
    CThread thread;
    static uint32_t Body(void* p) {
      auto* self = static_cast<Poller*>(p);
      while (!self->thread.StopRequested()) self->loops.fetch_add(1);
      return 3;
    }
  } w;
  EXPECT_FALSE(w.thread.StopRequested());
  for (int round = 0; round < 2; ++round) {
    w.loops = 0;
    ASSERT_EQ(w.thread.Start(&Poller::Body, &w), 1);
    ASSERT_TRUE(qortest::WaitFor([&] { return w.loops.load() >= 100; }));
    EXPECT_EQ(w.thread.Stop(CThread::kInfinite), 1);
    EXPECT_EQ(w.thread.ExitCode(), 3u);
  }
}

TEST(Thread, StopWhenIdleReturnsZero) {
  CThread t;
  EXPECT_EQ(t.Stop(100), 0);
  EXPECT_FALSE(t.IsRunning());
}

class RunBody : public CThread {
 public:
  ~RunBody() override { Stop(kInfinite); }
  std::atomic<bool> ran{false};

 protected:
  uint32_t Run() override {
    ran = true;
    while (!WaitStop(5)) {
    }
    return 3;
  }
};

TEST(Thread, RunBodyIsUsedWithoutFunction) {
  RunBody t;
  ASSERT_EQ(t.Start(nullptr, nullptr), 1);
  ASSERT_TRUE(qortest::WaitFor([&] { return t.ran.load(); }));
  EXPECT_EQ(t.Stop(CThread::kInfinite), 1);
  EXPECT_EQ(t.ExitCode(), 3u);
}

// A body that ignores the stop event and touches only what it owns: it runs until the test
// lets it go (at most 10 s), so a stop that waited for it instead of giving up would show
// as a stop taking seconds, however loaded the machine.
struct Stubborn {
  std::shared_ptr<std::atomic<int>> finished = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
};
uint32_t StubbornBody(void* p) {
  std::unique_ptr<Stubborn> own(static_cast<Stubborn*>(p));
  for (int i = 0; i < 10000 && !own->release->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  own->finished->store(1);
  return 0;
}

TEST(Thread, TimedOutStopAbandonsWithoutFreeingWhatTheThreadUses) {
  auto* state = new Stubborn;
  auto finished = state->finished;
  auto release = state->release;
  {
    auto t = std::make_unique<CThread>();
    ASSERT_EQ(t->Start(&StubbornBody, state), 1);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(t->Stop(50), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(t->ExitCode(), 0xFFFFFFFFu);
    EXPECT_FALSE(t->IsRunning());
    // The CThread is destroyed while the abandoned body still runs.
  }
  EXPECT_EQ(finished->load(), 0);
  release->store(true);
  EXPECT_TRUE(qortest::WaitFor([&] { return finished->load() == 1; }));
  // The body's own state goes last, as it returns.
  EXPECT_TRUE(qortest::WaitFor([&] { return finished.use_count() == 1; }));
}

TEST(Thread, DestroyWhileRunningStopsTheThreadFirst) {
  auto w = std::make_unique<Worker>();
  ASSERT_EQ(w->thread.Start(&Worker::Body, w.get()), 1);
  ASSERT_TRUE(qortest::WaitFor([&] { return w->loops.load() >= 1; }));
  // The CThread member's destructor waits for the body before the counter goes.
  w.reset();
  SUCCEED();
}

}  // namespace
