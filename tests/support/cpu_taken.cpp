/*
 * Implements the three measures of time that other programs took. OneCore narrows the calling
 * thread's affinity to the core it is on and restores the former set later. StallWatch runs a
 * thread that naps kNapUs at a time and records each late wake-up as a [from, to) stall under its
 * mutex; the query methods sum or scan those stalls. ThreadSample reads the run delay and the CPU
 * clocks together, so TakenByOthers and ProcessCpuBeyond can compare two samples.
 */
#include "tests/support/cpu_taken.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace qortest {
namespace {

// The watch's nap; a wake-up later than kNapUs + kSlackUs after the last one counts as a stall.
constexpr int64_t kNapUs = 1000;

int64_t CpuUs(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  // Example: 2 s and 500000 ns give 2000500 us.
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The second field of the calling thread's schedstat: nanoseconds spent runnable, waiting
// for a core.
int64_t RunDelayUs() {
  FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (!f) return -1;
  unsigned long long run_ns = 0, wait_ns = 0;
  const int got = std::fscanf(f, "%llu %llu", &run_ns, &wait_ns);
  std::fclose(f);
  // -1 when the file is missing or both fields could not be read, which makes TakenByOthers give
  // 0.
  return got == 2 ? static_cast<int64_t>(wait_ns / 1000) : -1;
}

}  // namespace

OneCore::OneCore() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // When the affinity cannot be read, former_ stays empty, the thread is not pinned, and the
  // destructor does nothing.
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) former_.push_back(cpu);
  const int here = sched_getcpu();
  // On failure former_ is already filled, so the destructor only sets the unchanged set again.
  if (here < 0) return;
  CPU_ZERO(&set);
  CPU_SET(here, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

OneCore::~OneCore() {
  if (former_.empty()) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : former_) CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

StallWatch::StallWatch() : thread_([this] { Run(); }) {}

StallWatch::~StallWatch() {
  stop_.store(true);
  thread_.join();
}

int64_t StallWatch::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StallWatch::Run() {
  int64_t last = NowUs();
  while (!stop_.load()) {
    std::this_thread::sleep_for(std::chrono::microseconds(kNapUs));
    const int64_t now = NowUs();
    // Example: last = 0 and now = 4500 exceeds 4000, so the stall [1000, 4500) is recorded: the
    // time past the expected wake-up. A wake-up at now = 3900 records nothing.
    if (now - last > kNapUs + kSlackUs) {
      std::lock_guard<std::mutex> hold(mutex_);
      stalls_.emplace_back(last + kNapUs, now);
    }
    last = now;
  }
}

int64_t StallWatch::StalledWithin(int64_t from_us, int64_t to_us) const {
  std::lock_guard<std::mutex> hold(mutex_);
  int64_t total = 0;
  // Each stall is clipped to the window. Example: the stall [1000, 4500) in the window [2000,
  // 3000] adds 1000; a disjoint stall gives a negative overlap, which is clamped to 0.
  for (const auto& s : stalls_) total += std::max<int64_t>(0, std::min(to_us, s.second) - std::max(from_us, s.first));
  return total;
}

int64_t StallWatch::TotalStalled() const {
  std::lock_guard<std::mutex> hold(mutex_);
  int64_t total = 0;
  for (const auto& s : stalls_) total += s.second - s.first;
  return total;
}

int64_t StallWatch::LongestStall() const {
  std::lock_guard<std::mutex> hold(mutex_);
  int64_t longest = 0;
  for (const auto& s : stalls_) longest = std::max(longest, s.second - s.first);
  return longest;
}

ThreadSample ThreadSample::Now() {
  ThreadSample s;
  s.run_delay_us = RunDelayUs();
  s.thread_cpu_us = CpuUs(CLOCK_THREAD_CPUTIME_ID);
  s.process_cpu_us = CpuUs(CLOCK_PROCESS_CPUTIME_ID);
  s.wall_us = StallWatch::NowUs();
  return s;
}

int64_t TakenByOthers(const ThreadSample& from, const ThreadSample& to) {
  if (from.run_delay_us < 0 || to.run_delay_us < 0) return 0;
  const int64_t waited = to.run_delay_us - from.run_delay_us;
  // The process's CPU time less this thread's CPU time is what its other threads ran. Example:
  // waited 5000 and siblings 2000 give 3000; a negative siblings value counts as 0.
  const int64_t siblings = (to.process_cpu_us - from.process_cpu_us) - (to.thread_cpu_us - from.thread_cpu_us);
  return std::max<int64_t>(0, waited - std::max<int64_t>(0, siblings));
}

int64_t ProcessCpuBeyond(const ThreadSample& from, const ThreadSample& to, int64_t usual_us) {
  return std::max<int64_t>(0, (to.process_cpu_us - from.process_cpu_us) - usual_us);
}

}  // namespace qortest
