// The conversion window against an engine of the tests' own: the rows, the sound choice and
// the span a recording gives; the messages and the button of every way a run ends; the time
// checks; a stop the engine holds; the language tables while converting.
#include "player/converter/ConverterWnd.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <cstring>
#include <memory>

#include "player/printer/PrinterWnd.h"
#include "player/settings/AppSettings.h"
#include "player/setwnd/SetWnd.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "player/uikit/List.h"
#include "player/uikit/Progress.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/fake_convert_engine.h"
#include "tests/player/file_util.h"
#include "tests/support/system_time.h"

namespace {

using converttest::FakeConvertEngine;
using converttest::FakeScript;


class ConverterWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("convwnd");
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"),
                                      "[LANGUAGE]\nLANG=lan_en\n[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=" +
                                          dir_->path() + "\n"));
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    GetAppSettings().Load();
    uikit::CResourceManager& res = uikit::CResourceManager::Instance();
    res.SetSkinRoot(":/skin/");
    ASSERT_TRUE(res.LoadLanguage("lan_en.xml"));
    window_ = std::make_unique<CConverterWnd>(&engine_);
    ASSERT_TRUE(window_->Create(nullptr, "ConverterWnd"));
    window_->show();
  }
  void TearDown() override { window_.reset(); }

  VideoItem_t Entry(int channels, SYSTEMTIME start, int seconds) {
    VideoItem_t e{};
    for (int h = 0; h < channels; ++h) {
      std::snprintf(e.paths[h], sizeof(e.paths[h]), "%s/R20240601_080000.qor", dir_->path().c_str());
      e.channelIds[h] = h;
    }
    e.channelCount = channels;
    e.start = start;
    e.durationSec = seconds;
    return e;
  }
  QWidget* C(const char* name) { return window_->FindControl(name); }
  uikit::CListUI* List() { return window_->FindControl<uikit::CListUI>("list_convert"); }
  uikit::COptionUI* RowCheck(int row) { return List()->GetItemAt(row)->findChild<uikit::COptionUI*>("item_check"); }
  QString RowText(int row, const char* label) {
    return List()->GetItemAt(row)->findChild<QLabel*>(label)->text();
  }
  uikit::CComboUI* Audio() { return window_->FindControl<uikit::CComboUI>("combo_channel"); }
  uikit::COptionUI* Mp4() { return window_->FindControl<uikit::COptionUI>("option_encmp4"); }
  int Bar() { return window_->FindControl<uikit::CProgressUI>("progress_convert")->GetValue(); }
  QString Button() { return uikit::ControlText(C("btn_start")); }
  void SetTime(const char* edit, const char* text) { uikit::SetControlText(C(edit), text); }
  // Starts a run and waits for its end; the texts of the boxes it showed.
  QStringList RunToEnd() {
    qttest::ModalCatcher boxes;
    dialogtest::ClickControl(window_.get(), "btn_start");
    EXPECT_TRUE(qttest::WaitFor([&] { return !window_->IsConverting(); }));
    // The run's end shows its box as the run goes; messages it posted before have arrived.
    EXPECT_TRUE(qttest::WaitForPostedEvents());
    return boxes.texts();
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
  FakeConvertEngine engine_;
  std::unique_ptr<CConverterWnd> window_;
};

