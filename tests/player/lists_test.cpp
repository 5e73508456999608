// The search, lists, calendar and day timeline in the real main window: "Browse Folder"
// answered by typing the folder and Enter, the worker's list handed to the window, the
// calendar's days, the day rows as they read, the filters and the timeline's bars. The
// test program runs under TZ=UTC and again under a zone nine hours east: the lists show
// the times the recordings carry, whatever the zone.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <thread>

#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/search/DriveRoots.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/file_util.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/sample_folder.h"
#include "tests/support/test_support.h"

namespace {

using qortest::MakeSystemTime;

// The main window with the record-type prompt counted instead of shown.
class TestFrame : public CMainFrame {
 public:
  using CMainFrame::CMainFrame;
  int switch_prompts = 0;

 protected:
  void SwitchRecordType() override { ++switch_prompts; }
};

QString AccessibleName(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// Walks the window's accessibility tree for an object of that name.
QAccessibleInterface* FindByName(QAccessibleInterface* node, const QString& name, int depth = 0) {
  if (!node || depth > 40) return nullptr;
  if (node->text(QAccessible::Name) == name) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (QAccessibleInterface* found = FindByName(node->child(i), name, depth + 1)) return found;
  return nullptr;
}

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("lists");
    sample_ = dir_->path() + "/sample";
    ASSERT_EQ(std::system(("mkdir -p '" + sample_ + "'").c_str()), 0);
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"), "[LANGUAGE]\nLANG=lan_en\n"));
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    GetAppSettings().Load();
    uikit::CResourceManager::Instance().SetSkinRoot(":/skin/");
    frame_ = std::make_unique<TestFrame>("main.xml");
    ASSERT_TRUE(frame_->Create(nullptr, "QORPlayer"));
  }
  void TearDown() override { frame_.reset(); }

  // Presses "Browse Folder" and answers the folder dialog by typing the folder and Enter;
  // returns once the search has handed its list over.
  void BrowseTo(const std::string& folder) {
    qttest::FileDialogAnswer answer(QString::fromStdString(folder), [this](QFileDialog* dialog) {
      dialog_title_ = dialog->windowTitle();
      if (auto* status = dialog->findChild<QLabel*>(QStringLiteral("folderStatus"))) dialog_status_ = status->text();
    });
    auto* browse = frame_->FindControl<QAbstractButton>(QStringLiteral("btn_browser"));
    ASSERT_NE(browse, nullptr);
    ASSERT_EQ(AccessibleName(browse), "Browse Folder");
    browse->click();  // runs the dialog
    ASSERT_TRUE(qttest::WaitFor([&] { return !frame_->IsSearching(); }, std::chrono::seconds(60)));
    // The label goes once the show and hide timers (the worker's, the hand-over's) have run.
    ASSERT_TRUE(qttest::WaitFor([&] {
      return !frame_->HasTimer(mainmsg::kTimerShowLoading) && !frame_->HasTimer(mainmsg::kTimerHideLoading) &&
             frame_->FindControl(QStringLiteral("lblLoading"))->isHidden();
    }));
  }

