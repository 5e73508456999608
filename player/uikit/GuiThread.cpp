/*
 * Tracks whether code runs on the thread that owns the application object, and reports widget
 * touches from any other thread. Each such touch is traced, then passed to the handler installed
 * process-wide, if any.
 */
#include "player/uikit/GuiThread.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

#include "common/utility.h"

namespace uikit {
namespace {
std::atomic<OffGuiThreadHandler> g_handler{nullptr};
}

void SetOffGuiThreadHandler(OffGuiThreadHandler handler) { g_handler.store(handler); }

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  // With no application object yet, every thread counts as the GUI thread, so checks made before
  // startup always pass.
  return !app || QThread::currentThread() == app->thread();
}

void CheckGuiThread(const char* what) {
  if (OnGuiThread()) return;
  DebugPrint(0, "widget touched off the GUI thread: %s", what);
  if (OffGuiThreadHandler handler = g_handler.load()) handler(what);
}

}  // namespace uikit
