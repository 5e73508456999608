// The download window over the video disk image: its rows for a disk recording and for a
// recording of files, Start with some rows checked, the header's check box, Stop, a run
// that fails, no channels, the folder chooser, and the pieces nothing in the program calls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <memory>

#include "player/download/DownloadWnd.h"
#include "player/search/RecordList.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Controls.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/List.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/disk_fixture.h"
#include "tests/player/video_disk_suite.h"
#include "tests/player/file_util.h"
#include "tests/player/message_watch.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"

namespace {

using namespace playerdisk;

QString Lang(const char* id) { return uikit::CResourceManager::Instance().Text(QString::fromLatin1(id)); }

struct Row {
  QString user_data, id, progress, out_type, start, end, status;
  bool checked;
  intptr_t key;
};

class DownloadWindowTest : public VideoDiskSuite {
 protected:
  void SetUp() override {
    VideoDiskSuite::SetUp();
    dir_ = std::make_unique<qortest::ScratchDir>("download-window");
    out_ = dir_->path() + "/out/";
    QDir().mkpath(QString::fromStdString(out_));
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"),
                                      "[LANGUAGE]\nLANG=lan_en\n[DOWNLOADFOLDER]\nDOWNLOADFOLDERFULLPATH=" + out_ + "\n"));
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->File("QORPlayer"));
    GetAppSettings().Load();
    uikit::CResourceManager& res = uikit::CResourceManager::Instance();
    res.SetSkinRoot(":/skin/");
    res.SetLanguage("lan_en");
    res.LoadLanguage("lan_en.xml");
    window_ = std::make_unique<CDownloadWnd>();
    ASSERT_TRUE(window_->Create(nullptr, QStringLiteral("DownloadWnd")));
    window_->resize(1000, 700);
    window_->show();
    run_ends_ = std::make_unique<playertest::MessageWatch>(window_.get(), WM_DOWNLOAD_DONE);
  }
  void TearDown() override {
    run_ends_.reset();
    window_.reset();
  }


  std::vector<QWidget*> RowWidgets() {
    std::vector<QWidget*> rows;
    auto* list = window_->FindControl<uikit::CListUI>(QStringLiteral("list_download"));
    for (int i = 0; list && i < list->GetCount(); ++i) rows.push_back(list->GetItemAt(i));
    return rows;
  }
  static QString Cell(QWidget* row, const char* name) {
    auto* l = row->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
  }
  static uikit::COptionUI* Check(QWidget* row) {
    return row->findChild<uikit::COptionUI*>(QStringLiteral("item_check"));
  }
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (QWidget* r : RowWidgets()) {
      rows.push_back({uikit::UserData(r), Cell(r, "item_label_id"), Cell(r, "item_label_progress"),
                      Cell(r, "item_label_outtype"), Cell(r, "item_label_starttime"), Cell(r, "item_label_endtime"),
                      Cell(r, "item_label_status"), Check(r) && Check(r)->IsSelected(), uikit::Tag(r)});
    }
    return rows;
  }
  void Click(const char* name) { ASSERT_TRUE(dialogtest::ClickControl(window_.get(), name)) << name; }
  // Until the window has handled the run's end, the worker's last message (and shown the
  // box it brings).
  ::testing::AssertionResult WaitForTheEnd() {
    return qttest::WaitFor([&] { return run_ends_->count() > 0; }, std::chrono::seconds(30))
           << " (the end of the run reaches the window; running: " << window_->Exporter().IsRunning() << ")";
  }
  QStringList OutFiles() { return QDir(QString::fromStdString(out_)).entryList(QDir::Files, QDir::Name); }
  void Shot(const char* what) { EXPECT_TRUE(playertest::SaveShot(window_.get(), "download", what)) << what; }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::string out_;
  std::unique_ptr<CDownloadWnd> window_;
  std::unique_ptr<playertest::MessageWatch> run_ends_;
};


