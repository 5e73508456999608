// Shared by the player's window tests: one QApplication for the test program (Qt's
// offscreen platform unless the environment names another), and helpers to wait for the
// event loop and to answer the message boxes a window shows.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace qttest {

// Processes events until the predicate holds or the time is up; true when it held.
inline bool WaitFor(const std::function<bool()>& done, int timeout_ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeout_ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

inline void Spin(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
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
