// The first run as a newcomer has it: the main command made the sample and a settings file
// (scripts/make-sample.sh, run by the fixture test first_run_script into the folder
// QOR_FIRST_RUN_DIR), the person switched the language to English in that settings file as
// the README says, and starts the program: the first "Browse Folder" opens at the sample's
// recordings, OK lists them, the calendar marks the sample's two days and the first day's
// rows read as recorded, and the first recording plays in four tiles. Under Xvfb it saves
// screenshots for the closing note.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <cstdlib>
#include <fstream>

#include "player/app/PlayerEntry.h"
#include "player/browser/CefBrowserUI.h"
#include "player/mainframe/MainFrame.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerLayout.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/Messages.h"
#include "tests/player/map_test_env.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"

namespace {

using playertest::AccessibleName;
using playertest::DayCell;
using playertest::DayRows;
using playertest::EnabledDays;

std::string FirstRunDir() {
  const char* dir = std::getenv("QOR_FIRST_RUN_DIR");
  return dir ? dir : "";
}

void Shot(QWidget* w, const char* what) { EXPECT_TRUE(playertest::SaveShot(w, "first_run", what)) << what; }

TEST(FirstRun, BrowseFolderOpensAtTheSampleAndTheCalendarMarksItsDays) {
  const std::string dir = FirstRunDir();
  ASSERT_FALSE(dir.empty()) << "QOR_FIRST_RUN_DIR not set (the first_run_script test makes it)";
  const std::string settings = dir + "/bin/ZARIVavade.ini";
  const QString recordings = QDir(QString::fromStdString(dir + "/sample/recordings")).absolutePath();
  ASSERT_TRUE(QDir(recordings).exists());
  // The README's way to English: the line LANG=lan_en in the section [LANGUAGE].
  {
    std::ofstream out(settings, std::ios::app);
    out << "[LANGUAGE]\nLANG=lan_en\n";
    ASSERT_TRUE(out.flush());
  }
  qortest::ScratchDir runtime("first-run-runtime");
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

  // The map page beside the program, as the build puts it; its tiles at a closed local port
  // (the tests run offline), so the map shows its plain background under the marker.
  ASSERT_FALSE(maptest::MakeMapFolder(dir + "/bin", QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png")).isEmpty());

  PlayerEntryOptions options;
  options.program_folder = dir + "/bin/";
  options.module_path = dir + "/bin/QORPlayer";
  QString dialog_folder, dialog_title;
  QStringList days, rows;
  QString month, year;
  bool playing = false;
  playertest::WhenMainWindowShows run([&](CMainFrame* frame) {
    frame->showMaximized();
    Shot(frame, "window");
    // The person presses "Browse Folder" and then the dialog's OK, choosing nothing else.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      answer.stop();
      dialog_folder = dialog->directory().absolutePath();
      dialog_title = dialog->windowTitle();
      Shot(dialog, "dialog");
      auto* buttons = dialog->findChild<QDialogButtonBox*>();
      QPushButton* ok = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
      if (!ok && buttons) ok = qobject_cast<QPushButton*>(buttons->buttons().value(0));
      if (ok) {
        ok->click();
      } else {
        dialog->reject();
      }
    });
    answer.start();
    auto* browse = frame->FindControl<QAbstractButton>(QStringLiteral("btn_browser"));
    ASSERT_NE(browse, nullptr);
    EXPECT_EQ(browse->text(), "Browse Folder");
    browse->click();  // runs the dialog
    ASSERT_TRUE(qttest::WaitFor([&] { return !frame->IsSearching(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(qttest::WaitFor([&] { return !EnabledDays(frame).isEmpty(); }));
    year = frame->FindControl<QComboBox>(QStringLiteral("combo_year"))->currentText();
    month = frame->FindControl<QComboBox>(QStringLiteral("combo_month"))->currentText();
    days = EnabledDays(frame);
    Shot(frame, "calendar");
    if (QAbstractButton* day = DayCell(frame, QStringLiteral("14"))) {
      day->click();
      EXPECT_TRUE(qttest::WaitFor([&] { return DayRows(frame).size() == 3; }));
      for (QWidget* row : DayRows(frame)) rows << AccessibleName(row);
      Shot(frame, "day");
      // The first recording plays in four tiles.
      if (!DayRows(frame).isEmpty()) {
        playertest::DoubleClick(DayRows(frame).first());
        auto* tiles = frame->FindControl<CPlayerLayoutUI>(QStringLiteral("playerLayout"));
        playing = tiles && qttest::WaitFor([&] {
          for (int i = 0; i < 4; ++i)
            if (!tiles->GetPlayer(i)->DisplayWindow()->isVisible() || tiles->GetPlayer(i)->DisplayWindow()->Picture().isNull())
              return false;
          return true;
        });
        // For the screenshot, the map page beside them with its plain background (no tiles
        // offline). The page draws in a process of its own, slowly on a loaded machine; the
        // picture is taken without it when it does not come.
        if (auto* map = frame->FindControl<CCefBrowserUI>(QStringLiteral("web_map"))) {
          qttest::WaitFor([&] { return qttest::HoldsColour(map->grab().toImage(), qRgb(0xdf, 0xe3, 0xe8)); },
                          std::chrono::seconds(60));
        }
        Shot(frame, "playing");
      }
    }
    uikit::PostMessage(frame, uikit::WM_CLOSE, 0, 0);
  });
  static int argc = 1;
  static char name[] = "QORPlayer";
  static char* argv[] = {name, nullptr};
  EXPECT_EQ(PlayerEntry(argc, argv, options), 0);

  EXPECT_EQ(dialog_title, "Select Folder");
  EXPECT_EQ(dialog_folder, recordings);
  EXPECT_EQ(year, "2024");
  EXPECT_EQ(month.toInt(), 5) << month.toStdString();
  EXPECT_EQ(days, (QStringList{"14", "15"}));
  EXPECT_EQ(rows, (QStringList{"08:10:00_00:30 Normal", "08:10:30_00:30 Normal", "17:45:00_00:30 Alarm"}));
  EXPECT_TRUE(playing);
}

}  // namespace
