// Shared by the player's window tests: one QApplication for the test program (Qt's
// offscreen platform unless the environment names another), and helpers to wait for the
// event loop and to answer the message boxes a window shows.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

#include "tests/support/wait_for.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qttest {

// Processes events until the predicate holds, at most `limit` (qortest::WaitFor).
inline ::testing::AssertionResult WaitFor(const std::function<bool()>& done,
                                          qortest::Seconds limit = qortest::kWaitLimit) {
  return qortest::WaitFor(done, limit, [] {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents returns at once when nothing is pending: a short nap leaves the core to
    // the threads the test waits for.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
}

// Waits until every event posted before the call has been handled: a marker posted now is
// handled after them. A test that checks that something did not happen in reply to a
// posted message (a close, a second box) looks once this holds.
inline ::testing::AssertionResult WaitForPostedEvents() {
  auto handled = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(qApp, [handled] { *handled = true; }, Qt::QueuedConnection);
  return WaitFor([handled] { return *handled; });
}

// Before a screenshot: the widget's window is shown and exposed on its screen, and the
// layout and paint requests posted so far have been handled.
inline ::testing::AssertionResult WaitForShown(QWidget* w) {
  QWidget* window = w->window();
  ::testing::AssertionResult exposed = WaitFor([window] {
    return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
  });
  if (!exposed) return exposed << " (the window is not on the screen)";
  return WaitForPostedEvents();
}

// Whether the picture holds a pixel of that colour (alpha aside): a sign that a web page,
// which draws on its own, has drawn.
inline bool HoldsColour(const QImage& image, QRgb colour) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x)
      if ((rgb.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) return true;
  return false;
}

// Processes events for a set time: a bench's idle spell, or where a test would like
// something to happen first (to take one path of two that both pass) and nothing shows
// that it has. Never before a check.
inline void Spin(std::chrono::milliseconds time) {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Watches for modal message boxes, records their texts and accepts each.
class ModalCatcher {
 public:
  ModalCatcher() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this]() {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts_.push_back(box->text());
        titles_.push_back(box->windowTitle());
        box->accept();
      }
    });
    timer_.start();
  }
  const QStringList& texts() const { return texts_; }
  const QStringList& titles() const { return titles_; }

 private:
  QTimer timer_;
  QStringList texts_;
  QStringList titles_;
};

// Answers the next modal file dialog as a person would: types the path into its name field
// and presses Enter. `seen` (optional) looks at the dialog first.
class FileDialogAnswer {
 public:
  explicit FileDialogAnswer(const QString& path, std::function<void(QFileDialog*)> seen = nullptr) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this, path, seen]() {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer_.stop();
      if (seen) seen(dialog);
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!edit) {
        dialog->reject();
        return;
      }
      edit->setText(path);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(edit, &enter);
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

}  // namespace qttest
