// Playback control in the main window, driven directly: sound against the mute button and
// seeks, the timeline's double click, pause, the end of a recording (a late one from a
// closed open included), captures, picture sizes and the offered pieces.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/printer/PrinterWnd.h"
#include "player/settings/AppSettings.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/file_util.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/sample_folder.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"

namespace {

using namespace mainmsg;
using playertest::DayCell;
using playertest::DayRows;

// The main window, counting the ticks of its timers and the play ends it handled, by open:
// what the tests wait for before they look at what must not have changed.
class CountingFrame : public CMainFrame {
 public:
  CountingFrame() : CMainFrame(QStringLiteral("main.xml")) {}
  int Ticks(uint32_t timer) const { return Count(ticks_, timer); }
  int EndsOf(uint32_t open) const { return Count(ends_, open); }

 protected:
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) override {
    const uikit::LRESULT result = CMainFrame::HandleCustomMessage(message, wparam, lparam, handled);
    if (message == uikit::WM_TIMER) ++ticks_[static_cast<uint32_t>(wparam)];
    if (message == WM_PLAY_END) ++ends_[static_cast<uint32_t>(lparam)];
    return result;
  }

 private:
  static int Count(const std::map<uint32_t, int>& counts, uint32_t key) {
    const auto it = counts.find(key);
    return it == counts.end() ? 0 : it->second;
  }
  std::map<uint32_t, int> ticks_;
  std::map<uint32_t, int> ends_;
};

class PlaybackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASF_Initialize(); }
  static void TearDownTestSuite() { ASF_UnInitialize(); }

  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("playback");
    sample_ = dir_->File("sample");
    QDir().mkpath(QString::fromStdString(sample_));
    made_ = sampletest::MakeSampleFolder(sample_, sampletest::StandardSample());
    if (made_.empty()) GTEST_FAIL() << "media fixtures missing";
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"), "[LANGUAGE]\nLANG=lan_en\n"));
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    GetAppSettings().Load();
    uikit::CResourceManager::Instance().SetSkinRoot(":/skin/");
    frame_ = std::make_unique<CountingFrame>();
    ASSERT_TRUE(frame_->Create(nullptr, "QORPlayer"));
    frame_->resize(1366, 768);
    frame_->show();
    ASSERT_TRUE(playertest::BrowseTo(frame_.get(), sample_));
    tiles_ = frame_->FindControl<CPlayerLayoutUI>(QStringLiteral("playerLayout"));
    clock_ = frame_->FindControl<QLabel>(QStringLiteral("labelTotalTime"));
  }
  void TearDown() override { frame_.reset(); }

  // Plays row `row` of the day; true once its pictures show.
  bool PlayRow(const char* day, int row) {
    DayCell(frame_.get(), day)->click();
    if (DayRows(frame_.get()).size() <= row) return false;
    playertest::DoubleClick(DayRows(frame_.get())[row]);
    return frame_->PlayHandle() &&
           qttest::WaitFor([&] { return tiles_->GetPlayer(0)->DisplayWindow()->PresentedCount() > 0; });
  }
  void Click(const char* name) { frame_->FindControl<QAbstractButton>(QString::fromLatin1(name))->click(); }
  bool Shown(const char* name) { return frame_->FindControl(QString::fromLatin1(name))->isVisible(); }
  int32_t PlayTime() {
    int32_t ms = -1;
    ASF_GetPlayTime(frame_->PlayHandle(), &ms);
    return ms;
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::string sample_;
  std::vector<sampletest::SampleRecording> made_;
  std::unique_ptr<CountingFrame> frame_;
  CPlayerLayoutUI* tiles_ = nullptr;
  QLabel* clock_ = nullptr;
};

