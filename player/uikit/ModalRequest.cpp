#include "player/uikit/ModalRequest.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "player/uikit/GuiThread.h"

namespace uikit {
namespace {

struct Request {
  std::function<int()> show;
  std::function<void()> close;  // set by the show, GUI thread only
  bool running = false;         // GUI thread only
  bool done = false;            // under g_mutex
  int answer = 0;               // under g_mutex
};

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::shared_ptr<Request>> g_waiting;  // under g_mutex
// The request whose show runs now on the GUI thread (innermost when shows nest).
Request* g_current = nullptr;

// On the GUI thread: closes what a cancelled request shows, if it still shows.
void CloseShown(const std::shared_ptr<Request>& request) {
  if (request->running && request->close) {
    std::function<void()> close = std::move(request->close);
    request->close = nullptr;
    close();
  }
}

void RunOnGui(const std::shared_ptr<Request>& request) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (request->done) return;  // cancelled before its turn came
  }
  Request* outer = g_current;
  g_current = request.get();
  request->running = true;
  const int answer = request->show();
  request->running = false;
  request->close = nullptr;
  g_current = outer;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!request->done) {
    request->done = true;
    request->answer = answer;
  }
  g_changed.notify_all();
}

}  // namespace

int RunModal(const std::function<int()>& show, int cancel_answer, const std::atomic<bool>* cancel) {
  if (OnGuiThread()) return show();
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QCoreApplication::closingDown()) return cancel_answer;

  auto request = std::make_shared<Request>();
  request->show = show;
  request->answer = cancel_answer;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_waiting.push_back(request);
  }
  QMetaObject::invokeMethod(app, [request]() { RunOnGui(request); }, Qt::QueuedConnection);

  std::unique_lock<std::mutex> lock(g_mutex);
  // The owner's stop flag is not tied to this wait's condition, so it is looked at often.
  while (!request->done) {
    if ((cancel && cancel->load()) || QCoreApplication::closingDown()) {
      request->done = true;
      request->answer = cancel_answer;
      lock.unlock();
      // Closes the window shown for this request, once the GUI thread gets to it.
      QMetaObject::invokeMethod(app, [request]() { CloseShown(request); }, Qt::QueuedConnection);
      lock.lock();
      break;
    }
    g_changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  for (auto it = g_waiting.begin(); it != g_waiting.end(); ++it) {
    if (*it == request) {
      g_waiting.erase(it);
      break;
    }
  }
  return request->answer;
}

void OnModalCancelled(std::function<void()> close) {
  CheckGuiThread("OnModalCancelled");
  if (g_current) g_current->close = std::move(close);
}

void CancelModalRequests() {
  CheckGuiThread("CancelModalRequests");
  std::vector<std::shared_ptr<Request>> waiting;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& request : g_waiting) {
      if (!request->done) {
        request->done = true;
        waiting.push_back(request);
      }
    }
    g_changed.notify_all();
  }
  for (const auto& request : waiting) CloseShown(request);
}

}  // namespace uikit