TEST_F(DownloadWindowTest, RowsOfADiskRecordingAndOfFiles) {
  EXPECT_EQ(window_->OutputFolder(), out_);
  EXPECT_EQ(uikit::ControlText(window_->FindControl(QStringLiteral("edit_download"))), QString::fromStdString(out_));
  window_->SetFileInfo(Entry(FourChannels()));
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const QString id = QStringLiteral(" %1").arg(i + 1);
    EXPECT_EQ(rows[size_t(i)].user_data, id);
    EXPECT_EQ(rows[size_t(i)].id, id);
    EXPECT_EQ(rows[size_t(i)].progress, QStringLiteral("0%"));
    EXPECT_EQ(rows[size_t(i)].out_type, QStringLiteral("asf"));
    EXPECT_EQ(rows[size_t(i)].start, QStringLiteral("2024-03-02 10:00:00"));
    EXPECT_EQ(rows[size_t(i)].end, QStringLiteral("2024-03-02 10:00:09"));
    EXPECT_TRUE(rows[size_t(i)].status.isEmpty());
    EXPECT_TRUE(rows[size_t(i)].checked);
    EXPECT_EQ(rows[size_t(i)].key, i);
  }
  Shot("four_channels");

  // Without channel 0: each row names its own channel, and its job is that channel.
  window_->SetFileInfo(Entry(WithoutChannelZero()));
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0].id, QStringLiteral(" 2"));
  EXPECT_EQ(Rows()[0].key, 1);
  EXPECT_EQ(Rows()[1].id, QStringLiteral(" 3"));
  EXPECT_EQ(Rows()[1].key, 2);

  VideoItem_t files{};
  std::snprintf(files.paths[0], kPathChars, "/somewhere/R20240301_100000.264");
  files.channelCount = 4;
  files.start = SYSTEMTIME{2024, 3, 0, 1, 23, 59, 30, 0};
  files.durationSec = 45;
  window_->SetFileInfo(files);
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_EQ(Rows()[0].user_data, QStringLiteral("0"));
  EXPECT_EQ(Rows()[0].id, QStringLiteral("1-4"));
  EXPECT_EQ(Rows()[0].out_type, QStringLiteral("264"));
  EXPECT_EQ(Rows()[0].end, QStringLiteral("2024-03-02 00:00:15"));
  EXPECT_EQ(Rows()[0].key, -1);
}

TEST_F(DownloadWindowTest, StartExportsTheCheckedRowsChannels) {
  window_->SetFileInfo(Entry(FourChannels()));
  Check(RowWidgets()[2])->Selected(false, true);
  qttest::ModalCatcher boxes;
  Click("btn_start");
  ASSERT_TRUE(WaitForTheEnd());
  const std::string start = std::to_string(kDay2);
  EXPECT_EQ(OutFiles(), QStringList({QString::fromStdString(start + "_0.asf"), QString::fromStdString(start + "_1.asf"),
                                     QString::fromStdString(start + "_3.asf")}));
  const std::vector<Row> rows = Rows();
  for (size_t i : {0u, 1u, 3u}) {
    EXPECT_EQ(rows[i].status, Lang("13002")) << i;
    EXPECT_EQ(rows[i].progress, QStringLiteral("100%")) << i;
  }
  EXPECT_TRUE(rows[2].status.isEmpty()) << "an unchecked row hears nothing";
  ASSERT_TRUE(qttest::WaitFor([&] { return !boxes.texts().isEmpty(); }));
  EXPECT_EQ(boxes.texts(), QStringList({Lang("13002")}));
  EXPECT_EQ(boxes.titles(), QStringList({Lang("13003")}));
}

TEST_F(DownloadWindowTest, TheHeaderCheckBoxSetsEveryRow) {
  window_->SetFileInfo(Entry(FourChannels()));
  auto* header = window_->FindControl<uikit::COptionUI>(QStringLiteral("list_download_check"));
  ASSERT_NE(header, nullptr);
  header->Selected(false, true);
  for (const Row& r : Rows()) EXPECT_FALSE(r.checked);
  header->Selected(true, true);
  for (const Row& r : Rows()) EXPECT_TRUE(r.checked);
}

