#include "media_engine/base/Thread.h"

#include <atomic>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
constexpr char kThreadName[] = "vorpex";
}

// What the thread itself uses; kept alive by the thread until it ends.
struct CThread::Shared {
  CThread* owner = nullptr;  // used only for the Run() body
  ThreadFunc func = nullptr;
  void* data = nullptr;
  std::shared_ptr<CEvent> stop_event;
  CEvent done;
  std::atomic<uint32_t> exit_code{0};
  std::atomic<uint32_t> tid{0};
  std::shared_ptr<Shared> self;  // released by the thread as it ends
};

CThread::CThread() : stop_event_(std::make_shared<CEvent>()) {}

CThread::~CThread() {
  if (shared_) Stop(kInfinite);
}

void* CThread::Trampoline(void* arg) {
  Shared* raw = static_cast<Shared*>(arg);
  std::shared_ptr<Shared> keep = std::move(raw->self);
  // Named, so a host can tell the engine's threads among its own (debuggers, leak checks).
  pthread_setname_np(pthread_self(), kThreadName);
  keep->tid.store(static_cast<uint32_t>(syscall(SYS_gettid)));
  const uint32_t code = keep->func ? keep->func(keep->data) : keep->owner->Run();
  keep->exit_code.store(code);
  keep->done.Set();
  return nullptr;
}

int CThread::Start(ThreadFunc func, void* data) {
  if (shared_) return 0;
  func_ = func;
  data_ = data;
  stop_event_->Reset();
  auto shared = std::make_shared<Shared>();
  shared->owner = this;
  shared->func = func;
  shared->data = data;
  shared->stop_event = stop_event_;
  shared->self = shared;
  pthread_t t;
  if (pthread_create(&t, nullptr, &CThread::Trampoline, shared.get()) != 0) {
    shared->self.reset();
    return 0;
  }
  pthread_detach(t);
  shared_ = std::move(shared);
  static std::atomic<uint32_t> next_id{1};
  thread_id_ = next_id.fetch_add(1);
  return 1;
}

int CThread::Stop(uint32_t timeout_ms) {
  if (!shared_) return 0;
  stop_event_->Set();
  if (shared_->done.Wait(timeout_ms)) {
    exit_code_ = shared_->exit_code.load();
  } else {
    // Abandoned: the thread keeps its shared block (and the stop event) alive. A new
    // Start gets a fresh event so a later Reset cannot revive the abandoned body.
    exit_code_ = 0xFFFFFFFFu;
    stop_event_ = std::make_shared<CEvent>();
  }
  shared_.reset();
  func_ = nullptr;
  data_ = nullptr;
  thread_id_ = 0;
  return 1;
}

bool CThread::WaitStop(uint32_t timeout_ms) { return stop_event_->Wait(timeout_ms); }

bool CThread::StopRequested() const { return stop_event_->IsSet(); }

bool CThread::IsRunning() const { return shared_ && !shared_->done.IsSet(); }
