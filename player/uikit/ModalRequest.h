// Windows and boxes shown for a worker thread. Widgets live on the GUI thread, so a worker
// that needs an answer from the person (a password, Yes or No) hands the showing to the
// GUI thread and waits for the answer there. The worker's owner may stop it meanwhile: the
// wait then ends at once with the cancel answer and the window shown for it is closed, so
// an owner that joins its worker on the GUI thread never waits for a window nobody can
// answer.
//
//   // on the worker
//   const int answer = uikit::RunModal([&] { return ShowSomething(); }, kCancelAnswer, &stop_flag);
//
//   // on the GUI thread, inside ShowSomething: how to close its window early
//   uikit::OnModalCancelled([w = QPointer<CXMLWnd>(window)] { if (w) w->Close(0); });
#pragma once
#include <atomic>
#include <functional>

namespace uikit {

// Runs `show` on the GUI thread and answers what it returns. Called on the GUI thread, it
// runs at once. Called on another thread, the call waits until `show` has run; it answers
// `cancel_answer` without waiting further as soon as *cancel (when given) becomes true,
// when the application is gone or going, and when CancelModalRequests is called.
int RunModal(const std::function<int()>& show, int cancel_answer, const std::atomic<bool>* cancel = nullptr);

// For a `show` running for a waiting worker: how to close what it shows when that worker
// is cancelled. Called on the GUI thread; nothing happens outside such a `show`.
void OnModalCancelled(std::function<void()> close);

// Every waiting worker gets its cancel answer and every window shown for one is closed
// (the program is shutting down). GUI thread.
void CancelModalRequests();

}  // namespace uikit
