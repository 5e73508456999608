// The engine's worker thread. A body runs either a given function with its data pointer or
// the virtual Run(); bodies watch the stop event (WaitStop) and return when it is set.
//
// Linux cannot kill a thread safely, so Stop with a time-out never terminates one: a thread
// that does not end in time is left to finish on its own. Everything the trampoline touches
// lives in a shared block that the thread keeps alive, so destroying the CThread afterwards
// frees nothing the thread still uses. A Run()-body thread uses its owner, so owners stop
// their thread (without a time-out) before they are destroyed; the destructor does that for
// a thread still running.
#pragma once
#include <cstdint>
#include <memory>

#include "media_engine/base/Event.h"

class CThread {
 public:
  using ThreadFunc = uint32_t (*)(void* data);
  static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

  CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;
  virtual ~CThread();

  // 1 when a thread was created; 0 when one is already running (function and data stay)
  // or the creation failed.
  int Start(ThreadFunc func, void* data);
  // 0 when no thread runs. Else sets the stop event and waits up to the time-out; a thread
  // that has not ended by then is abandoned (it finishes on its own). 1.
  int Stop(uint32_t timeout_ms);

  // For thread bodies: true when the stop event is set within the time-out.
  bool WaitStop(uint32_t timeout_ms);
  // For thread bodies: true when the stop event is set. A poll that never sleeps (a timed
  // wait of 0 still puts the thread to sleep once).
  bool StopRequested() const;
  bool IsRunning() const;
  uint32_t ThreadId() const { return thread_id_; }
  // Exit code of the last thread that ended, 0xFFFFFFFF when it was abandoned.
  uint32_t ExitCode() const { return exit_code_; }

 protected:
  virtual uint32_t Run() { return 0; }

 private:
  struct Shared;
  static void* Trampoline(void* arg);

  std::shared_ptr<Shared> shared_;  // of the running thread; null while idle
  std::shared_ptr<CEvent> stop_event_;
  ThreadFunc func_ = nullptr;
  void* data_ = nullptr;
  uint32_t thread_id_ = 0;
  uint32_t exit_code_ = 0;
};
