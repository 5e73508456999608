// The player as a person uses it, in English: the program's entry runs the real main
// window; "Browse Folder" finds the sample folder, the calendar offers its days, a double
// click on a row plays the recording in the tiles with the clock running, a tile click
// moves the sound, "Snapshot" saves a JPEG, the end of a recording plays the next one and
// closing while playing ends the program cleanly with no engine thread left. Under Xvfb the
// same run saves screenshots of what it shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QWheelEvent>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

#include "player/app/PlayerEntry.h"
#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/settings/AppSettings.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Messages.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/file_util.h"
#include "tests/player/image_probe.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/sample_folder.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"

namespace {

using playertest::AccessibleName;
using playertest::DayCell;
using playertest::DayRows;
using playertest::FindMainFrame;
using playertest::LabelSeconds;

// Threads of the engine (they carry its name) still in the process.
int EngineThreads() {
  int count = 0;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    std::ifstream comm(("/proc/self/task/" + task + "/comm").toStdString());
    std::string name;
    std::getline(comm, name);
    if (name.rfind("vorpex", 0) == 0) ++count;
  }
  return count;
}

class PlaybackEndToEnd : public ::testing::Test {
 protected:
  PlaybackEndToEnd() : dir_("e2e"), runtime_("e2e-runtime") {
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    sample_ = dir_.File("sample");
    shots_ = dir_.File("shots");
    QDir().mkpath(QString::fromStdString(sample_));
    QDir().mkpath(QString::fromStdString(shots_));
    options_.program_folder = dir_.path() + "/";
    options_.module_path = dir_.File("QORPlayer");
  }

  void WriteSettings() {
    ASSERT_TRUE(playertest::WriteFile(dir_.File("ZARIVavade.ini"),
                                      "[LANGUAGE]\nLANG=lan_en\n[SHOTCUTFILE]\nSHOTCUTFILEFULLPATH=" + shots_ + "/\n"));
  }

  // Runs the program; `scenario` runs once its window shows, and the window is closed
  // after it, whatever it found. The program's exit code.
  int RunProgram(const std::function<void(CMainFrame*)>& scenario) {
    return playertest::RunProgram(options_, scenario);
  }

  // Saves a picture of the widget for the closing note, named after what it shows.
  void Shot(QWidget* w, const char* what) { EXPECT_TRUE(playertest::SaveShot(w, "playback", what)) << what; }

  qortest::ScratchDir dir_;
  qortest::ScratchDir runtime_;
  std::string sample_, shots_;
  PlayerEntryOptions options_;
};

// Until the four tiles show pictures that differ from one another and keep changing.
::testing::AssertionResult FourDistinctMovingPictures(CPlayerLayoutUI* tiles) {
  std::vector<QByteArray> first(4);
  return qttest::WaitFor(
      [&] {
        std::set<QByteArray> now;
        bool moved = true;
        for (int i = 0; i < 4; ++i) {
          CDisplayWindow* d = tiles->GetPlayer(i)->DisplayWindow();
          if (!d->isVisible()) return false;
          const QByteArray h = playertest::PictureHash(d->Picture());
          if (h.isEmpty()) return false;
          if (first[static_cast<size_t>(i)].isEmpty()) first[static_cast<size_t>(i)] = h;
          moved = moved && h != first[static_cast<size_t>(i)];
          now.insert(h);
        }
        return now.size() == 4 && moved;
      });
}

