/*
 * Tests the lock pair: an auto-lock built on null holds nothing, a holder can enter the same lock
 * again and release the inner hold early, the lock is free for another thread once the outer scope
 * ends, and two threads each adding 10000 under it must total exactly 20000.
 */
#include "media_engine/base/MutexLock.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(Lock, NullLockHoldsNothing) {
  CAutoLock hold(nullptr);
  EXPECT_FALSE(hold.Holds());
  hold.Release();  // harmless
}

TEST(Lock, RecursiveAndReleasedEarly) {
  CMutexLock lock;
  {
    CAutoLock outer(&lock);
    CAutoLock inner(&lock);  // the holder may enter again
    EXPECT_TRUE(inner.Holds());
    inner.Release();
    EXPECT_FALSE(inner.Holds());
  }
  // Fully released: another thread can take it.
  bool taken = false;
  std::thread other([&] {
    // TryEnter is tried from a separate thread because this thread could take the recursive lock
    // again even if a hold had leaked.
    taken = lock.TryEnter();
    if (taken) lock.Leave();
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(Lock, ExcludesOtherThreads) {
  CMutexLock lock;
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      CAutoLock hold(&lock);
      ++counter;
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(counter, 20000);
}

}  // namespace