// While "Muted" shows, an open, a tile press and a seek leave the sound off; unmuting plays
// the selected tile's channel. A seek stops the sound and goes on with channel 0, on
// timers 300 ms apart.
TEST_F(PlaybackTest, SoundFollowsTheMuteButtonTilesAndSeeks) {
  ASSERT_TRUE(PlayRow("1", 0));
  EXPECT_EQ(frame_->PlayingSoundChannel(), 0);
  playertest::Click(tiles_->GetPlayer(2));
  EXPECT_EQ(frame_->PlayingSoundChannel(), 2);

  // A seek with the position slider, as the user drags it.
  auto* position = frame_->FindControl<uikit::CSliderUI>(QStringLiteral("sliderVideoPlayer"));
  EXPECT_EQ(position->maximum(), made_[0].duration_sec * 1000);
  position->setValue(2500);
  EXPECT_GE(PlayTime(), 2500);
  EXPECT_EQ(frame_->PlayingSoundChannel(), 2);  // nothing waits on the window's thread
  EXPECT_TRUE(frame_->HasTimer(kTimerSeekStopSound));
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->PlayingSoundChannel() == -1; }));
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->PlayingSoundChannel() == 0; }));
  EXPECT_EQ(frame_->SoundChannel(), 0);

  Click("btnVolume");
  EXPECT_TRUE(frame_->SoundMuted());
  EXPECT_EQ(frame_->PlayingSoundChannel(), -1);
  EXPECT_TRUE(Shown("btnVolumeZero"));
  EXPECT_FALSE(Shown("btnVolume"));
  EXPECT_EQ(playertest::AccessibleName(frame_->FindControl("btnVolumeZero")), "Muted");
  playertest::Click(tiles_->GetPlayer(1));
  EXPECT_EQ(frame_->PlayingSoundChannel(), -1);
  position->setValue(1000);
  // Both of the seek's sound timers have run.
  ASSERT_TRUE(qttest::WaitFor(
      [&] { return !frame_->HasTimer(kTimerSeekStopSound) && !frame_->HasTimer(kTimerSeekPlaySound); }));
  EXPECT_EQ(frame_->PlayingSoundChannel(), -1);
  playertest::DoubleClick(DayRows(frame_.get())[1]);  // a new open, still muted
  EXPECT_EQ(frame_->PlayingSoundChannel(), -1);

  playertest::Click(tiles_->GetPlayer(3));
  Click("btnVolumeZero");
  EXPECT_FALSE(frame_->SoundMuted());
  EXPECT_EQ(frame_->SoundChannel(), 3);
  EXPECT_EQ(frame_->PlayingSoundChannel(), 3);
  EXPECT_TRUE(Shown("btnVolume"));

  // A sound channel of 3 falls back to 0 for a recording of one channel.
  DayCell(frame_.get(), "2")->click();
  playertest::DoubleClick(DayRows(frame_.get())[0]);
  EXPECT_EQ(frame_->SoundChannel(), 0);
  EXPECT_EQ(frame_->PlayingSoundChannel(), 0);
}

TEST_F(PlaybackTest, PauseHoldsTheClockAndStopCloses) {
  ASSERT_TRUE(PlayRow("1", 0));
  EXPECT_TRUE(Shown("btnPause"));
  EXPECT_FALSE(Shown("btnPlay"));
  Click("btnPause");
  EXPECT_TRUE(Shown("btnPlay"));
  const int32_t paused_at = PlayTime();
  // Two ticks of the window's play clock: the clock label has been set again since.
  const int ticks = frame_->Ticks(kTimerPlayClock);
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->Ticks(kTimerPlayClock) >= ticks + 2; }));
  EXPECT_LE(PlayTime() - paused_at, 20);
  EXPECT_EQ(clock_->text(), CMainFrame::ClockText(8 * 3600 + PlayTime() / 1000));  // ticking, unchanged
  // The display windows stay while paused and show again on play.
  EXPECT_TRUE(tiles_->GetPlayer(0)->DisplayWindow()->isVisible());
  Click("btnPlay");
  ASSERT_TRUE(qttest::WaitFor([&] { return PlayTime() > paused_at + 300; }));

  Click("btnStop");
  EXPECT_EQ(frame_->PlayHandle(), nullptr);
  EXPECT_FALSE(frame_->HasTimer(kTimerPlayClock));
  EXPECT_TRUE(clock_->text().isEmpty());
  EXPECT_TRUE(Shown("btnPlay"));
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(tiles_->GetPlayer(i)->IsPlaying());
    EXPECT_FALSE(tiles_->GetPlayer(i)->DisplayWindow()->isVisible());
  }
  // Without a handle the buttons only switch.
  Click("btnPause");
  Click("btnVolume");
  Click("btnCapture");
  EXPECT_EQ(frame_->PlayHandle(), nullptr);
}

