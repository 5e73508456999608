// The QApplication of a window test program, made before the first test. Widgets belong
// to the GUI thread: in the test programs a widget touched from any other thread (an
// event sent to it, or a kit operation on it) ends the program, so the test run fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "player/app/BrowserRuntime.h"
#include "player/app/SessionBus.h"
#include "player/uikit/GuiThread.h"
#include "tests/player/locale_check.h"
#include "tests/support/test_support.h"

// Qt WebEngine (the map browser in every main window) frees some of its own objects with a
// sized delete of another type inside its library; that check is off for the window tests,
// and full stacks let the leak suppressions name Qt WebEngine's libraries.
// (Visible, or the sanitizer runtime does not find it in a program built with hidden
// symbols.)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0:fast_unwind_on_malloc=0";
}

namespace {

[[noreturn]] void OffGuiThread(const char* what) {
  std::fprintf(stderr, "FATAL: widget touched off the GUI thread: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

class GuiThreadCheckedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // Every object of the process passes here, Qt WebEngine's internal ones too, whose type
  // information the vptr check cannot see from this program: that check is off here.
  __attribute__((no_sanitize("vptr"))) bool notify(QObject* receiver, QEvent* event) override {
    if (receiver && receiver->isWidgetType() && !uikit::OnGuiThread()) OffGuiThread("an event sent to a widget");
    return QApplication::notify(receiver, event);
  }
};

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The browser's cache of this test program alone. Each program a test starts has a
    // runtime folder of its own, so its single-instance lock never stops it; the cache,
    // which a user's one running player has to itself, must not be shared either: test
    // programs running side by side would read and write one cache at once.
    browser_cache_ = std::make_unique<qortest::ScratchDir>("browser-cache");
    setenv("XDG_CACHE_HOME", browser_cache_->path().c_str(), 1);
    // As the program's entry does: no session bus started for the display, and what windows
    // that hold a web-browser control need.
    session_bus::UseOnlyAnExistingBus();
    browser_runtime::PrepareProcess();
    static int argc = 1;
    static char name[] = "player_test";
    static char* argv[] = {name, nullptr};
    app_ = new GuiThreadCheckedApplication(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    uikit::SetOffGuiThreadHandler(&OffGuiThread);
    // The environment's locale, as the application took it; a run under a comma locale fails
    // when that locale is missing.
    localetest::UseEnvironmentLocale();
  }
  void TearDown() override {
    uikit::SetOffGuiThreadHandler(nullptr);
    delete app_;
    app_ = nullptr;
    browser_cache_.reset();
  }

 private:
  QApplication* app_ = nullptr;
  std::unique_ptr<qortest::ScratchDir> browser_cache_;
};

const ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
