// Driving the real main window from a test as a person would: "Browse Folder" answered by
// typing the folder into the dialog and pressing Enter, day cells, rows, mouse presses and
// double clicks, the time labels, and what the accessibility tree reads.
#pragma once
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCryptographicHash>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "player/app/PlayerEntry.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/uikit/ControlData.h"
#include "tests/player/qt_test_env.h"

namespace playertest {

inline QString AccessibleName(QWidget* w) {
  QAccessibleInterface* a = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
  return a ? a->text(QAccessible::Name) : QString();
}

// The names under one node of the accessibility tree. The tree holds Qt WebEngine's own
// nodes too, whose type information the vptr check cannot see from this program: that
// check is off here.
__attribute__((no_sanitize("vptr"))) inline void CollectAccessibleNames(QAccessibleInterface* node,
                                                                        QStringList* names) {
  if (!node) return;
  const QString name = node->text(QAccessible::Name);
  if (!name.isEmpty()) *names << name;
  for (int i = 0; i < node->childCount(); ++i) CollectAccessibleNames(node->child(i), names);
}

// Every name in the accessibility tree under the window.
inline QStringList AccessibleNames(QWidget* window) {
  QStringList names;
  CollectAccessibleNames(QAccessible::queryAccessibleInterface(window), &names);
  return names;
}

// The program's main window, while one exists.
inline CMainFrame* FindMainFrame() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* frame = qobject_cast<CMainFrame*>(w)) return frame;
  }
  return nullptr;
}

// Runs `then` once, as soon as the program's main window shows: from the program's own
// event loop, while the test waits in the program's entry.
class WhenMainWindowShows {
 public:
  explicit WhenMainWindowShows(std::function<void(CMainFrame*)> then) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, then] {
      CMainFrame* frame = FindMainFrame();
      if (!frame || !frame->isVisible()) return;
      timer_.stop();
      then(frame);
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Runs the program's entry; `scenario` runs once its main window shows, and the window is
// closed after it, whatever it found. The program's exit code.
inline int RunProgram(const PlayerEntryOptions& options, const std::function<void(CMainFrame*)>& scenario) {
  WhenMainWindowShows run([&](CMainFrame* frame) {
    scenario(frame);
    uikit::PostMessage(frame, uikit::WM_CLOSE, 0, 0);
  });
  static int argc = 1;
  static char name[] = "QORPlayer";
  static char* argv[] = {name, nullptr};
  return PlayerEntry(argc, argv, options);
}

// Presses "Browse Folder" and answers the folder dialog by typing the folder and Enter;
// succeeds once the search has handed its list over.
inline ::testing::AssertionResult BrowseTo(CMainFrame* frame, const std::string& folder) {
  qttest::FileDialogAnswer answer(QString::fromStdString(folder));
  auto* browse = frame->FindControl<QAbstractButton>(QStringLiteral("btn_browser"));
  if (!browse) return ::testing::AssertionFailure() << "no Browse Folder button";
  browse->click();  // runs the dialog
  ::testing::AssertionResult searched =
      qttest::WaitFor([&] { return !frame->IsSearching(); }, std::chrono::seconds(60));
  if (!searched) return searched << " (the search of " << folder << " ends)";
  // Done once the loading label's two timers have run and it is gone.
  return qttest::WaitFor([&] {
           return !frame->HasTimer(mainmsg::kTimerShowLoading) && !frame->HasTimer(mainmsg::kTimerHideLoading) &&
                  frame->FindControl(QStringLiteral("lblLoading"))->isHidden();
         }) << " (the loading label goes)";
}

// The calendar's cell of a day of the shown month (cells after the header row).
inline QAbstractButton* DayCell(CMainFrame* frame, const QString& day) {
  const QList<QWidget*> cells = frame->FindControls(QStringLiteral("daybtn"));
  for (int i = 7; i < cells.size(); ++i) {
    auto* cell = qobject_cast<QAbstractButton*>(cells[i]);
    if (cell && cell->text() == day) return cell;
  }
  return nullptr;
}

inline QStringList EnabledDays(CMainFrame* frame) {
  QStringList days;
  const QList<QWidget*> cells = frame->FindControls(QStringLiteral("daybtn"));
  for (int i = 7; i < cells.size(); ++i) {
    auto* cell = qobject_cast<QAbstractButton*>(cells[i]);
    if (cell && cell->isEnabled()) days << cell->text();
  }
  return days;
}

// The day list's rows, in order.
inline QList<QWidget*> DayRows(CMainFrame* frame) {
  QWidget* list = frame->FindControl(QStringLiteral("videoList"));
  return list ? list->findChildren<QWidget*>(QStringLiteral("videoitem"), Qt::FindDirectChildrenOnly)
              : QList<QWidget*>();
}

// The seconds an "HH:MM:SS" label shows; -1 for any other text.
inline int LabelSeconds(const QLabel* label) {
  const QStringList parts = label ? label->text().split(QLatin1Char(':')) : QStringList();
  if (parts.size() != 3) return -1;
  return parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt();
}

inline void MouseAt(QWidget* w, QEvent::Type type, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// A double click as the window system delivers it: press, release, double click, release.
inline void DoubleClick(QWidget* w) {
  const QPoint centre = w->rect().center();
  MouseAt(w, QEvent::MouseButtonPress, centre);
  MouseAt(w, QEvent::MouseButtonRelease, centre);
  MouseAt(w, QEvent::MouseButtonDblClick, centre);
  MouseAt(w, QEvent::MouseButtonRelease, centre);
}

// A digest of a picture's pixels (RGB), to tell pictures apart; empty for a null picture.
inline QByteArray PictureHash(const QImage& image) {
  if (image.isNull()) return QByteArray();
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  QCryptographicHash h(QCryptographicHash::Md5);
  for (int y = 0; y < rgb.height(); ++y)
    h.addData(QByteArrayView(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3));
  return h.result();
}

// Where a screenshot for a closing note goes: <test data folder>/<stem>_<what>_<platform>.png.
inline QString ShotPath(const char* stem, const char* what) {
  const char* out = std::getenv("QOR_TEST_DATA_DIR");
  return QString::fromLocal8Bit(out ? out : "/tmp") + "/" + stem + "_" + what + "_" +
         QGuiApplication::platformName() + ".png";
}

// Saves a picture of the widget, once shown, laid out and painted, at ShotPath; false when
// it could not.
inline bool SaveShot(QWidget* w, const char* stem, const char* what) {
  return qttest::WaitForShown(w) && w->grab().save(ShotPath(stem, what));
}

inline void Click(QWidget* w) {
  const QPoint centre = w->rect().center();
  MouseAt(w, QEvent::MouseButtonPress, centre);
  MouseAt(w, QEvent::MouseButtonRelease, centre);
}

}  // namespace playertest