  QList<QAbstractButton*> DayCells() {
    QList<QAbstractButton*> cells;
    for (QWidget* w : frame_->FindControls(QStringLiteral("daybtn"))) cells.push_back(qobject_cast<QAbstractButton*>(w));
    return cells;
  }
  QStringList EnabledDays() {
    QStringList days;
    for (QAbstractButton* c : DayCells().mid(7))
      if (c->isEnabled()) days << c->text();
    return days;
  }
  QAbstractButton* DayCell(const QString& text) {
    for (QAbstractButton* c : DayCells().mid(7))
      if (c->text() == text) return c;
    return nullptr;
  }
  QStringList Items(const char* combo_name) {
    auto* combo = frame_->FindControl<QComboBox>(QString::fromLatin1(combo_name));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }
  QString Current(const char* combo_name) { return frame_->FindControl<QComboBox>(QString::fromLatin1(combo_name))->currentText(); }
  // A user's choice in a combo.
  void Choose(const char* combo_name, const QString& text) {
    auto* combo = frame_->FindControl<QComboBox>(QString::fromLatin1(combo_name));
    combo->setCurrentIndex(combo->findText(text));
    frame_->SendNotify("itemselect", combo);
  }
  // The day list's rows as they read, through the accessibility tree.
  QStringList Rows() {
    QStringList rows;
    QWidget* list = frame_->FindControl(QStringLiteral("videoList"));
    for (QWidget* row : list->findChildren<QWidget*>(QStringLiteral("videoitem"), Qt::FindDirectChildrenOnly)) {
      EXPECT_EQ(uikit::UserData(row), QString::number(rows.size()));
      EXPECT_EQ(uikit::Tag(row), rows.size());
      rows << AccessibleName(row);
      EXPECT_EQ(AccessibleName(row->findChild<QLabel*>(QStringLiteral("label_video"))), rows.back());
    }
    return rows;
  }
  void SetOption(const char* name, bool on) {
    frame_->FindControl<QAbstractButton>(QString::fromLatin1(name))->setChecked(on);
  }
  CChannelViewUI* Timeline() { return frame_->FindControl<CChannelViewUI>(QStringLiteral("sliderPlay")); }
  void SaveShots(const char* stem) {
    frame_->show();
    frame_->showNormal();
    frame_->resize(1366, 768);
    ASSERT_TRUE(qttest::WaitForShown(frame_.get()));
    const QString out = QString::fromLocal8Bit(std::getenv("QOR_TEST_DATA_DIR") ? std::getenv("QOR_TEST_DATA_DIR") : "/tmp");
    const QString platform = QGuiApplication::platformName();
    ASSERT_TRUE(frame_->grab().save(out + "/" + stem + "_window_" + platform + ".png"));
    QWidget* calendar = frame_->FindControl(QStringLiteral("tile_calendar"))->parentWidget();
    ASSERT_TRUE(calendar->grab().save(out + "/" + stem + "_lists_" + platform + ".png"));
    ASSERT_TRUE(Timeline()->grab().save(out + "/" + stem + "_timeline_" + platform + ".png"));
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::string sample_;
  std::unique_ptr<TestFrame> frame_;
  QString dialog_title_;
  QString dialog_status_;
};

TEST_F(ListsTest, BrowseFolderListsTheSample) {
  const auto made = sampletest::MakeSampleFolder(sample_, sampletest::StandardSample());
  ASSERT_FALSE(made.empty()) << "media fixtures missing";
  BrowseTo(sample_);
  EXPECT_EQ(dialog_title_, "Select Folder");
  EXPECT_EQ(frame_->switch_prompts, 0);
  ASSERT_EQ(frame_->FullList().size(), made.size());
  EXPECT_EQ(GetAppSettings().GetLastFolder(), sample_ + "/");
  EXPECT_EQ(frame_->ScanPath(), QString::fromStdString(sample_ + "/"));

  // The choices show the month of the last entry added; the calendar its days.
  EXPECT_EQ(Items("combo_year"), QStringList{"2024"});
  EXPECT_EQ(Items("combo_month"), QStringList{"6"});
  EXPECT_EQ(Current("combo_year"), "2024");
  EXPECT_EQ(Current("combo_month"), "6");
  EXPECT_EQ(EnabledDays(), (QStringList{"1", "2", "5"}));
  EXPECT_TRUE(frame_->HasRecordingOnDate(2024, 6, 1));
  EXPECT_FALSE(frame_->HasRecordingOnDate(2024, 6, 3));
  // Day cells read as their numbers; 1 June 2024 is a Saturday.
  EXPECT_EQ(AccessibleName(DayCell("5")), "5");
  EXPECT_EQ(DayCells().indexOf(DayCell("1")), 13);

  // The recording at 23:59:30 stays on its own day, in every zone.
  DayCell("1")->click();
  EXPECT_EQ(Rows(), (QStringList{"08:00:00_00:04 Normal", "08:05:00_00:04 Alarm", "23:59:30_00:04 Normal"}));
  ASSERT_EQ(frame_->DayList().size(), 3u);
  ASSERT_EQ(Timeline()->Segments().size(), 4u);
  for (const auto& row : Timeline()->Segments()) {
    ASSERT_EQ(row.second.size(), 3u);
    EXPECT_EQ(row.second[0].start, 28800);
    EXPECT_EQ(row.second[0].end, 28804);
    EXPECT_EQ(row.second[0].colour, 0xFF00FF57u);
    EXPECT_EQ(row.second[1].colour, 0xFFFF0000u);
    EXPECT_EQ(row.second[2].start, 86370);
  }
  SaveShots("lists_day1");
  // What a person reads is found by name in the window's accessibility tree.
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(frame_.get());
  for (const char* name : {"Browse Folder", "Search Disk", "5", "08:05:00_00:04 Alarm", "2024", "All", "Alarm"})
    EXPECT_NE(FindByName(root, QString::fromUtf8(name)), nullptr) << name;

  // One- and six-channel recordings: the first row has both bars, the others one.
  DayCell("2")->click();
  EXPECT_EQ(Rows(), (QStringList{"12:00:00_00:04 Normal", "12:30:00_00:04 Normal"}));
  ASSERT_EQ(Timeline()->Segments().size(), 6u);
  EXPECT_EQ(Timeline()->Segments().at(0).size(), 2u);
  EXPECT_EQ(Timeline()->Segments().at(5).size(), 1u);

  // Filters, independent of one another, take effect at the next click on a day.
  struct Filter {
    bool all, normal, alarm;
    QStringList rows;
  } filters[] = {
      {true, false, false, {"08:00:00_00:04 Normal", "08:05:00_00:04 Alarm", "23:59:30_00:04 Normal"}},
      {true, true, true, {"08:00:00_00:04 Normal", "08:05:00_00:04 Alarm", "23:59:30_00:04 Normal"}},
      {false, true, false, {"08:00:00_00:04 Normal", "23:59:30_00:04 Normal"}},
      {false, false, true, {"08:05:00_00:04 Alarm"}},
      {false, true, true, {"08:00:00_00:04 Normal", "08:05:00_00:04 Alarm", "23:59:30_00:04 Normal"}},
      {false, false, false, {}},
  };
  for (const Filter& f : filters) {
    SetOption("filetype_all", f.all);
    SetOption("filetype_genera", f.normal);
    SetOption("filetype_warning", f.alarm);
    const QStringList before = Rows();
    EXPECT_EQ(Rows(), before);  // nothing changes until a day is clicked
    DayCell("1")->click();
    EXPECT_EQ(Rows(), f.rows) << f.all << f.normal << f.alarm;
  }
}

TEST_F(ListsTest, ChoicesCalendarAndTheHundredMinuteRule) {
  sampletest::SampleSpec spec;
  spec.picture_interval_ms = 60000;
  spec.audio = false;
  auto add = [&spec](SYSTEMTIME start, int seconds, const char* name) {
    sampletest::SampleRecordingSpec r;
    r.start = start;
    r.seconds = seconds;
    r.channels = 1;
    if (name) r.name = name;
    spec.recordings.push_back(r);
  };
  // Found in name order: the February recording first, the November one second.
  add(MakeSystemTime(2024, 2, 20, 10, 0, 0), 60, "A_feb.qor");
  add(MakeSystemTime(2023, 11, 10, 10, 0, 0), 60, "B_nov.qor");
  add(MakeSystemTime(2023, 12, 1, 7, 5, 9), 45 * 60 + 30, nullptr);
  add(MakeSystemTime(2024, 1, 5, 8, 0, 0), 6000, nullptr);
  add(MakeSystemTime(2024, 1, 5, 9, 0, 0), 5999, nullptr);
  ASSERT_FALSE(sampletest::MakeSampleFolder(sample_, spec).empty());
  BrowseTo(sample_);
  ASSERT_EQ(frame_->FullList().size(), 5u);
  // Years ascending, months in the order of their first appearance; the choices show the
  // last entry added in search order, not the latest recording.
  EXPECT_EQ(Items("combo_year"), (QStringList{"2023", "2024"}));
  EXPECT_EQ(Items("combo_month"), (QStringList{"11", "12", "1", "2"}));
  EXPECT_EQ(Current("combo_year"), "2024");
  EXPECT_EQ(Current("combo_month"), "1");
  // A day whose recording lasts 6000 s is enabled, but lists only what is shorter.
  EXPECT_EQ(EnabledDays(), QStringList{"5"});
  DayCell("5")->click();
  EXPECT_EQ(Rows(), QStringList{"09:00:00_99:59 Normal"});
  ASSERT_EQ(Timeline()->Segments().size(), 1u);
  EXPECT_EQ(Timeline()->Segments().at(0).size(), 1u);
  // The bar seen through the zoom: 6 h around 10:00.
  Timeline()->SetThumb(36000);
  Timeline()->Zoom(1);
  Timeline()->Zoom(1);
  SaveShots("lists_long_day");

  Choose("combo_year", "2023");
  Choose("combo_month", "12");
  EXPECT_EQ(EnabledDays(), QStringList{"1"});
  DayCell("1")->click();
  EXPECT_EQ(Rows(), QStringList{"07:05:09_45:30 Normal"});
}

TEST_F(ListsTest, CalendarMonths) {
  struct Case {
    int year, month, days, first_cell;
  } cases[] = {
      {2024, 2, 29, 11},  // Thursday
      {2023, 2, 28, 10},  // Wednesday
      {2000, 2, 29, 9},   // Tuesday
      {1900, 2, 28, 11},  // Thursday
      {2024, 6, 30, 13},  // Saturday: six blank cells, the 1st in the last column
  };
  const QList<QAbstractButton*> cells = DayCells();
  ASSERT_EQ(cells.size(), 49);
  const QStringList header{"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(cells[i]->text(), header[i]);
    EXPECT_FALSE(cells[i]->isEnabled());
    EXPECT_EQ(uikit::Tag(cells[i]), 0);
  }
  for (const Case& c : cases) {
    frame_->FillCalendar(c.year, c.month);
    int shown = 0;
    for (int i = 7; i < 49; ++i) {
      const int day = i - c.first_cell + 1;
      if (day >= 1 && day <= c.days) {
        ++shown;
        EXPECT_EQ(cells[i]->text(), QString::number(day));
        EXPECT_EQ(uikit::Tag(cells[i]), 1);
      } else {
        EXPECT_EQ(cells[i]->text(), QString());
        EXPECT_EQ(uikit::Tag(cells[i]), day < 1 ? 2 : 3);
      }
      EXPECT_FALSE(cells[i]->isEnabled());  // no recordings
    }
    EXPECT_EQ(shown, c.days) << c.year << "-" << c.month;
  }
  // The choices before any search.
  EXPECT_EQ(Items("combo_year").size(), 10);
  EXPECT_EQ(Current("combo_year"), "2019");
  EXPECT_EQ(Items("combo_month").size(), 12);
  EXPECT_EQ(Current("combo_month"), "1");
}

TEST_F(ListsTest, NothingFoundOffersTheRecordTypeSwitch) {
  BrowseTo(sample_);  // an empty folder
  EXPECT_EQ(frame_->switch_prompts, 1);
  EXPECT_TRUE(frame_->FullList().empty());
  EXPECT_TRUE(Items("combo_year").isEmpty());
  EXPECT_TRUE(Items("combo_month").isEmpty());
  EXPECT_TRUE(EnabledDays().isEmpty());
}

TEST_F(ListsTest, OneSearchAtATimeAndClosingWaitsForIt) {
  ASSERT_FALSE(sampletest::MakeSampleFolder(sample_, sampletest::LargeSample(40, 2, 30000)).empty());
  BrowseTo(sample_);
  ASSERT_EQ(frame_->FullList().size(), 40u);
  // A second search while one runs is refused; the first one's list arrives.
  ASSERT_TRUE(frame_->StartSearch());
  EXPECT_TRUE(frame_->IsSearching());
  EXPECT_FALSE(frame_->StartSearch());
  ASSERT_TRUE(qttest::WaitFor([&] { return !frame_->IsSearching(); }, std::chrono::seconds(60)));
  EXPECT_EQ(frame_->FullList().size(), 40u);
  // Closing during a search stops it and waits: nothing is handed over afterwards.
  ASSERT_TRUE(frame_->StartSearch());
  frame_->DispatchMessage(uikit::WM_CLOSE, 0, 0);
  EXPECT_FALSE(frame_->IsSearching());
  // A hand-over the worker posted before it stopped would have arrived by now.
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_TRUE(frame_->FullList().empty());
  EXPECT_EQ(frame_->switch_prompts, 0);
}

TEST_F(ListsTest, OfferedPieces) {
  // The dialog opens at the last folder and shows it as its status text.
  BrowseTo(sample_);
  BrowseTo(sample_);
  EXPECT_EQ(dialog_status_, QString::fromStdString(sample_));

  // Thread procedures that only post the loading label's messages.
  QWidget* loading = frame_->FindControl(QStringLiteral("lblLoading"));
  std::thread([this] { ShowLoadingThreadProc(frame_.get()); }).join();
  ASSERT_TRUE(qttest::WaitFor([&] { return !loading->isHidden(); }));
  EXPECT_EQ(AccessibleName(loading), "Searching for video files...");
  std::thread([this] { HideLoadingThreadProc(frame_.get()); }).join();
  ASSERT_TRUE(qttest::WaitFor([&] { return loading->isHidden(); }));

  struct Code {
    const char* setting;
    int32_t code;
  } codes[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"0", 0}, {"5", 0}, {"", 0}, {"01", 0}};
  for (const Code& c : codes) EXPECT_EQ(AudioTypeCode(c.setting), c.code) << c.setting;

  std::vector<std::string> roots{"stale"};
  EXPECT_GE(ListDriveRoots(&roots), 1);
  EXPECT_NE(std::find(roots.begin(), roots.end(), "/"), roots.end());

  // A file the engine has no reader for cannot be opened; a ".qor" file that is missing
  // opens empty (the QOR reader's way) and lasts no time, which leaves it out of the list.
  VideoItem_t other{};
  std::snprintf(other.paths[0], kPathChars, "%s/clip.mp4", sample_.c_str());
  other.durationSec = 7;
  EXPECT_EQ(CMainFrame::ReadEntryInfo(&other), 0);
  EXPECT_EQ(other.durationSec, 0);
  VideoItem_t missing{};
  std::snprintf(missing.paths[0], kPathChars, "%s/none.qor", sample_.c_str());
  missing.durationSec = 7;
  CMainFrame::ReadEntryInfo(&missing);
  EXPECT_EQ(missing.durationSec, 0);

  // The open-file dialog answers the file chosen.
  const std::string file = dir_->File("ZARIVavade.ini");
  qttest::FileDialogAnswer answer(QString::fromStdString(file));
  EXPECT_EQ(frame_->PickFile(), QString::fromStdString(file));
}

}  // namespace
