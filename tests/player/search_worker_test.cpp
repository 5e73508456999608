// The search's worker thread: one at a time, a stop request seen between items, always
// joined. Plain threads, so the test also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "player/search/RecordList.h"
#include "player/search/SearchWorker.h"
#include "tests/support/wait_for.h"

namespace {

TEST(SearchWorkerTest, OneAtATimeStopAndJoin) {
  CSearchWorker worker;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> runs{0};
  std::atomic<bool> saw_cancel{false};
  // A body that waits until released or stopped.
  auto body = [&](const std::atomic<bool>& cancel) {
    ++runs;
    std::unique_lock<std::mutex> lock(m);
    while (!release && !cancel.load()) cv.wait_for(lock, std::chrono::milliseconds(1));
    saw_cancel = cancel.load();
  };
  ASSERT_TRUE(worker.Start(body));
  EXPECT_TRUE(worker.IsRunning());
  EXPECT_FALSE(worker.Start(body));  // refused while one runs
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  worker.Finish();  // the result was taken: joined
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_FALSE(saw_cancel);

  release = false;
  ASSERT_TRUE(worker.Start(body));
  worker.CancelAndWait();  // the window closes: stop and wait
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_TRUE(saw_cancel);
  EXPECT_EQ(runs, 2);

  // A worker still running when its owner goes is stopped and joined.
  auto owned = std::make_unique<CSearchWorker>();
  ASSERT_TRUE(owned->Start(body));
  owned.reset();
  EXPECT_EQ(runs, 3);
}

// The list builder on the worker while the owner asks it to stop.
TEST(SearchWorkerTest, BuildStopsBetweenItems) {
  std::vector<SearchFile_t> items(200);
  for (size_t i = 0; i < items.size(); ++i) std::snprintf(items[i].path, kPathChars, "/f/r%zu.qor", i);
  std::atomic<int> opened{0};
  RecordListResult result;
  CSearchWorker worker;
  ASSERT_TRUE(worker.Start([&](const std::atomic<bool>& cancel) {
    result = BuildEntries(&items, false, SYSTEMTIME{}, [&opened, &cancel](VideoItem_t* e) {
      // From the fifth on, an item is held open until the owner asks the worker to stop.
      if (++opened >= 5) {
        EXPECT_TRUE(qortest::WaitFor([&] { return cancel.load(); }));
      }
      e->durationSec = 10;
      return 1;
    }, &cancel);
  }));
  ASSERT_TRUE(qortest::WaitFor([&] { return opened >= 5; }));
  worker.CancelAndWait();
  EXPECT_TRUE(result.cancelled);
  EXPECT_LT(opened.load(), 200);
  EXPECT_EQ(result.entries.size(), static_cast<size_t>(opened.load()));
}

}  // namespace
