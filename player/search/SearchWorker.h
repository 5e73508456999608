// The thread of one recording search. The window starts it, may ask it to stop (it then
// stops between items), and waits for it before the window goes: the thread is always
// joined, never left running behind a closed window. One search at a time: a start while
// one runs is refused. Used on the window's thread only; the body gets the stop request.
#pragma once
#include <atomic>
#include <functional>
#include <thread>

class CSearchWorker {
 public:
  using Body = std::function<void(const std::atomic<bool>& cancel)>;

  CSearchWorker() = default;
  CSearchWorker(const CSearchWorker&) = delete;
  CSearchWorker& operator=(const CSearchWorker&) = delete;
  ~CSearchWorker();

  // Runs the body on a new thread; false (nothing started) while a search runs.
  bool Start(Body body);
  // From Start until Finish or CancelAndWait: the result has not been taken yet.
  bool IsRunning() const { return running_; }
  // The window took the result the body handed over: joins the thread, which has ended or
  // is about to.
  void Finish();
  // Asks the body to stop and waits for the thread.
  void CancelAndWait();
  bool CancelRequested() const { return cancel_.load(); }

 private:
  std::thread thread_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
};