TEST_F(DownloadWindowTest, StopDuringTheRunAndANewSelectionMeanwhile) {
  window_->SetFileInfo(Entry(FourChannels()));
  // The worker waits in its second job until the test has looked.
  std::atomic<bool> hold{true}, held{false};
  window_->Exporter().SetJobObserver([&](int32_t key, int) {
    if (key != 1) return;
    held = true;
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  qttest::ModalCatcher boxes;
  Click("btn_start");
  ASSERT_TRUE(qttest::WaitFor([&] { return held.load(); }));
  // What the worker posted before its second job (the first one's end) has arrived.
  ASSERT_TRUE(qttest::WaitForPostedEvents());
  EXPECT_EQ(Rows()[1].status, Lang("13005"));
  Shot("under_way");
  // Another recording chosen meanwhile leaves the task list as it is.
  window_->SetFileInfo(Entry(WithoutChannelZero()));
  EXPECT_EQ(Rows().size(), 4u);
  Click("btn_start");  // acts as Stop while running
  EXPECT_EQ(Rows()[0].status, Lang("13002")) << "an ended job keeps its outcome";
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(Rows()[i].status, Lang("13004")) << i;
  hold = false;
  ASSERT_TRUE(WaitForTheEnd());
  const std::vector<Row> rows = Rows();
  EXPECT_EQ(rows[0].status, Lang("13002")) << "the first channel had ended";
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(rows[i].status, Lang("13004")) << i;
  EXPECT_TRUE(boxes.texts().isEmpty()) << "no success box after a stop";
  const std::string start = std::to_string(kDay2);
  EXPECT_EQ(OutFiles(), QStringList({QString::fromStdString(start + "_0.asf"), QString::fromStdString(start + "_1.asf")}));
  Shot("stopped");
}

TEST_F(DownloadWindowTest, ARunThatFailsSaysWhyAndShowsNoSuccess) {
  window_->SetFileInfo(Entry(FourChannels()));
  const std::string existing = out_ + std::to_string(kDay2) + "_2.asf";
  ASSERT_TRUE(qortest::WriteFileBytes(existing, {7}));
  qttest::ModalCatcher boxes;
  Click("btn_start");
  ASSERT_TRUE(WaitForTheEnd());
  const std::vector<Row> rows = Rows();
  EXPECT_EQ(rows[0].status, Lang("13002"));
  EXPECT_EQ(rows[2].status, Lang("16104"));
  EXPECT_TRUE(boxes.texts().isEmpty());
  EXPECT_EQ(qortest::ReadFileBytes(existing), std::vector<uint8_t>{7});
  Shot("failed");
}

TEST_F(DownloadWindowTest, NoChannelsTheFolderChooserAndTheUncalledPieces) {
  qttest::ModalCatcher boxes;
  VideoItem_t none{};
  window_->SetFileInfo(none);
  Click("btn_start");
  EXPECT_EQ(boxes.texts(), QStringList({Lang("11088")}));
  EXPECT_FALSE(window_->Exporter().IsRunning());

  // The folder chooser changes this window's folder, not the setting.
  const std::string other = dir_->path() + "/other";
  QDir().mkpath(QString::fromStdString(other));
  {
    qttest::FileDialogAnswer answer(QString::fromStdString(other));
    Click("btn_changepath");
  }
  EXPECT_EQ(window_->OutputFolder(), other + "/");
  EXPECT_EQ(GetAppSettings().GetDownloadFolder(), out_);

  // A control named btn_delete (the layout has none) shows its box.
  QPushButton del(window_.get());
  del.setObjectName(QStringLiteral("btn_delete"));
  const qsizetype seen = boxes.texts().size();
  window_->SendNotify("click", &del);
  EXPECT_EQ(boxes.texts().mid(seen), QStringList({QString::fromUtf8("\xE5\x88\xA0\xE9\x99\xA4")}));

  EXPECT_EQ(window_->AddFinishedRow("0", "1", "0%", "asf", "", "", ""), nullptr) << "no list_finished";
  window_->SetFileInfo(Entry(FourChannels()));
  window_->OnDownloadProgress(42);
  for (const Row& r : Rows()) EXPECT_EQ(r.progress, QStringLiteral("42%"));
  window_->OnDownloadDone(42, ExportOutcome::kSucceeded);
  EXPECT_EQ(Rows()[0].status, Lang("13005")) << "not at 100: no success";

  // Closing hides the window.
  Click("closebtn");
  EXPECT_FALSE(window_->isVisible());
}

}  // namespace
