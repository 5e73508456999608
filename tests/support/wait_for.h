// Waiting in tests for what a test then checks, not for a guessed time. A test on a loaded
// 2-core machine under the sanitizers runs many times slower than on an idle desktop; a
// limit is only reached when what is awaited never comes, so it is generous.
//
//   ASSERT_TRUE(qortest::WaitFor([&] { return obs.shown() >= 16; })) << "shown " << obs.shown();
//
// On the limit the assertion shows the condition, how long it was awaited, and what the
// test streams after it (read at the failure: the state then seen).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace qortest {

using Seconds = std::chrono::duration<double>;

constexpr Seconds kWaitLimit{20.0};

// Looks at `done` until it holds or `limit` has passed. Between two looks the calling
// thread naps for a millisecond, or runs `idle` when given (a test with an event loop
// processes its events there).
inline ::testing::AssertionResult WaitFor(const std::function<bool()>& done, Seconds limit = kWaitLimit,
                                          const std::function<void()>& idle = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit);
  for (long looks = 1;; ++looks) {
    if (done()) return ::testing::AssertionSuccess();
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) {
      char waited[32];
      std::snprintf(waited, sizeof waited, "%.1f", Seconds(now - start).count());
      return ::testing::AssertionFailure() << "still not so after " << waited << " s (" << looks << " looks)";
    }
    if (idle) {
      idle();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace qortest