TEST_F(ConverterWindowTest, ARecordingGivesCheckedRowsTheSoundChoiceAndItsSpan) {
  EXPECT_TRUE(Mp4()->IsSelected());
  EXPECT_EQ(uikit::ControlText(C("edit_output")), QString::fromStdString(dir_->path()) + "/");
  window_->SetFileInfo(Entry(4, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
  ASSERT_EQ(List()->GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(RowText(i, "item_label_id"), QString::number(i + 1));
    EXPECT_EQ(uikit::UserData(List()->GetItemAt(i)), QString::number(i + 1));
    EXPECT_TRUE(RowCheck(i)->IsSelected());
    EXPECT_TRUE(RowText(i, "item_label_outtype").endsWith("R20240601_080000.qor"));
    EXPECT_TRUE(List()->GetItemAt(i)->findChild<QLabel*>("item_label_status")->isHidden());
  }
  ASSERT_EQ(Audio()->count(), 4);
  EXPECT_EQ(Audio()->GetCurSel(), 0);
  EXPECT_EQ(Audio()->itemText(3), "4");
  EXPECT_EQ(Audio()->ItemTag(3), 3);
  EXPECT_EQ(uikit::ControlText(C("edit_fileTime")), "2024-06-01 08:00:00 - 08:01:00");
  const char* edits[] = {"dtStartHour", "dtStartMin", "dtStartSec", "dtEndHour", "dtEndMin", "dtEndSec"};
  const char* values[] = {"08", "00", "00", "08", "01", "00"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(uikit::ControlText(C(edits[i])), values[i]);
    EXPECT_EQ(uikit::UserData(C(edits[i])), "2024-06-01");
  }
  // One row left: one sound choice; the option is left as it is, as the person then sets it.
  Mp4()->click();
  ASSERT_FALSE(Mp4()->IsSelected());
  for (int i = 1; i < 4; ++i) RowCheck(i)->click();
  EXPECT_EQ(Audio()->count(), 1);
  EXPECT_EQ(Audio()->itemText(0), "1");
  EXPECT_TRUE(Mp4()->IsSelected());  // on again while two or more rows were checked
  Mp4()->click();
  RowCheck(0)->click();
  RowCheck(0)->click();
  EXPECT_FALSE(Mp4()->IsSelected());
  // Checking a second row turns it on again.
  RowCheck(2)->click();
  EXPECT_TRUE(Mp4()->IsSelected());
  EXPECT_EQ(Audio()->count(), 2);

  // Closing, Escape and the window system only hide the window; it keeps the recording.
  for (int way = 0; way < 3; ++way) {
    window_->show();
    if (way == 0) dialogtest::ClickControl(window_.get(), "closebtn");
    if (way == 1) dialogtest::SendKey(window_.get(), Qt::Key_Escape);
    if (way == 2) window_->close();
    ASSERT_TRUE(qttest::WaitFor([&] { return window_->isHidden(); })) << way;
    EXPECT_EQ(List()->GetCount(), 4);
  }
}

// Every way a run ends: its messages, the button back at "Start", the bar, and a success
// message only for a run whose every file was opened, started and finished.
TEST_F(ConverterWindowTest, EveryEndingShowsItsMessagesAndGivesTheButtonBack) {
  struct Case {
    const char* name;
    bool mp4;
    std::map<int, FakeScript> scripts;
    QStringList boxes;
    int bar;  // -1: not looked at
  };
  const FakeScript open_fails = FakeScript::OpenFails();
  const FakeScript password = FakeScript::OpenFails(3);  // none of the stored passwords opens it
  const FakeScript start_fails = FakeScript::StartFails();
  const FakeScript short_finish = FakeScript::Ends(FakeScript::kFinishShort);
  const FakeScript engine_fails = FakeScript::Ends(FakeScript::kFail);
  const QString ok = "AVI Conversion Successful!";
  const QString cant_play = "Sorry! This file can't be played. Maybe this file format isn't supported by the player "
                            "or the resolution is different!";
  const Case cases[] = {
      {"normal end", true, {}, {ok}, 100},
      {"normal per-channel end", false, {}, {ok}, 100},
      {"finish short", true, {{0, short_finish}}, {ok}, 0},
      {"start fails", true, {{0, start_fails}}, {"The conversion could not start: the output file could not be created."}, 0},
      {"row 2 fails", false, {{1, open_fails}}, {cant_play}, -1},
      {"result 3", true, {{0, password}}, {}, 0},
      {"engine fails", true, {{0, engine_fails}}, {"The conversion failed; the file may be incomplete."}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine_.scripts = c.scripts;
    window_->SetFileInfo(Entry(3, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
    Mp4()->Selected(c.mp4);
    EXPECT_EQ(RunToEnd(), c.boxes);
    EXPECT_EQ(Button(), "Start");
    EXPECT_TRUE(C("btn_start")->isEnabled());
    if (c.bar >= 0) {
      EXPECT_EQ(Bar(), c.bar);
    }
    EXPECT_EQ(engine_.Live(), 0);
    engine_.Reset();
  }
}

TEST_F(ConverterWindowTest, AStopShowsNoMessageAndAStopTheEngineHoldsLeavesTheWindowWorking) {
  engine_.fallback.end = FakeScript::kRunUntilStopped;
  window_->SetFileInfo(Entry(4, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
  qttest::ModalCatcher boxes;
  dialogtest::ClickControl(window_.get(), "btn_start");
  EXPECT_EQ(Button(), "Stop");
  ASSERT_TRUE(qttest::WaitFor([&] { return engine_.Converting(); }));
  // Progress while converting.
  ASSERT_TRUE(qttest::WaitFor([&] { return Bar() > 0; }));
  // A recording handed over while converting is ignored.
  window_->SetFileInfo(Entry(1, qortest::MakeSystemTime(2024, 6, 2, 8, 0, 0), 10));
  EXPECT_EQ(List()->GetCount(), 4);

  engine_.hold_stop = true;
  dialogtest::ClickControl(window_.get(), "btn_start");
  // The engine holds its stop; the window goes on handling events meanwhile.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(5);
  EXPECT_TRUE(qttest::WaitFor([&] { return ticks >= 10; }));
  EXPECT_TRUE(window_->IsConverting());  // the stop is still held
  EXPECT_FALSE(C("btn_start")->isEnabled());  // no second run while the first one stops
  engine_.ReleaseStop();
  ASSERT_TRUE(qttest::WaitFor([&] { return !window_->IsConverting(); }));
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_EQ(Button(), "Start");
  EXPECT_TRUE(C("btn_start")->isEnabled());
  EXPECT_TRUE(boxes.texts().isEmpty());
  // The stopped file is kept.
  EXPECT_EQ(dialogtest::FileState(dir_->File("R20240601_08000.mp4")), "");
}

TEST_F(ConverterWindowTest, TimesOutsideTheRecordingOrNotTimesAreRefusedBeforeTheEngine) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> edits;
    QString box;
  };
  const QString bad_time = "Time Entry is incorrect. Please input again!";
  const Case cases[] = {
      {"start after end", {{"dtStartMin", "00"}, {"dtStartSec", "30"}, {"dtEndMin", "00"}, {"dtEndSec", "10"}}, bad_time},
      {"end past the recording, by a second", {{"dtEndSec", "01"}}, bad_time},
      {"start before the recording", {{"dtStartHour", "07"}}, bad_time},
      {"not a time", {{"dtEndHour", "25"}}, bad_time},
      {"empty edits read as 0", {{"dtStartHour", ""}}, bad_time},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_->SetFileInfo(Entry(2, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
    for (const auto& e : c.edits) SetTime(e.first, e.second);
    EXPECT_EQ(RunToEnd(), QStringList({c.box}));
    EXPECT_TRUE(engine_.Calls().empty());
    EXPECT_EQ(Button(), "Start");
  }
  // No row checked: nothing to convert.
  window_->SetFileInfo(Entry(2, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
  RowCheck(0)->click();
  RowCheck(1)->click();
  EXPECT_EQ(RunToEnd(), QStringList({"Please select the file to be converted"}));
  EXPECT_TRUE(engine_.Calls().empty());
}

TEST_F(ConverterWindowTest, ARecordingOverMidnightDatesEachTimeInsideIt) {
  window_->SetFileInfo(Entry(1, qortest::MakeSystemTime(2024, 6, 1, 23, 59, 30), 60));
  EXPECT_EQ(uikit::ControlText(C("edit_fileTime")), "2024-06-01 23:59:30 - 00:00:30");
  SetTime("dtStartSec", "40");  // 23:59:40 of the first day
  SetTime("dtEndSec", "20");    // 00:00:20 of the second
  EXPECT_TRUE(RunToEnd().contains("AVI Conversion Successful!"));
  const auto calls = engine_.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[1].start_ms, 10000);
  EXPECT_EQ(calls[1].end_ms, 50000);
}

TEST_F(ConverterWindowTest, SizesOfAnOpenShowInTheResolutionColumn) {
  engine_.fallback.width = 1920;
  engine_.fallback.height = 1088;
  window_->SetFileInfo(Entry(3, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
  RowCheck(1)->click();  // rows 0 and 2 go in
  RunToEnd();
  EXPECT_EQ(RowText(0, "item_label_progress"), "1920 X 1080");
  EXPECT_EQ(RowText(1, "item_label_progress"), "");
  EXPECT_EQ(RowText(2, "item_label_progress"), "1920 X 1080");
  // Twelve sources: the engine answers ten sizes, no more are read.
  const int32_t w[kEngineSizes] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  window_->SetFileInfo(Entry(12, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
  window_->ShowResolution(0xFFF, w, w);
  EXPECT_EQ(RowText(9, "item_label_progress"), "10 X 10");
  EXPECT_EQ(RowText(10, "item_label_progress"), "");
  EXPECT_EQ(RowText(11, "item_label_progress"), "");
}

TEST_F(ConverterWindowTest, OfferedMembersPostProgressAndSetARowsResolution) {
  engine_.fallback.end = FakeScript::kRunUntilStopped;
  engine_.fallback.progress_reports = 0;
  window_->SetFileInfo(Entry(2, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
  window_->SetRowResolution("2", "640 X 480");
  EXPECT_EQ(RowText(1, "item_label_progress"), "640 X 480");
  dialogtest::ClickControl(window_.get(), "btn_start");
  ASSERT_TRUE(qttest::WaitFor([&] { return engine_.Converting(); }));
  window_->PostConvertProgress(0, 30000);
  ASSERT_TRUE(qttest::WaitFor([&] { return Bar() == 50; }));
  window_->CloseConvert();
  ASSERT_TRUE(qttest::WaitFor([&] { return !window_->IsConverting(); }));
  // Reports reaching an idle window change nothing.
  window_->PostConvertProgress(0, 60000);
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_EQ(Bar(), 50);
}

// While converting, a language switch re-texts every resource text of every open window,
// the button's "Stop" that code set included; the shutdown of the program stops the run.
TEST_F(ConverterWindowTest, EachLanguageTableReachesEveryTextWhileConverting) {
  engine_.fallback.end = FakeScript::kRunUntilStopped;
  window_->SetFileInfo(Entry(4, qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), 60));
  dialogtest::ClickControl(window_.get(), "btn_start");
  ASSERT_TRUE(qttest::WaitFor([&] { return engine_.Converting(); }));
  // The other windows open meanwhile, with their texts that code sets.
  CPrinterWnd printer;
  ASSERT_TRUE(printer.Create(nullptr, "PrinterWnd"));
  printer.SetReportTexts("Ann", "", "", "", "88 km/h", 0);
  printer.Prepare();
  printer.show();
  CSetWnd settings;
  ASSERT_TRUE(settings.Create(nullptr, "setwnd"));
  settings.show();
  uikit::CResourceManager& res = uikit::CResourceManager::Instance();
  for (const char* table : {"lan_cn", "lan_tw", "lan_ru", "lan_en"}) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(res.LoadLanguage(QString::fromLatin1(table) + ".xml"));
    res.ReloadText();
    QMap<QString, int> checked;  // per window class
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* kit = qobject_cast<uikit::CXMLWnd*>(top);
      if (!kit || !kit->isVisible()) continue;
      for (QWidget* w : kit->findChildren<QWidget*>()) {
        const QString id = uikit::TextId(w);
        if (id.isEmpty()) continue;
        bool found = false;
        const QString row = res.Text(id, &found);
        EXPECT_TRUE(found) << id.toStdString();
        EXPECT_EQ(uikit::ControlText(w), row + uikit::TextSuffix(w)) << id.toStdString();
        ++checked[kit->metaObject()->className()];
      }
    }
    EXPECT_GE(checked.value("CConverterWnd"), 13);
    EXPECT_GE(checked.value("CPrinterWnd"), 7);
    EXPECT_GE(checked.value("CSetWnd"), 19);
    EXPECT_EQ(Button(), res.Text("11060"));
    EXPECT_EQ(uikit::ControlText(printer.FindControl("lblDriver")), res.Text("11111") + "Ann");
    EXPECT_EQ(uikit::ControlText(printer.FindControl("lblSpeed")), res.Text("11112") + "88 km/h");
  }
  window_->Shutdown();
  EXPECT_FALSE(window_->IsConverting());
  EXPECT_EQ(engine_.Live(), 0);
}

}  // namespace
