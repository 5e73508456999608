// A manual-reset event: once set, every wait returns at once until it is reset.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  void Set() {
    std::lock_guard<std::mutex> g(m_);
    signalled_ = true;
    cv_.notify_all();
  }
  void Reset() {
    std::lock_guard<std::mutex> g(m_);
    signalled_ = false;
  }
  // True when the event is (or becomes) set within the time-out.
  bool Wait(uint32_t timeout_ms) {
    std::unique_lock<std::mutex> g(m_);
    if (timeout_ms == kInfinite) {
      cv_.wait(g, [this] { return signalled_; });
      return true;
    }
    return cv_.wait_for(g, std::chrono::milliseconds(timeout_ms), [this] { return signalled_; });
  }
  bool IsSet() {
    std::lock_guard<std::mutex> g(m_);
    return signalled_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool signalled_ = false;
};
