// The recorder disk through the program's entry, as a person uses it: "Search Disk" lists
// the video disk's recordings in the calendar and the day list, a double click plays the
// four-channel recording in four tiles, and its download comes back through "Browse
// Folder" as one recording that plays in four tiles. Under Xvfb the run saves screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <set>

#include "player/app/PlayerEntry.h"
#include "player/download/DownloadWnd.h"
#include "player/uikit/List.h"
#include "player/pwdinput/PwdInputWnd.h"
#include "player/uikit/Edit.h"
#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Messages.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/disk_fixture.h"
#include "tests/player/file_util.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"

namespace {

using namespace playerdisk;
using playertest::AccessibleName;
using playertest::DayCell;
using playertest::DayRows;

// Until the tiles show pictures that differ from one another and have each changed.
::testing::AssertionResult DistinctMovingPictures(CPlayerLayoutUI* tiles, int count) {
  std::vector<QByteArray> first(static_cast<size_t>(count));
  return qttest::WaitFor(
      [&] {
        std::set<QByteArray> now;
        bool moved = true;
        for (int i = 0; i < count; ++i) {
          CDisplayWindow* d = tiles->GetPlayer(i)->DisplayWindow();
          const QByteArray h = d->isVisible() ? playertest::PictureHash(d->Picture()) : QByteArray();
          if (h.isEmpty()) return false;
          if (first[size_t(i)].isEmpty()) first[size_t(i)] = h;
          moved = moved && h != first[size_t(i)];
          now.insert(h);
        }
        return int(now.size()) == count && moved;
      });
}

// Answers every password window that shows: cancels it, or types the password and
// confirms; counts them.
class PasswordAnswer {
 public:
  PasswordAnswer() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* w = dialogtest::FindShown<CPwdInputWnd>();
      if (!w || w == last_) return;
      last_ = w;
      ++shown;
      if (text.isEmpty()) {
        dialogtest::ClickControl(w, "btn_cancel");
      } else {
        w->FindControl<uikit::CEditUI>(QStringLiteral("edit_pwd"))->setText(text);
        dialogtest::ClickControl(w, "btn_confirm");
      }
    });
    timer_.start();
  }
  QString text;
  int shown = 0;

 private:
  QTimer timer_;
  QPointer<CPwdInputWnd> last_;
};

// "Search Disk", until the list is handed over and the loading label has gone.
::testing::AssertionResult SearchDisk(CMainFrame* frame) {
  frame->FindControl<QAbstractButton>(QStringLiteral("btn_search"))->click();
  ::testing::AssertionResult searched =
      qttest::WaitFor([&] { return !frame->IsSearching(); }, std::chrono::seconds(30));
  if (!searched) return searched << " (the search ends)";
  return qttest::WaitFor([&] {
           return !frame->HasTimer(mainmsg::kTimerShowLoading) && !frame->HasTimer(mainmsg::kTimerHideLoading) &&
                  frame->FindControl(QStringLiteral("lblLoading"))->isHidden();
         }) << " (the loading label goes)";
}

void Shot(QWidget* w, const char* what) { EXPECT_TRUE(playertest::SaveShot(w, "disk", what)) << what; }

// A program folder with English settings and the video disk as drive 0.
class DiskWindow : public ::testing::Test {
 protected:
  DiskWindow() : dir_("disk-window"), runtime_("disk-window-runtime") {
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    options_.program_folder = dir_.path() + "/";
    options_.module_path = dir_.File("QORPlayer");
  }
  void SetUp() override {
    ASSERT_TRUE(MakeVideoDisk(dir_.File("video.img"), &video_)) << "media fixtures missing";
    drives_ = std::make_unique<Drives>(std::vector<std::string>{video_.path});
    out_ = dir_.path() + "/out/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out_)));
    ASSERT_TRUE(playertest::WriteFile(dir_.File("ZARIVavade.ini"), "[LANGUAGE]\nLANG=lan_en\n[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=" + out_ + "\n"));
  }
  // The program's entry: its exit code.
  int Run() {
    static int argc = 1;
    static char name[] = "QORPlayer";
    static char* argv[] = {name, nullptr};
    return PlayerEntry(argc, argv, options_);
  }

  qortest::ScratchDir dir_, runtime_;
  PlayerEntryOptions options_;
  DiskImage video_;
  std::string out_;
  std::unique_ptr<Drives> drives_;
};

