// Time that other programs took from the code under test. On a shared machine (other
// builds and tests running, a virtual machine whose host takes its cores away) a thread
// that is due to run may wait tens of milliseconds for a core; a test that checks timing
// must not blame the code under test for that, and must still blame it for its own
// decisions. Three measures, taken on one core that the test's threads share (OneCore):
//  - StallWatch: a thread that only sleeps a millisecond at a time notes each wake-up that
//    came more than kSlackUs late: moments when the core ran nothing of this process (the
//    host stopped it, or the kernel would not give it back). A virtual machine's host stops
//    one core at a time as well as all of them, so the watch speaks only for threads on its
//    own core.
//  - ThreadSample: a thread's own waits for a core (the kernel's run delay, from
//    /proc/thread-self/schedstat) against the process's and the thread's CPU time. Between
//    two samples, the wait less what the process's other threads ran meanwhile is time
//    that other programs had the core. The watch, which only naps, gets the core at once
//    when it wakes while a thread with work waits its turn: the watch alone misses this.
//  - ProcessCpuBeyond: a virtual machine's host that takes the core away for moments
//    shorter than the watch's naps, or makes the guest wait for its own memory, leaves the
//    guest counting that time as the running thread's CPU time: the same work then costs
//    the process more CPU time than usual.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qortest {

// Keeps the calling thread, and the threads it starts meanwhile, on the core it runs on;
// the thread's former cores come back at destruction.
class OneCore {
 public:
  OneCore();
  ~OneCore();
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;

 private:
  std::vector<int> former_;
};

class StallWatch {
 public:
  static constexpr int64_t kSlackUs = 3000;

  StallWatch();  // starts watching
  ~StallWatch();
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;

  // Microseconds of [from_us, to_us] that lay in stalls (times as NowUs gives them).
  int64_t StalledWithin(int64_t from_us, int64_t to_us) const;
  // Microseconds stalled since the start, and the longest stall.
  int64_t TotalStalled() const;
  int64_t LongestStall() const;

  // The steady clock in microseconds.
  static int64_t NowUs();

 private:
  void Run();

  mutable std::mutex mutex_;
  std::vector<std::pair<int64_t, int64_t>> stalls_;  // [from, to), under mutex_
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Taken on the thread it speaks for.
struct ThreadSample {
  int64_t wall_us = 0;          // StallWatch::NowUs
  int64_t run_delay_us = -1;    // -1 where the kernel does not say
  int64_t thread_cpu_us = 0;
  int64_t process_cpu_us = 0;

  static ThreadSample Now();
};

// Microseconds between two samples of one thread in which it waited for a core while no
// other thread of this process ran: other programs had it. 0 without run delays.
int64_t TakenByOthers(const ThreadSample& from, const ThreadSample& to);

// The process's CPU time between two samples beyond `usual_us`.
int64_t ProcessCpuBeyond(const ThreadSample& from, const ThreadSample& to, int64_t usual_us);

}  // namespace qortest