// A double click on the day timeline opens the recording under it and seeks into it.
TEST_F(PlaybackTest, TimelineDoubleClickPlaysTheRecordingUnderIt) {
  DayCell(frame_.get(), "1")->click();
  auto* timeline = frame_->FindControl<CChannelViewUI>(QStringLiteral("sliderPlay"));
  timeline->SetThumb(8 * 3600 + 5 * 60 + 2);  // into the 08:05:00 recording
  frame_->SendNotify("dbclick", timeline);
  ASSERT_NE(frame_->PlayHandle(), nullptr);
  EXPECT_EQ(frame_->CurrentIndex(), 1);
  EXPECT_EQ(frame_->ActionIndex(), 1);
  EXPECT_GE(PlayTime(), 2000);
  ASSERT_TRUE(qttest::WaitFor([&] { return playertest::LabelSeconds(clock_) >= 8 * 3600 + 5 * 60 + 2; }));
  // Between recordings nothing opens.
  timeline->SetThumb(12 * 3600);
  frame_->SendNotify("dbclick", timeline);
  EXPECT_EQ(frame_->CurrentIndex(), 1);
  EXPECT_NE(frame_->PlayHandle(), nullptr);
}

// The end of an open names that open: a late end of a recording closed since is ignored.
// At the last entry of the day the recording stays open at its end.
TEST_F(PlaybackTest, EndOfARecording) {
  ASSERT_TRUE(PlayRow("1", 0));
  const uint32_t first = frame_->OpenSerial();
  playertest::DoubleClick(DayRows(frame_.get())[1]);
  EXPECT_EQ(frame_->OpenSerial(), first + 1);
  frame_->DispatchMessage(WM_PLAY_END, 0, static_cast<LPARAM>(first));
  EXPECT_EQ(frame_->CurrentIndex(), 1);
  frame_->PostPlayEnd(0);  // names the current open
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->CurrentIndex() == 2; }));
  EXPECT_EQ(frame_->OpenSerial(), first + 2);

  // The last entry (23:59:30, 4 s) plays to its end and stays there, the clock showing
  // its last position. The engine's clock stops as it reports the end.
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->EndsOf(first + 2) > 0; }));
  const int32_t end_ms = PlayTime();
  EXPECT_GE(end_ms, (made_[2].duration_sec - 1) * 1000);
  const int ticks = frame_->Ticks(kTimerPlayClock);
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->Ticks(kTimerPlayClock) > ticks; }));
  const QString at_end = clock_->text();
  EXPECT_EQ(at_end, CMainFrame::ClockText(23 * 3600 + 59 * 60 + 30 + end_ms / 1000));
  // Two more ticks: still there.
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->Ticks(kTimerPlayClock) > ticks + 2; }));
  EXPECT_EQ(PlayTime(), end_ms);
  EXPECT_EQ(frame_->CurrentIndex(), 2);
  EXPECT_NE(frame_->PlayHandle(), nullptr);
  EXPECT_EQ(clock_->text(), at_end);
  EXPECT_EQ(frame_->OpenSerial(), first + 2);
}

// Captures for the print window, picture sizes from the engine, and the pieces offered
// beside the handlers.
TEST_F(PlaybackTest, CapturesPictureSizesAndOfferedPieces) {
  ASSERT_TRUE(PlayRow("1", 0));
  // Each player's first picture posts its size; the tile takes it.
  ASSERT_TRUE(qttest::WaitFor([&] {
    for (int i = 0; i < 4; ++i)
      if (tiles_->GetPlayer(i)->VideoWidth() != made_[0].widths[static_cast<size_t>(i)]) return false;
    return true;
  }));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tiles_->GetPlayer(i)->VideoWidth(), made_[0].widths[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(tiles_->GetPlayer(i)->VideoHeight(), made_[0].heights[static_cast<size_t>(i)]) << i;
  }
  // A notice for a channel the recording does not have changes nothing.
  frame_->OnVideoSize(7);
  EXPECT_EQ(tiles_->GetPlayer(7)->VideoWidth(), CPlayerUI::kDefaultVideoWidth);

  QStringList paths;
  frame_->CaptureAllChannels(&paths);
  ASSERT_EQ(paths.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(QFileInfo(paths[i]).fileName().startsWith("ruvozevere"));
    const QImage bmp(paths[i], "BMP");
    EXPECT_EQ(bmp.size(), QSize(made_[0].widths[static_cast<size_t>(i)], made_[0].heights[static_cast<size_t>(i)]));
    QFile::remove(paths[i]);
  }
  QString path;
  EXPECT_FALSE(frame_->CaptureChannelBmp(8, &path));  // no such channel: the file stays empty
  EXPECT_EQ(QFileInfo(path).size(), 0);
  QFile::remove(path);

  tiles_->SelectOnly(tiles_->GetPlayer(2));
  EXPECT_EQ(frame_->GetSelectedChannel(), 2);
  tiles_->SelectOnly(tiles_->GetPlayer(5));
  EXPECT_EQ(frame_->GetSelectedChannel(), 0);

  frame_->SetStopButtons(false);
  EXPECT_TRUE(Shown("btnPlay"));
  EXPECT_EQ(frame_->DispatchMessage(WM_RESUME_MESSAGE, 0, 0), 1);
  EXPECT_TRUE(Shown("btnPause"));
  frame_->EnableMediaControls();  // the main layout holds none of them
  frame_->ShowRateText();
  EXPECT_EQ(frame_->RateIndex(), 4);

  // A right click over a playing tile's picture selects it and opens the tile menu.
  QMenu* menu = nullptr;
  QTimer watch;
  watch.setInterval(10);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      menu = m;
      m->close();
    }
  });
  watch.start();
  playertest::MouseAt(tiles_->GetPlayer(1), QEvent::MouseButtonPress, QPoint(20, 20), Qt::RightButton);
  playertest::MouseAt(tiles_->GetPlayer(1), QEvent::MouseButtonRelease, QPoint(20, 20), Qt::RightButton);
  EXPECT_EQ(tiles_->GetSelectedIndex(), 1);
  ASSERT_TRUE(qttest::WaitFor([&] { return menu != nullptr; }));

  frame_->StopAll();
  EXPECT_FALSE(frame_->CaptureChannelBmp(0, &path));
  QFile::remove(path);
  frame_->StartPlay();  // nothing open: no clock
  EXPECT_FALSE(frame_->HasTimer(kTimerPlayClock));
}

