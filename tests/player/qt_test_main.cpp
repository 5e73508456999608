// The QApplication of a window test program, made before the first test. Widgets belong
// to the GUI thread: in the test programs a widget touched from any other thread (an
// event sent to it, or a kit operation on it) ends the program, so the test run fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "player/app/BrowserRuntime.h"
#include "player/uikit/GuiThread.h"

namespace {

[[noreturn]] void OffGuiThread(const char* what) {
  std::fprintf(stderr, "FATAL: widget touched off the GUI thread: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

class GuiThreadCheckedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // Receivers include the web-browser control's own objects, whose type information lives
  // in a library built without it: the sanitizer's type check cannot follow them.
  __attribute__((no_sanitize("vptr"))) bool notify(QObject* receiver, QEvent* event) override {
    if (receiver && receiver->isWidgetType() && !uikit::OnGuiThread()) OffGuiThread("an event sent to a widget");
    return QApplication::notify(receiver, event);
  }
};

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // As the program's entry does, for windows that hold a web-browser control.
    browser_runtime::PrepareProcess();
    static int argc = 1;
    static char name[] = "player_test";
    static char* argv[] = {name, nullptr};
    app_ = new GuiThreadCheckedApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    uikit::SetOffGuiThreadHandler(&OffGuiThread);
  }
  void TearDown() override {
    uikit::SetOffGuiThreadHandler(nullptr);
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

const ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