TEST_F(PlaybackEndToEnd, FindListPlaySnapshotAndCloseWhilePlaying) {
  const auto made = sampletest::MakeSampleFolder(sample_, sampletest::StandardSample());
  ASSERT_FALSE(made.empty()) << "media fixtures missing";
  WriteSettings();
  ASSERT_EQ(EngineThreads(), 0);
  bool reached_end = false;

  const int code = RunProgram([&](CMainFrame* frame) {
    // The layout's own size, whatever the screen.
    ASSERT_TRUE(qttest::WaitFor([&] { return frame->isMaximized(); }));
    frame->showNormal();
    frame->resize(1366, 768);
    auto* tiles = frame->FindControl<CPlayerLayoutUI>(QStringLiteral("playerLayout"));
    auto* clock = frame->FindControl<QLabel>(QStringLiteral("labelTotalTime"));
    auto* elapsed = frame->FindControl<QLabel>(QStringLiteral("labelPlayTime"));
    auto* timeline = frame->FindControl<CChannelViewUI>(QStringLiteral("sliderPlay"));
    ASSERT_TRUE(tiles && clock && elapsed && timeline);

    ASSERT_TRUE(playertest::BrowseTo(frame, sample_));
    EXPECT_EQ(playertest::EnabledDays(frame), (QStringList{"1", "2", "5"}));
    Shot(frame->FindControl(QStringLiteral("tile_calendar")), "calendar");

    DayCell(frame, "1")->click();
    QStringList rows;
    for (QWidget* row : DayRows(frame)) rows << AccessibleName(row);
    EXPECT_EQ(rows, (QStringList{"08:00:00_00:04 Normal", "08:05:00_00:04 Alarm", "23:59:30_00:04 Normal"}));
    Shot(frame->FindControl(QStringLiteral("videoList")), "day_list");

    // A double click on the first row plays its four channels.
    QElapsedTimer since_click;
    since_click.start();
    playertest::DoubleClick(DayRows(frame)[0]);
    ASSERT_NE(frame->PlayHandle(), nullptr);
    EXPECT_EQ(frame->CurrentIndex(), 0);
    EXPECT_EQ(tiles->GetTileCount(), 4);
    EXPECT_TRUE(FourDistinctMovingPictures(tiles));
    std::printf("four distinct moving pictures %lld ms after the double click\n",
                static_cast<long long>(since_click.elapsed()));
    // The play clock: the elapsed time advances, the clock shows the recording's time of
    // day and the timeline's thumb stands at it. The entries last 4 s: a loaded machine may
    // see the next one play first, whose start the clock then counts from.
    const int starts[] = {8 * 3600, 8 * 3600 + 5 * 60, 23 * 3600 + 59 * 60 + 30};
    const auto expect_clock = [&] {
      ASSERT_GE(frame->CurrentIndex(), 0);
      ASSERT_LT(frame->CurrentIndex(), 3);
      EXPECT_EQ(LabelSeconds(clock), starts[frame->CurrentIndex()] + LabelSeconds(elapsed));
      EXPECT_EQ(timeline->value(), LabelSeconds(clock));
    };
    ASSERT_TRUE(qttest::WaitFor([&] { return LabelSeconds(elapsed) >= 1; }));
    const int first_entry = frame->CurrentIndex();
    const int first_elapsed = LabelSeconds(elapsed);
    expect_clock();
    ASSERT_TRUE(qttest::WaitFor([&] {
      return frame->CurrentIndex() != first_entry || LabelSeconds(elapsed) > first_elapsed;
    }));
    expect_clock();
    Shot(frame, "four_tiles");

    // A press on tile 2 moves the sound to channel 2; the sound channel itself stays.
    EXPECT_EQ(frame->PlayingSoundChannel(), 0);
    playertest::Click(tiles->GetPlayer(2));
    EXPECT_EQ(tiles->GetSelectedIndex(), 2);
    EXPECT_EQ(frame->PlayingSoundChannel(), 2);
    EXPECT_EQ(frame->SoundChannel(), 0);

    // "Snapshot" of tile 0: "YYYY-MM-DD HH-MM-SS_1.jpg", a JPEG of channel 0's size.
    playertest::Click(tiles->GetPlayer(0));
    frame->FindControl<QAbstractButton>(QStringLiteral("btnCapture"))->click();
    const QStringList saved = QDir(QString::fromStdString(shots_)).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\d \d\d-\d\d-\d\d_1\.jpg$)").match(saved[0]).hasMatch())
        << saved[0].toStdString();
    EXPECT_EQ(playertest::ProbeVideo(QString::fromStdString(shots_ + "/") + saved[0]),
              QString("mjpeg,%1,%2").arg(made[0].widths[0]).arg(made[0].heights[0]));

    // The wheel zooms into tile 0's picture.
    CPlayerUI* tile0 = tiles->GetPlayer(0);
    for (int i = 0; i < 5; ++i) {
      QWheelEvent wheel(QPointF(tile0->rect().center()), tile0->mapToGlobal(QPointF(tile0->rect().center())), QPoint(),
                        QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(tile0, &wheel);
    }
    EXPECT_FLOAT_EQ(tile0->Zoom(), 0.5f);
    // A picture presented since shows the zoom.
    const uint64_t presented = tile0->DisplayWindow()->PresentedCount();
    ASSERT_TRUE(qttest::WaitFor([&] { return tile0->DisplayWindow()->PresentedCount() > presented; }));
    Shot(tiles, "zoom");
    for (int i = 0; i < 5; ++i) tile0->ZoomStep(false, tile0->mapToGlobal(tile0->rect().center()));

    // The chart and the gauge, fed here as the vehicle data would feed them.
    auto* chart = frame->FindControl<CChartViewUI>(QStringLiteral("chartview"));
    auto* gauge = frame->FindControl<CCircleProgressUI>(QStringLiteral("circle_progress"));
    for (int i = 0; i < 120; ++i) {
      chart->AddSeriesPoint("X", 127.5 + 40 * std::sin(i / 8.0), 0xFFFFFFFFu, 0);
      chart->AddSeriesPoint("Y", 110 + 25 * std::cos(i / 5.0), 0xFFFE3333u, 1);
      chart->AddSeriesPoint("Z", 150 + 15 * std::sin(i / 3.0), 0xFF33FF33u, 2);
    }
    gauge->SetValue(62);
    chart->update();
    Shot(chart->parentWidget(), "chart_gauge");

    // One channel gives one tile, six give nine.
    DayCell(frame, "2")->click();
    playertest::DoubleClick(DayRows(frame)[0]);
    EXPECT_EQ(tiles->GetTileCount(), 1);
    ASSERT_TRUE(qttest::WaitFor([&] { return tiles->GetPlayer(0)->DisplayWindow()->PresentedCount() > 5; }));
    playertest::DoubleClick(DayRows(frame)[1]);
    EXPECT_EQ(tiles->GetTileCount(), 9);
    ASSERT_TRUE(qttest::WaitFor([&] {
      for (int i = 0; i < 6; ++i)
        if (tiles->GetPlayer(i)->DisplayWindow()->Picture().isNull()) return false;
      return true;
    }));
    for (int i = 6; i < 9; ++i) EXPECT_FALSE(tiles->GetPlayer(i)->DisplayWindow()->isVisible()) << i;
    Shot(frame, "nine_tiles");

    // The end of a recording plays the next entry of the day.
    DayCell(frame, "1")->click();
    playertest::DoubleClick(DayRows(frame)[0]);
    const uint32_t first_open = frame->OpenSerial();
    ASSERT_TRUE(qttest::WaitFor([&] { return frame->CurrentIndex() == 1; }));
    EXPECT_EQ(frame->OpenSerial(), first_open + 1);
    EXPECT_NE(frame->PlayHandle(), nullptr);
    ASSERT_TRUE(qttest::WaitFor([&] { return LabelSeconds(clock) >= 8 * 3600 + 5 * 60; }));
    reached_end = true;
    EXPECT_GT(EngineThreads(), 0);
    // The scenario ends while the second recording plays: the window closes now.
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(reached_end);
  EXPECT_EQ(FindMainFrame(), nullptr);
  // Detached engine threads end just after they report done.
  EXPECT_TRUE(qttest::WaitFor([] { return EngineThreads() == 0; })) << EngineThreads() << " engine threads";
}

// Everything a person clicks or reads is found by its visible text in the accessibility
// tree: the buttons, the day cells, the rows and the two time labels.
TEST_F(PlaybackEndToEnd, AccessibilityTreeNamesWhatShows) {
  const auto made = sampletest::MakeSampleFolder(sample_, sampletest::StandardSample());
  ASSERT_FALSE(made.empty()) << "media fixtures missing";
  WriteSettings();
  QStringList stopped, playing;
  QString elapsed_text, clock_text;
  const int code = RunProgram([&](CMainFrame* frame) {
    ASSERT_TRUE(playertest::BrowseTo(frame, sample_));
    DayCell(frame, "1")->click();
    stopped = playertest::AccessibleNames(frame);
    playertest::DoubleClick(DayRows(frame)[0]);
    auto* elapsed = frame->FindControl<QLabel>(QStringLiteral("labelPlayTime"));
    ASSERT_TRUE(qttest::WaitFor([&] { return LabelSeconds(elapsed) >= 1; }));
    playing = playertest::AccessibleNames(frame);
    elapsed_text = elapsed->text();
    clock_text = frame->FindControl<QLabel>(QStringLiteral("labelTotalTime"))->text();
  });
  EXPECT_EQ(code, 0);
  for (const char* name : {"Browse Folder", "Search Disk", "1", "2", "5", "30", "08:00:00_00:04 Normal",
                           "08:05:00_00:04 Alarm", "23:59:30_00:04 Normal", "Play", "Stop", "Sound", "Snapshot",
                           "Full Screen", "Channel 1"}) {
    EXPECT_TRUE(stopped.contains(name)) << name;
  }
  for (const QString& name : {QStringLiteral("Pause"), QStringLiteral("Stop"), QStringLiteral("Sound"),
                              QStringLiteral("Snapshot"), elapsed_text, clock_text}) {
    EXPECT_TRUE(playing.contains(name)) << name.toStdString();
  }
  EXPECT_TRUE(elapsed_text.startsWith("00:00:0"));
  EXPECT_TRUE(clock_text.startsWith("08:00:0"));
}

}  // namespace