// The print window gets the playing channels' pictures (one for a one-tile view, all four
// with four tiles); the temporary files they were are gone once the window has closed.
TEST_F(PlaybackTest, PrintTakesTheCapturesAndTheirFilesGoAfterward) {
  ASSERT_TRUE(PlayRow("1", 0));
  for (int tiles : {1, 4}) {
    SCOPED_TRACE(tiles);
    tiles_->SetTileCount(tiles);
    QStringList seen;
    bool files_there = true;
    dialogtest::Script close({[&] {
      auto* w = dialogtest::FindShown<CPrinterWnd>();
      if (!w) return false;
      seen = w->Pictures();
      for (const QString& p : seen) files_there = files_there && QFileInfo(p).size() > 0;
      dialogtest::ClickControl(w, "closebtn");
      return true;
    }});
    Click("btnPrint");
    ASSERT_TRUE(close.Done());
    EXPECT_EQ(seen.size(), tiles);
    EXPECT_TRUE(files_there);
    for (const QString& p : seen) {
      EXPECT_TRUE(QFileInfo(p).fileName().startsWith("ruvozevere"));
      EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    }
  }
}

// A capture that fails has still had its temporary file made: a snapshot and a one-tile
// print of a channel that shows no picture (its stream cannot be decoded) leave no file.
TEST_F(PlaybackTest, FailedCapturesLeaveNoTemporaryFile) {
  qorsample::SampleStreams streams = sampletest::FixtureStreams();
  ASSERT_EQ(streams.channels.size(), 4u) << "media fixtures missing";
  // Channel 1: picture slices whose parameter sets never come.
  for (qorsample::AccessUnit& unit : streams.channels[1].units) unit.bytes = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33};
  sampletest::SampleSpec spec;
  spec.recordings.resize(1);
  spec.recordings[0].start = qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0);
  const std::string folder = dir_->File("damaged");
  QDir().mkpath(QString::fromStdString(folder));
  ASSERT_FALSE(qorsample::MakeSampleFolder(folder, spec, streams).empty());
  ASSERT_TRUE(playertest::BrowseTo(frame_.get(), folder));
  // A temporary folder of this test's own: what is left in it, this test left.
  const QDir temp(QString::fromStdString(dir_->File("tmp")));
  ASSERT_TRUE(temp.mkpath("."));
  playertest::ScopedTempFolder scoped(temp.path().toStdString());

  ASSERT_TRUE(PlayRow("1", 0));
  tiles_->SetTileCount(1);
  tiles_->SelectOnly(tiles_->GetPlayer(1));
  ASSERT_EQ(frame_->GetSelectedChannel(), 1);
  EXPECT_TRUE(frame_->TakeSnapshot().isEmpty());
  QStringList seen;
  dialogtest::Script close({[&] {
    auto* w = dialogtest::FindShown<CPrinterWnd>();
    if (!w) return false;
    seen = w->Pictures();
    dialogtest::ClickControl(w, "closebtn");
    return true;
  }});
  Click("btnPrint");
  ASSERT_TRUE(close.Done());
  EXPECT_EQ(seen.size(), 4);  // the tile's own capture failed: every channel's instead
  EXPECT_EQ(temp.entryList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden), QStringList());
}

}  // namespace
