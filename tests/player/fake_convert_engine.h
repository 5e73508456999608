// An engine of the tests' own behind the conversion interface: each started conversion
// runs on a thread of the fake, reports progress and then ends as its script says; a stop
// ends it unfinished (kind 2), as the real engine does, and may be held until released.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/converter/ConvertEngine.h"

namespace converttest {

struct FakeScript {
  int32_t open_result = 0;        // OpenConvert's answer (0: a handle)
  int32_t start_result = 0;       // StartConvert's answer
  int32_t width = 704, height = 576;
  enum End { kFinish, kFinishShort, kFail, kRunUntilStopped } end = kFinish;
  int progress_reports = 3;

  // The scripts of the ways a conversion can go wrong.
  static FakeScript OpenFails(int32_t result = 1) {
    FakeScript s;
    s.open_result = result;
    return s;
  }
  static FakeScript StartFails() {
    FakeScript s;
    s.start_result = 1;
    return s;
  }
  static FakeScript Ends(End end) {
    FakeScript s;
    s.end = end;
    return s;
  }
};

class FakeConvertEngine : public IConvertEngine {
 public:
  ~FakeConvertEngine() override {
    for (auto& c : live_) Join(c.second);
  }

  // The script of the n-th open (0-based); opens past the scripts use `fallback`.
  std::map<int, FakeScript> scripts;
  FakeScript fallback;
  // While set, StopConvert waits until ReleaseStop.
  std::atomic<bool> hold_stop{false};

  // Forgets the scripts, the calls and the count of opens (no conversion may be live).
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    scripts.clear();
    calls_.clear();
    opens_ = 0;
  }

  void ReleaseStop() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_stop = false;
    changed_.notify_all();
  }

  struct Call {
    std::string what;  // "open", "start", "stop", "close"
    uint32_t mask = 0;
    int32_t count = 0, reencode = 0, audio = 0, start_ms = 0, end_ms = 0;
    std::string out, first_path;
  };
  std::vector<Call> Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  int Live() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(live_.size());
  }
  bool Converting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& c : live_) {
      if (c.second->running && !c.second->ended) return true;
    }
    return false;
  }

  int32_t OpenConvert(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode, int32_t audio, const PwdItem_t*,
                      int32_t, int32_t* widths, int32_t* heights, ASF_HANDLE* convert, uint32_t mask) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const FakeScript script = scripts.count(opens_) ? scripts[opens_] : fallback;
    ++opens_;
    Call call = Named("open");
    call.mask = mask;
    call.count = count;
    call.reencode = reencode;
    call.audio = audio;
    for (int b = 0; b < 16; ++b) {
      if (mask & (1u << b)) {
        call.first_path = paths[b];
        break;
      }
    }
    calls_.push_back(call);
    for (int i = 0; i < count && i < 10; ++i) {
      widths[i] = script.width;
      heights[i] = script.height;
    }
    if (script.open_result != 0) return script.open_result;
    auto c = std::make_unique<Conversion>();
    c->script = script;
    *convert = c.get();
    live_[c.get()] = std::move(c);
    return 0;
  }
  int32_t SetConvertCallBack(ASF_HANDLE convert, void* user, ConvertCallBack cb) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Conversion* c = Find(convert);
    if (!c) return 1;
    c->user = user;
    c->cb = cb;
    return 0;
  }
  int32_t StartConvert(ASF_HANDLE convert, int32_t start_ms, int32_t end_ms, const char* out, int32_t) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Conversion* c = Find(convert);
    Call call = Named("start");
    call.start_ms = start_ms;
    call.end_ms = end_ms;
    call.out = out ? out : "";
    calls_.push_back(call);
    if (!c || c->script.start_result != 0) return c ? c->script.start_result : 1;
    c->running = true;
    c->thread = std::thread([this, c, start_ms, end_ms] { Body(c, start_ms, end_ms); });
    return 0;
  }
  int32_t StopConvert(ASF_HANDLE convert) override {
    std::thread* thread;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      calls_.push_back(Named("stop"));
      Conversion* c = Find(convert);
      if (!c) return 1;
      c->stop = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !hold_stop.load(); });
      thread = &c->thread;
    }
    // Only the handle's owner calls in for it, so the conversion stays while it waits here.
    if (thread->joinable()) thread->join();
    return 0;
  }
  int32_t CloseConvert(ASF_HANDLE convert) override {
    std::unique_ptr<Conversion> gone;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls_.push_back(Named("close"));
      auto it = live_.find(static_cast<Conversion*>(convert));
      if (it == live_.end()) return 1;
      gone = std::move(it->second);
      live_.erase(it);
    }
    Join(gone);
    return 0;
  }

 private:
  static Call Named(const char* what) {
    Call call;
    call.what = what;
    return call;
  }
  struct Conversion {
    FakeScript script;
    void* user = nullptr;
    ConvertCallBack cb = nullptr;
    std::thread thread;
    bool stop = false;     // under the engine's mutex
    bool running = false;  // under the engine's mutex
    bool ended = false;    // under the engine's mutex
  };
  Conversion* Find(ASF_HANDLE h) {
    auto it = live_.find(static_cast<Conversion*>(h));
    return it == live_.end() ? nullptr : it->second.get();
  }
  void Join(const std::unique_ptr<Conversion>& c) {
    if (c && c->thread.joinable()) c->thread.join();
  }
  void Report(Conversion* c, int32_t kind, int32_t position) {
    if (c->cb) c->cb(kind, position, c->user);
  }
  void Body(Conversion* c, int32_t start_ms, int32_t end_ms) {
    const int n = c->script.progress_reports;
    for (int i = 0; i < n; ++i) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_for(lock, std::chrono::milliseconds(2), [c] { return c->stop; })) break;
      }
      Report(c, 0, start_ms + (end_ms - start_ms) * i / std::max(n, 1));
    }
    bool stopped;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (c->script.end == FakeScript::kRunUntilStopped) changed_.wait(lock, [c] { return c->stop; });
      stopped = c->stop;
    }
    if (stopped || c->script.end == FakeScript::kFail) {
      Report(c, 2, start_ms);
    } else {
      Report(c, 1, c->script.end == FakeScript::kFinishShort ? (start_ms + end_ms) / 2 : end_ms);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    c->ended = true;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<Conversion*, std::unique_ptr<Conversion>> live_;
  std::vector<Call> calls_;
  int opens_ = 0;
};

}  // namespace converttest
