// Driving the program's dialog windows from a test while they run modally: a script of
// steps run from timers inside the window's own loop, each step waiting until it can act;
// the dialog windows found among the top-level widgets; files compared byte for byte;
// standard error captured.
#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "player/uikit/XmlWindow.h"
#include "tests/player/qt_test_env.h"
#include "tests/support/test_support.h"

namespace dialogtest {

// The visible top-level widget of that type (the first found), or null.
template <class T>
T* FindShown() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  }
  return nullptr;
}

// Steps run one after another from a timer; a step answers false while it cannot act yet
// (it is then tried again). Runs also inside modal loops, so a test can start a modal window
// and let the script drive it.
class Script {
 public:
  using Step = std::function<bool()>;
  explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (busy_ || next_ >= steps_.size()) return;
      busy_ = true;  // a step that opens a modal box must not run the next step inside it
      if (steps_[next_]()) ++next_;
      busy_ = false;
    });
    timer_.start();
  }
  bool Done() const { return next_ >= steps_.size(); }
  size_t Next() const { return next_; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool busy_ = false;
  QTimer timer_;
};

// Clicks the named control of a kit window.
inline bool ClickControl(uikit::CXMLWnd* w, const char* name) {
  auto* button = w ? w->FindControl<QAbstractButton>(QString::fromLatin1(name)) : nullptr;
  if (!button) return false;
  button->click();
  return true;
}

inline void SendKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

// A file's bytes, or "<missing>".
inline std::string FileState(const std::string& path) {
  if (access(path.c_str(), F_OK) != 0) return "<missing>";
  const std::vector<uint8_t> bytes = qortest::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Standard error of this process goes to a file while the object lives.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { Stop(); }
  std::string Stop() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    return FileState(path_);
  }

 private:
  std::string path_;
  int saved_ = -1;
};

}  // namespace dialogtest