TEST_F(DiskWindow, SearchDiskListsAndPlaysTheRecorderDisk) {
  const std::string sha = Sha256(video_.path);

  bool ran = false;
  playertest::WhenMainWindowShows scenario([&](CMainFrame* frame) {
    ASSERT_TRUE(qttest::WaitFor([&] { return !frame->HasTimer(mainmsg::kTimerMaximise); }));
    frame->showNormal();
    frame->resize(1366, 768);
    // No stored password: the locked partition asks once; cancelled, its locked channel
    // stays out and the open ones are listed.
    PasswordAnswer answer;
    ASSERT_TRUE(SearchDisk(frame));
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(uikit::ControlText(frame->FindControl(QStringLiteral("lblLoading"))),
              CMainFrame::LangText("13001"))
        << "the label's own text again after the search";
    // The locked partition's channel stays out: five recordings on 2 March 2024.
    EXPECT_EQ(frame->FullList().size(), 5u);
    EXPECT_EQ(playertest::EnabledDays(frame), (QStringList{"2"}));
    DayCell(frame, "2")->click();
    QStringList rows;
    for (QWidget* row : DayRows(frame)) rows << AccessibleName(row);
    EXPECT_EQ(rows, (QStringList{"10:00:00_00:09 Normal", "10:10:00_00:03 Normal", "10:20:00_00:03 Normal",
                                 "10:21:00_00:03 Normal", "10:30:00_00:03 Normal"}));
    Shot(frame, "search_day");

    auto* tiles = frame->FindControl<CPlayerLayoutUI>(QStringLiteral("playerLayout"));
    playertest::DoubleClick(DayRows(frame)[0]);
    ASSERT_NE(frame->PlayHandle(), nullptr);
    EXPECT_EQ(tiles->GetTileCount(), 4);
    EXPECT_TRUE(DistinctMovingPictures(tiles, 4));
    Shot(frame, "play_four_tiles");
    frame->FindControl<QAbstractButton>(QStringLiteral("btnStop"))->click();

    // "Download" with the first row chosen (the one played): the download window with its
    // four channels.
    frame->FindControl<QAbstractButton>(QStringLiteral("btnDownload"))->click();
    CDownloadWnd* download = frame->DownloadWindow();
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(download->isVisible());
    auto* list = download->FindControl<uikit::CListUI>(QStringLiteral("list_download"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 4);
    Shot(download, "download_window");
    // Start: four ASF files, which "Browse Folder" lists as one recording of four channels
    // that plays in four tiles.
    {
      qttest::ModalCatcher boxes;
      ASSERT_TRUE(dialogtest::ClickControl(download, "btn_start"));
      ASSERT_TRUE(qttest::WaitFor([&] { return !download->Exporter().IsRunning(); }, std::chrono::seconds(30)));
      ASSERT_TRUE(qttest::WaitFor([&] { return !boxes.texts().isEmpty(); }));
      EXPECT_EQ(boxes.texts(), QStringList{CMainFrame::LangText("13002")});
    }
    download->FindControl<QAbstractButton>(QStringLiteral("closebtn"))->click();
    EXPECT_FALSE(download->isVisible());
    EXPECT_EQ(QDir(QString::fromStdString(out_)).entryList(QDir::Files).size(), 4);
    ASSERT_TRUE(playertest::BrowseTo(frame, out_));
    ASSERT_EQ(frame->FullList().size(), 1u);
    DayCell(frame, "2")->click();
    ASSERT_EQ(DayRows(frame).size(), 1);
    playertest::DoubleClick(DayRows(frame)[0]);
    ASSERT_NE(frame->PlayHandle(), nullptr);
    EXPECT_EQ(tiles->GetTileCount(), 4);
    EXPECT_TRUE(DistinctMovingPictures(tiles, 4)) << "the exported recording plays";
    frame->FindControl<QAbstractButton>(QStringLiteral("btnStop"))->click();

    // The right password typed: stored, and the locked channel's recording is listed; the
    // next search finds it stored and asks nobody.
    answer.text = QString::fromLatin1(kLockedPassword);
    ASSERT_TRUE(SearchDisk(frame));
    EXPECT_EQ(answer.shown, 2);
    EXPECT_EQ(frame->FullList().size(), 6u);
    ASSERT_TRUE(SearchDisk(frame));
    EXPECT_EQ(answer.shown, 2);
    EXPECT_EQ(frame->FullList().size(), 6u);
    ran = true;
    uikit::PostMessage(frame, uikit::WM_CLOSE, 0, 0);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(Sha256(video_.path), sha) << "searching, playing and exporting leave the disk as it was";
}

TEST_F(DiskWindow, ClosingWhileThePasswordWindowWaitsEndsTheSearch) {
  bool asked = false;
  // The password window runs its own loop: the close comes from a timer that runs there.
  QTimer closer;
  closer.setInterval(10);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (asked || !dialogtest::FindShown<CPwdInputWnd>()) return;
    asked = true;
    if (CMainFrame* frame = playertest::FindMainFrame()) uikit::PostMessage(frame, uikit::WM_CLOSE, 0, 0);
  });
  closer.start();
  playertest::WhenMainWindowShows scenario([&](CMainFrame* frame) {
    frame->FindControl<QAbstractButton>(QStringLiteral("btn_search"))->click();
  });
  EXPECT_EQ(Run(), 0) << "the program ends: the waiting search got its answer";
  EXPECT_TRUE(asked);
}

}  // namespace
