/*
 * Tests the player's main window end to end. Each MainFrameTest case first calls Start, which
 * writes an ini file into a scratch folder, loads the settings from it, points the resource
 * manager at the built-in skin and builds CMainFrame from main.xml. The case then drives the
 * window by clicking named controls, dispatching or posting messages, waiting on timers, and
 * scripting the menus and modal windows it opens. The fixture keeps the folder, the frame and a
 * flag that the frame's Closed signal sets, and TearDown destroys the frame. A separate test
 * checks that the skin's four language tables agree with each other and hold every text id that
 * the layouts and the code ask for.
 */
#include "player/mainframe/MainFrame.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSet>
#include <QXmlStreamReader>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "player/converter/ConverterWnd.h"
#include "player/download/DownloadWnd.h"
#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainMessages.h"
#include "player/printer/PrinterWnd.h"
#include "player/settings/AppSettings.h"
#include "player/setwnd/SetWnd.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "player/uikit/List.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/file_util.h"
#include "tests/player/map_test_env.h"
#include "tests/support/test_support.h"

namespace {

using namespace mainmsg;
using uikit::CResourceManager;

// Shorthand for every text check below; it reads the text that uikit::ControlText reports for a
// label, button or other control.
QString Text(QWidget* w) { return uikit::ControlText(w); }

// Start must run before any helper, because every helper dereferences frame_ without a check.
class MainFrameTest : public ::testing::Test {
 protected:
  // The order matters: the ini is written before Load so the settings come from it, and the skin
  // root is set before the frame is built because the constructor names main.xml within that skin.
  // An empty ini_text gives the defaults, which the Chinese test relies on.
  void Start(const std::string& ini_text) {
    dir_ = std::make_unique<qortest::ScratchDir>("mainframe");
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"), ini_text));
    // The scratch folder, with a trailing slash, is the first path given to the settings, which is
    // why the map test later finds the map page at the folder plus "/map/Import.htm".
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    GetAppSettings().Load();
    CResourceManager::Instance().SetSkinRoot(":/skin/");
    frame_ = std::make_unique<CMainFrame>("main.xml");
    ASSERT_TRUE(frame_->Create(nullptr, "QORPlayer"));
    // The lambda captures this; it stays valid because TearDown destroys the frame before the
    // fixture goes away.
    QObject::connect(frame_.get(), &uikit::CXMLWnd::Closed, [this] { closed_ = true; });
  }
  // The frame is destroyed while the scratch folder it was given still exists, along with the
  // frame's timers and map browser.
  void TearDown() override { frame_.reset(); }

  QWidget* Control(const char* name) { return frame_->FindControl(name); }
  // Index picks among controls that share a name. The cast is not checked, so the named control
  // must be a button.
  void Click(const char* name, int index = 0) {
    auto list = frame_->FindControls(name);
    ASSERT_GT(list.size(), index) << name;
    qobject_cast<QAbstractButton*>(list[index])->click();
  }
  // The four "btnPL" buttons share one name and differ only by user data: "0" for full screen, and
  // "1", "4" and "9" for the tile counts. The first match wins, and nullptr means there is no such
  // button.
  QAbstractButton* PL(const char* userdata) {
    for (QWidget* w : frame_->FindControls("btnPL")) {
      if (uikit::UserData(w) == userdata) return qobject_cast<QAbstractButton*>(w);
    }
    return nullptr;
  }
  CPlayerLayoutUI* Tiles() { return frame_->FindControl<CPlayerLayoutUI>("playerLayout"); }
  // Runs the message at once in the frame's handler and drops the result; tests that check the
  // returned value call DispatchMessage themselves.
  void Send(uint32_t msg, WPARAM w = 0, LPARAM l = 0) { frame_->DispatchMessage(msg, w, l); }
  // Waits for the start-up maximise to finish, then restores the window to 1366x768, the minimum
  // size the first test expects, before grabbing it. For example, "player_main_window_en" under
  // the offscreen platform becomes player_main_window_en_offscreen.png in QOR_TEST_DATA_DIR, or in
  // /tmp when that variable is unset.
  void SaveScreenshot(const char* name) {
    frame_->show();
    // The maximise at start fills the (small) offscreen screen; show the layout's own size.
    ASSERT_TRUE(qttest::WaitFor([&] { return !frame_->HasTimer(kTimerMaximise); }));
    frame_->showNormal();
    frame_->resize(1366, 768);
    ASSERT_TRUE(qttest::WaitForShown(frame_.get()));
    const QPixmap shot = frame_->grab();
    ASSERT_FALSE(shot.isNull());
    const char* out = std::getenv("QOR_TEST_DATA_DIR");
    // One file per platform: offscreen, and xcb when the test runs under Xvfb.
    ASSERT_TRUE(shot.save(QString::fromLocal8Bit(out ? out : "/tmp") + "/" + name + "_" +
                          QGuiApplication::platformName() + ".png"));
  }

  // Scratch folder that holds the ini, and whose path the settings and map page use.
  std::unique_ptr<qortest::ScratchDir> dir_;
  std::unique_ptr<CMainFrame> frame_;
  // Set only by the frame's Closed signal, so the close tests can tell that the window really
  // finished closing.
  bool closed_ = false;
};

TEST_F(MainFrameTest, LayoutHoldsEveryNamedControl) {
  Start("");
  const char* names[] = {
      "ctnCaption", "btn_titlelogo", "minbtn", "maxbtn", "restorebtn", "closebtn", "title", "btnDownload",
      "btnSetting", "btn_search", "btn_browser", "filetype_all", "filetype_genera", "filetype_warning",
      "combo_year", "combo_month", "tile_calendar", "btnPrint", "hor_player", "full_player", "playerLayout",
      "sliderVideoPlayer", "lblLoading", "videoList", "web_map", "btn_hide_toollbar", "btn_show_toollbar",
      "toolbar", "circle_progress", "label_car_speed", "label_car_speedunit", "chartview", "car_x", "car_y",
      "car_z", "op_left", "op_right", "op_reversing", "op_brake", "op_seatbelt", "op_alarm", "op_fatigue",
      "op_door", "labelPlayTime", "labelTotalTime", "btnPlay", "btnPause", "btnStop", "btnVolume",
      "btnVolumeZero", "btnCapture", "btnShot", "warmList", "sliderPlay", "ctnFullScreen"};
  for (const char* name : names) EXPECT_NE(Control(name), nullptr) << name;
  // Exactly four layout buttons: full screen and the one, four and nine tile counts.
  EXPECT_EQ(frame_->FindControls("btnPL").size(), 4);
  for (const char* data : {"0", "1", "4", "9"}) EXPECT_NE(PL(data), nullptr) << data;
  EXPECT_NE(frame_->FindControl<CPlayerLayoutUI>("playerLayout"), nullptr);
  EXPECT_NE(frame_->FindControl<CChannelViewUI>("sliderPlay"), nullptr);
  EXPECT_NE(frame_->FindControl<CChartViewUI>("chartview"), nullptr);
  EXPECT_NE(frame_->FindControl<CCircleProgressUI>("circle_progress"), nullptr);
  EXPECT_NE(frame_->FindControl<CCefBrowserUI>("web_map"), nullptr);
  // The position slider runs from 0 to 1000; the clock test later sets it to 700 and watches a
  // message reset it.
  EXPECT_EQ(frame_->FindControl<uikit::CSliderUI>("sliderVideoPlayer")->maximum(), 1000);
  // The play slider's range is 0 to 86400; the clock test sets it to 3600 before the reset.
  EXPECT_EQ(frame_->FindControl<uikit::CSliderUI>("sliderPlay")->maximum(), 86400);
  EXPECT_TRUE(Control("btnPause")->isHidden());
  EXPECT_TRUE(Control("btnVolumeZero")->isHidden());
  EXPECT_TRUE(Control("lblLoading")->isHidden());
  // The same size SaveScreenshot restores the window to.
  EXPECT_EQ(frame_->minimumSize(), QSize(1366, 768));
  // Initial state.
  EXPECT_EQ(Tiles()->GetTileCount(), 1);
  EXPECT_EQ(uikit::UserData(Tiles()), "playerLayout");
  EXPECT_EQ(frame_->ActionIndex(), -1);
  EXPECT_EQ(frame_->RateIndex(), 4);
  // Both start-up timers are running as soon as Create returns, before the window is shown.
  EXPECT_TRUE(frame_->HasTimer(kTimerWindowDisabler));
  EXPECT_TRUE(frame_->HasTimer(kTimerMaximise));
}

TEST_F(MainFrameTest, EnglishTitleAndTexts) {
  // MP/H in the ini shows in lower case as "mp/h" in the unit label, and LAST_FOLDER becomes the
  // folder the player scans.
  Start("[LANGUAGE]\nLANG=lan_en\n[MAP]\nSPEEDUNIT=MP/H\n[CONFIG]\nLAST_FOLDER=/media/cards\n");
  EXPECT_EQ(frame_->windowTitle(), "QORPlayer");
  // The title label's text comes from the language table and differs from the window title set in
  // Create.
  EXPECT_EQ(Text(Control("title")), " Q-ORRPlayer v1.1");
  EXPECT_EQ(Text(Control("btnSetting")), "Setting");
  EXPECT_EQ(Text(Control("lblLoading")), "Searching for video files...");
  EXPECT_EQ(Text(PL("0")), "Full Screen");
  EXPECT_EQ(Text(Control("label_car_speedunit")), "mp/h");
  EXPECT_EQ(frame_->ScanPath(), "/media/cards");
  SaveScreenshot("player_main_window_en");
}

// With an empty ini the Chinese table and km/h are in force. Loading another table and calling
// ReloadText changes the texts of the controls that already exist, without rebuilding the window.
TEST_F(MainFrameTest, ChineseByDefaultAndALanguageSwitchReloadsTexts) {
  Start("");
  EXPECT_EQ(Text(Control("title")), QString::fromUtf8(" Q-ORR\xE6\x92\xAD\xE6\x94\xBE\xE5\x99\xA8 v1.1"));
  EXPECT_EQ(Text(Control("btnSetting")), QString::fromUtf8("\xE8\xAE\xBE\xE7\xBD\xAE"));
  EXPECT_EQ(Text(Control("label_car_speedunit")), "km/h");
  SaveScreenshot("player_main_window_cn");

  CResourceManager& res = CResourceManager::Instance();
  ASSERT_TRUE(res.LoadLanguage("lan_ru.xml"));
  res.ReloadText();
  EXPECT_EQ(Text(Control("btnSetting")), QString::fromUtf8("Настройки"));
  EXPECT_EQ(Text(Control("filetype_warning")), QString::fromUtf8("Тревога"));
  ASSERT_TRUE(res.LoadLanguage("lan_tw.xml"));
  res.ReloadText();
  EXPECT_EQ(Text(Control("btnPrint")), QString::fromUtf8("列印"));
}

// Every text id the layouts use has a row in each of the four tables, and the tables
// hold the same ids.
TEST(SkinTables, EveryLayoutTextHasARowInEveryLanguage) {
  // Collects ids from one skin file. With an element name it takes the "id" attribute of each such
  // element, as the language tables' Text rows have. With only_resource it takes the "text"
  // attribute of any element marked resourcetext="true", as layouts do. A file that fails to open
  // records a failure and gives an empty set.
  auto ids_of = [](const QString& file, const char* element, bool only_resource) {
    QFile f(":/skin/" + file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    QXmlStreamReader xml(&f);
    QSet<QString> ids;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      const auto a = xml.attributes();
      if (element && xml.name() == QLatin1String(element)) ids.insert(a.value("id").toString());
      if (only_resource && a.value("resourcetext") == QLatin1String("true")) ids.insert(a.value("text").toString());
    }
    EXPECT_FALSE(xml.hasError()) << file.toStdString();
    return ids;
  };
  // Every layout the code loads is in the skin, and every layout's texts count.
  const QStringList layouts = QDir(":/skin").entryList({"*.xml"}).filter(QRegularExpression("^(?!lan_)"));
  for (const char* loaded : {"main.xml", "videoitem.xml", "videomenu.xml", "set.xml", "pwdinput.xml", "printer.xml",
                             "converter.xml", "listitem.xml"}) {
    EXPECT_TRUE(layouts.contains(loaded)) << loaded;
  }
  QSet<QString> used;
  // Every layout's resource texts count, even layouts no listed window loads.
  for (const QString& layout : layouts) used += ids_of(layout, nullptr, true);
  used.remove("titletext");  // answered by the window itself
  // Rows the code fetches: message boxes, menus, texts set by code, dialog titles.
  for (const char* id : {"13006", "14001", "14002", "10501",                          // main window
                         "10655", "18001",                                            // password window
                         "10101", "10606", "13003", "18002", "18003",                 // settings window
                         "11059", "11060", "11081", "11082", "11088", "11092", "18005", "18006",  // conversion
                         "11105", "11106", "11111", "11112", "18004"}) {              // print window
    used.insert(id);
  }
  // English is the reference set. Comparing each table to it, English included, catches both a
  // missing row and an extra one.
  const QSet<QString> en = ids_of("lan_en.xml", "Text", false);
  for (const char* table : {"lan_cn.xml", "lan_tw.xml", "lan_en.xml", "lan_ru.xml"}) {
    const QSet<QString> rows = ids_of(table, "Text", false);
    EXPECT_EQ(rows, en) << table;
    // Each id some layout or code asks for must be a row of this table; the message names the
    // table and the missing id.
    for (const QString& id : used) EXPECT_TRUE(rows.contains(id)) << table << " lacks " << id.toStdString();
  }
}

// The frame is expected to free each calloc'd block it is given; the leak check flags any that
// stay.
TEST_F(MainFrameTest, SideDataMessagesShowAndFreeTheirBlocks) {
  Start("");
  // The speed is a little-endian int16 in bytes 10 and 11, in tenths. The label shows the quotient
  // truncated toward zero: 123 shows "12", -125 shows "-12" and 9 shows "0".
  for (int16_t speed : {123, -125, 9}) {
    auto* block = static_cast<uint8_t*>(std::calloc(12, 1));
    block[10] = static_cast<uint8_t>(speed & 0xFF);
    block[11] = static_cast<uint8_t>((speed >> 8) & 0xFF);
    Send(WM_SPEED_INFO, reinterpret_cast<WPARAM>(block));
    EXPECT_EQ(Text(Control("label_car_speed")), QString::number(speed / 10));
  }
  // Blocks whose display comes later are still freed (the leak check sees any that stay).
  Send(WM_GPS_INFO, reinterpret_cast<WPARAM>(std::calloc(24, 1)), 1234);
  // A G-sensor message with a second block in LPARAM and one with LPARAM 0 must both be handled,
  // so both forms are sent.
  Send(WM_GSENSOR_INFO, reinterpret_cast<WPARAM>(std::calloc(8, 1)), reinterpret_cast<LPARAM>(std::calloc(4, 1)));
  Send(WM_GSENSOR_INFO, reinterpret_cast<WPARAM>(std::calloc(8, 1)), 0);
  Send(WM_IO_EVENT, reinterpret_cast<WPARAM>(std::calloc(144, 1)), reinterpret_cast<LPARAM>(std::calloc(16, 1)));
  // Posted from another thread, as the engine's callbacks do.
  auto* block = static_cast<uint8_t*>(std::calloc(12, 1));
  // Little-endian bytes 0xE8, 0x03 make 0x03E8, which is 1000 tenths, so the label should read
  // "100".
  block[10] = 0xE8;
  block[11] = 0x03;  // 1000 tenths
  // Posted rather than dispatched, so it only takes effect once the event loop runs; hence the
  // wait instead of a direct check.
  uikit::PostMessage(frame_.get(), WM_SPEED_INFO, reinterpret_cast<WPARAM>(block), 0);
  ASSERT_TRUE(qttest::WaitFor([&] { return Text(Control("label_car_speed")) == "100"; }));
}

// The two messages act at once; the two timers do the same a tick later and then remove
// themselves, so each counts as a one-shot.
TEST_F(MainFrameTest, LoadingLabelFollowsMessagesAndOneShotTimers) {
  Start("");
  frame_->show();
  QWidget* label = Control("lblLoading");
  Send(WM_SHOW_LOADING);
  EXPECT_TRUE(label->isVisible());
  Send(WM_HIDE_LOADING);
  EXPECT_FALSE(label->isVisible());
  // A 1 ms timer fires on the first pass of the event loop inside WaitFor.
  frame_->SetTimer(kTimerShowLoading, 1);
  ASSERT_TRUE(qttest::WaitFor([&] { return label->isVisible(); }));
  EXPECT_FALSE(frame_->HasTimer(kTimerShowLoading));
  frame_->SetTimer(kTimerHideLoading, 1);
  ASSERT_TRUE(qttest::WaitFor([&] { return !label->isVisible(); }));
  EXPECT_FALSE(frame_->HasTimer(kTimerHideLoading));
}

// Two plain widgets stand in for output windows. Of the two titles that both mention VLC, only the
// Direct3D one is disabled, and the disabler timer keeps running afterwards.
TEST_F(MainFrameTest, StartTimersMaximiseOnceDisableVideoWindowsAndPollTheMap) {
  Start("");
  QWidget video, other;
  video.setWindowTitle("ch1 - VLC (Direct3D output)");
  other.setWindowTitle("VLC output");
  video.show();
  other.show();
  frame_->show();
  // The maximise timer removes itself after its single run, so its absence proves the maximise
  // happened.
  ASSERT_TRUE(qttest::WaitFor([&] { return !frame_->HasTimer(kTimerMaximise); }));
  EXPECT_TRUE(frame_->windowState() & Qt::WindowMaximized);
  Send(uikit::WM_TIMER, kTimerWindowDisabler);
  EXPECT_FALSE(video.isEnabled());
  EXPECT_TRUE(other.isEnabled());
  EXPECT_TRUE(frame_->HasTimer(kTimerWindowDisabler));

  // "windowinit" points the map at the map page, creates its browser and polls for it: the
  // poll stops at its first tick once the browser exists.
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->HasTimer(kTimerMapInit); }));
  auto* map = frame_->FindControl<CCefBrowserUI>("web_map");
  // The map page path is built from the settings' first path, here the scratch folder.
  EXPECT_EQ(map->Url().toStdString(), dir_->path() + "/map/Import.htm");
  ASSERT_TRUE(qttest::WaitFor([&] { return map->HasBrowser(); }));
  // A hand-sent tick once the browser exists is the first tick that sees it, so the poll stops.
  Send(uikit::WM_TIMER, kTimerMapInit);
  EXPECT_FALSE(frame_->HasTimer(kTimerMapInit));
}

// The clock message returns 1 and brings both labels and both sliders back to zero, even though
// the sliders were moved away from zero first.
TEST_F(MainFrameTest, ClockAndPlayButtonMessages) {
  Start("");
  frame_->show();
  frame_->FindControl<uikit::CSliderUI>("sliderVideoPlayer")->SetValue(700);
  frame_->FindControl<uikit::CSliderUI>("sliderPlay")->SetValue(3600);
  EXPECT_EQ(frame_->DispatchMessage(WM_TIME_MESSAGE, 0, 0), 1);
  EXPECT_EQ(Text(Control("labelTotalTime")), "00:00:00");
  EXPECT_EQ(Text(Control("labelPlayTime")), "00:00:00");
  EXPECT_EQ(frame_->FindControl<uikit::CSliderUI>("sliderVideoPlayer")->value(), 0);
  EXPECT_EQ(frame_->FindControl<uikit::CSliderUI>("sliderPlay")->value(), 0);
  EXPECT_EQ(frame_->DispatchMessage(WM_MSG_0x401, 0, 0), 1);

  // Resuming swaps the pair of buttons so that only Pause shows. Stop then brings Play back and
  // clears the total time label.
  EXPECT_EQ(frame_->DispatchMessage(WM_RESUME_MESSAGE, 0, 0), 1);
  EXPECT_FALSE(Control("btnPlay")->isVisible());
  EXPECT_TRUE(Control("btnPause")->isVisible());
  Click("btnPause");
  EXPECT_TRUE(Control("btnPlay")->isVisible());
  EXPECT_FALSE(Control("btnPause")->isVisible());
  Click("btnPlay");
  EXPECT_TRUE(Control("btnPause")->isVisible());
  Click("btnStop");
  EXPECT_TRUE(Control("btnPlay")->isVisible());
  EXPECT_EQ(Text(Control("labelTotalTime")), "");
  // These three messages have nothing playing to act on; sending them checks that they are taken
  // without a crash.
  Send(WM_SETTINGS_APPLIED);
  Send(WM_PLAY_END);
  Send(WM_VIDEO_SIZE, 0);
}

TEST_F(MainFrameTest, TileButtonsAndFullScreen) {
  Start("");
  frame_->show();
  CPlayerLayoutUI* tiles = Tiles();
  // Tile counts change directly from the layout buttons; 9 gives a nine-tile grid.
  PL("9")->click();
  EXPECT_EQ(tiles->GetTileCount(), 9);

  // A double click maximises the selected tile; a tile button first restores the grid.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  // The double click lands at (5,5), inside the first tile, so tile 0 is maximised and the
  // layout's tag becomes 1.
  QApplication::sendEvent(tiles, &dbl);
  EXPECT_EQ(tiles->MaximisedTile(), 0);
  EXPECT_EQ(uikit::Tag(tiles), 1);
  // A tile button first restores the grid (tile -1, tag 0) and only then sets the new count.
  PL("4")->click();
  EXPECT_EQ(tiles->MaximisedTile(), -1);
  EXPECT_EQ(uikit::Tag(tiles), 0);
  EXPECT_EQ(tiles->GetTileCount(), 4);
  PL("1")->click();
  EXPECT_EQ(tiles->GetTileCount(), 1);

  // Full screen moves the tile layout into ctnFullScreen, hides the player row and caption, and
  // drops to one tile.
  PL("0")->click();
  EXPECT_TRUE(frame_->IsFullScreen());
  EXPECT_EQ(tiles->parentWidget(), Control("ctnFullScreen"));
  EXPECT_FALSE(Control("hor_player")->isVisible());
  EXPECT_FALSE(Control("ctnCaption")->isVisible());
  EXPECT_EQ(tiles->GetTileCount(), 1);
  // Escape moves the layout back as the first item of full_player's layout and shows the row and
  // caption again.
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(frame_.get(), &esc);
  EXPECT_FALSE(frame_->IsFullScreen());
  EXPECT_EQ(tiles->parentWidget(), Control("full_player"));
  EXPECT_EQ(Control("full_player")->layout()->indexOf(tiles), 0);
  EXPECT_TRUE(Control("hor_player")->isVisible());
  EXPECT_TRUE(Control("ctnCaption")->isVisible());
}

TEST_F(MainFrameTest, ToolbarVolumeAndMissingEntryMessages) {
  Start("[LANGUAGE]\nLANG=lan_en\n");
  frame_->show();
  // The hide and show buttons swap, so exactly one of them is visible at a time, and the toolbar
  // follows.
  Click("btn_hide_toollbar");
  EXPECT_FALSE(Control("toolbar")->isVisible());
  EXPECT_TRUE(Control("btn_show_toollbar")->isVisible());
  Click("btn_show_toollbar");
  EXPECT_TRUE(Control("toolbar")->isVisible());
  EXPECT_FALSE(Control("btn_show_toollbar")->isVisible());

  Click("btnVolume");
  EXPECT_FALSE(Control("btnVolume")->isVisible());
  EXPECT_TRUE(Control("btnVolumeZero")->isVisible());
  Click("btnVolumeZero");
  EXPECT_TRUE(Control("btnVolume")->isVisible());

  // Catches the message boxes these clicks raise. With no entry chosen, both the download and the
  // shot button give the same text and an empty title.
  qttest::ModalCatcher boxes;
  Click("btnDownload");
  Click("btnShot");
  ASSERT_EQ(boxes.texts().size(), 2);
  EXPECT_EQ(boxes.texts()[0], "Please select the video to download!");
  EXPECT_EQ(boxes.texts()[1], "Please select the video to download!");
  EXPECT_EQ(boxes.titles()[0], "");
}

// The settings and print windows run modally over the main window; the conversion window is
// made once and shown with the entry.
TEST_F(MainFrameTest, SettingsPrintAndConversionWindowsOpenFromTheMainWindow) {
  Start("[LANGUAGE]\nLANG=lan_en\n");
  frame_->show();
  using dialogtest::FindShown;
  // Each step checks for the window and returns false while it has not appeared; once it has,
  // Escape closes it. The click below returns only after the modal window ends.
  dialogtest::Script settings({[&] {
    auto* w = FindShown<CSetWnd>();
    if (!w) return false;
    EXPECT_EQ(w->parentWidget(), frame_.get());
    EXPECT_TRUE(w->isModal());
    dialogtest::SendKey(w, Qt::Key_Escape);
    return true;
  }});
  Click("btnSetting");
  EXPECT_TRUE(settings.Done());
  EXPECT_EQ(FindShown<CSetWnd>(), nullptr);

  dialogtest::Script print({[&] {
    auto* w = FindShown<CPrinterWnd>();
    if (!w) return false;
    // Nothing is playing, so there are no captured pictures and the driver label holds only its
    // prefix.
    EXPECT_TRUE(w->Pictures().isEmpty());  // nothing plays: no captures
    EXPECT_EQ(Text(w->FindControl("lblDriver")), "Driver: ");
    dialogtest::ClickControl(w, "closebtn");
    return true;
  }});
  Click("btnPrint");
  EXPECT_TRUE(print.Done());

  // An entry with two channels fills the conversion list with two rows; the date fields are set so
  // the entry has a start.
  VideoItem_t entry{};
  entry.channelCount = 2;
  entry.channelIds[1] = 1;
  entry.durationSec = 10;
  entry.start.wYear = 2024;
  entry.start.wMonth = 6;
  entry.start.wDay = 1;
  frame_->ShowConverter(entry);
  auto* converter = FindShown<CConverterWnd>();
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(converter->parentWidget(), frame_.get());
  EXPECT_EQ(converter->FindControl<uikit::CListUI>("list_convert")->GetCount(), 2);
  dialogtest::ClickControl(converter, "closebtn");
  ASSERT_TRUE(qttest::WaitFor([&] { return converter->isHidden(); }));
  entry.channelCount = 1;
  // A second call reuses the same hidden window and refills its list, now with one row.
  frame_->ShowConverter(entry);
  EXPECT_EQ(FindShown<CConverterWnd>(), converter);
  EXPECT_EQ(converter->FindControl<uikit::CListUI>("list_convert")->GetCount(), 1);
}

TEST_F(MainFrameTest, TileMenuCommands) {
  Start("[LANGUAGE]\nLANG=lan_en\n");
  frame_->show();
  // The tile menu is a child of the frame while it is open and gone once closed, so this returns
  // nullptr between menus.
  auto menu_of = [&]() { return frame_->findChild<QMenu*>(); };

  frame_->ShowTileMenu(QPoint(100, 100));
  QMenu* menu = menu_of();
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << (a->isSeparator() ? "-" : a->text());
  // The order is the three tile counts after full screen, then a separator, then Download and
  // Setting; the index triggers below rely on it.
  EXPECT_EQ(texts, QStringList({"Full Screen", "One Screen", "Four Screen", "Nine Screen", "-", "Download", "Setting"}));
  EXPECT_FALSE(menu->actions()[0]->isChecked());
  menu->actions()[3]->trigger();  // Nine Screen
  menu->close();
  ASSERT_TRUE(qttest::WaitFor([&] { return Tiles()->GetTileCount() == 9; }));
  ASSERT_TRUE(qttest::WaitFor([&] { return menu_of() == nullptr; }));

  frame_->ShowTileMenu(QPoint(100, 100));
  menu = menu_of();
  ASSERT_NE(menu, nullptr);
  // Item 0 both enters and leaves full screen; on the next menu its text and tick show the current
  // state.
  menu->actions()[0]->trigger();  // Full Screen: the tick turns on
  menu->close();
  ASSERT_TRUE(qttest::WaitFor([&] { return frame_->IsFullScreen(); }));
  ASSERT_TRUE(qttest::WaitFor([&] { return menu_of() == nullptr; }));

  frame_->ShowTileMenu(QPoint(100, 100));
  menu = menu_of();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions()[0]->text(), "Exit Full Screen");
  EXPECT_TRUE(menu->actions()[0]->isChecked());
  menu->actions()[0]->trigger();
  menu->close();
  ASSERT_TRUE(qttest::WaitFor([&] { return !frame_->IsFullScreen(); }));
}

// The menu's other items: tile counts from any count, the download window's message when no
// entry was chosen (and no window), and the settings window.
TEST_F(MainFrameTest, TileMenuCountsDownloadAndSettings) {
  Start("[LANGUAGE]\nLANG=lan_en\n");
  frame_->show();
  // Finds the item by object name rather than position, triggers it, and waits for the menu to be
  // gone, so the next ShowTileMenu builds a fresh one.
  auto choose = [&](const char* item) {
    frame_->ShowTileMenu(QPoint(100, 100));
    QMenu* menu = frame_->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr) << item;
    QAction* action = menu->findChild<QAction*>(item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
    menu->close();
    ASSERT_TRUE(qttest::WaitFor([&] { return frame_->findChild<QMenu*>() == nullptr; })) << item;
  };
  PL("9")->click();
  struct Count {
    const char* item;
    int tiles;
  };
  // Starting from nine tiles and going to 4, then 1, then 4 again covers a drop, a further drop
  // and a rise.
  for (const Count& c : {Count{"menuWindow4", 4}, Count{"menuWindow1", 1}, Count{"menuWindow4", 4}}) {
    choose(c.item);
    ASSERT_TRUE(qttest::WaitFor([&] { return Tiles()->GetTileCount() == c.tiles; })) << c.item;
  }

  {
    qttest::ModalCatcher boxes;
    choose("menuDownload");
    ASSERT_TRUE(qttest::WaitFor([&] { return !boxes.texts().isEmpty(); }));
    EXPECT_EQ(boxes.texts(), QStringList({"Please select the video to download!"}));
    // With no entry chosen only the message box appears; no download window is made.
    EXPECT_EQ(dialogtest::FindShown<CDownloadWnd>(), nullptr);
  }

  bool settings_shown = false;
  dialogtest::Script settings({[&] {
    auto* w = dialogtest::FindShown<CSetWnd>();
    // Acts only once the settings window is the active modal widget, so the Escape reaches the
    // running modal loop.
    if (!w || QApplication::activeModalWidget() != w) return false;
    settings_shown = w->parentWidget() == frame_.get();
    dialogtest::SendKey(w, Qt::Key_Escape);
    return true;
  }});
  choose("menuSet");
  ASSERT_TRUE(qttest::WaitFor([&] { return settings.Done() && dialogtest::FindShown<CSetWnd>() == nullptr; }));
  EXPECT_TRUE(settings_shown);
}

// Closed with changes, the settings window leaves the main window to follow them: a new map
// type loads the map page again and polls for it (timer 1001), which then starts the page with
// the new type; a new logo shows at once.
TEST_F(MainFrameTest, SettingsClosedWithChangesReloadTheMapAndShowTheLogo) {
  // TYPE=baidu makes the first map load a "BMap" page; the tile server and the built map folder
  // serve it from the scratch folder.
  Start("[LANGUAGE]\nLANG=lan_en\n[MAP]\nTYPE=baidu\n");
  maptest::TileServer tiles;
  ASSERT_FALSE(maptest::MakeMapFolder(dir_->path(), tiles.Template()).isEmpty()) << "no built map folder";
  QImage red(32, 32, QImage::Format_RGB32);
  red.fill(Qt::red);
  const std::string logo = dir_->File("logo.png");
  ASSERT_TRUE(red.save(QString::fromStdString(logo)));
  frame_->show();
  auto* map = frame_->FindControl<CCefBrowserUI>("web_map");
  auto* logo_button = frame_->FindControl<QAbstractButton>("btn_titlelogo");
  ASSERT_TRUE(logo_button->icon().isNull());
  // Reads the kind the map page reports, or an empty string while there is no browser or page.
  auto page_kind = [&] {
    QWebEnginePage* page = map->HasBrowser() ? map->GetMainFrame() : nullptr;
    return page ? maptest::MarkerStateOf(page).value("kind").toString() : QString();
  };
  ASSERT_TRUE(qttest::WaitFor([&] { return page_kind() == "BMap"; }));
  EXPECT_FALSE(frame_->HasTimer(kTimerMapInit));
  // Marks this load of the page; a new load has no such mark.
  maptest::RunScript(map->GetMainFrame(), "window.loadMark = 1");

  // Three steps run in turn: pick google in the map combo by its user data, choose the logo
  // through the answered file dialog, and confirm to close the window with changes.
  dialogtest::Script settings({[&] {
                                 auto* w = dialogtest::FindShown<CSetWnd>();
                                 if (!w || QApplication::activeModalWidget() != w) return false;
                                 auto* combo = w->FindControl<uikit::CComboUI>("map_combo");
                                 combo->SelectItem(combo->findData("google", uikit::CComboUI::kUserDataRole));
                                 return true;
                               },
                               [&] {
                                 auto* w = dialogtest::FindShown<CSetWnd>();
                                 qttest::FileDialogAnswer answer(QString::fromStdString(logo));
                                 dialogtest::ClickControl(w, "btn_logo_browser");  // runs the file dialog
                                 return w->LogoFile() == QString::fromStdString(logo);
                               },
                               [&] { return dialogtest::ClickControl(dialogtest::FindShown<CSetWnd>(), "btn_confirm"); }});
  Click("btnSetting");
  ASSERT_TRUE(settings.Done());
  EXPECT_EQ(GetAppSettings().GetMapType(), "google");
  // The poll timer is running again because the map page is being reloaded for the new type.
  EXPECT_TRUE(frame_->HasTimer(kTimerMapInit));
  ASSERT_FALSE(logo_button->icon().isNull());
  // The centre pixel of the 16x16 icon is red, so the icon is the saved logo.
  EXPECT_EQ(logo_button->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));

  ASSERT_TRUE(qttest::WaitFor([&] { return page_kind() == "GMap"; }));
  // The mark set on the first load is gone, so the "GMap" page is a fresh load and not the old
  // page changed in place.
  EXPECT_EQ(maptest::RunScript(map->GetMainFrame(), "typeof window.loadMark").toString(), "undefined");
  EXPECT_FALSE(frame_->HasTimer(kTimerMapInit));
}

// The settings window's notice repaints the whole window, as a language switch needs.
TEST_F(MainFrameTest, SettingsAppliedRepaintsTheWholeWindow) {
  Start("");
  frame_->show();
  ASSERT_TRUE(qttest::WaitFor([&] { return !frame_->HasTimer(kTimerMaximise); }));
  // Counts only paint events on the frame whose region covers the whole window. Returning false
  // lets each paint go ahead.
  struct WholePaints : QObject {
    QWidget* window = nullptr;
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (watched == window && e->type() == QEvent::Paint &&
          static_cast<QPaintEvent*>(e)->region().contains(window->rect()))
        ++count;
      return false;
    }
  } paints;
  paints.window = frame_.get();
  frame_->installEventFilter(&paints);
  // Whatever the showing left to paint is painted now.
  frame_->repaint();
  QCoreApplication::sendPostedEvents();
  QApplication::processEvents();
  ASSERT_GT(paints.count, 0);
  paints.count = 0;
  uikit::PostMessage(frame_.get(), WM_SETTINGS_APPLIED, 0, 0);
  EXPECT_TRUE(qttest::WaitFor([&] { return paints.count > 0; }));
  frame_->removeEventFilter(&paints);
}

// The close button must close the map browser, or at least hide its view, before the frame reports
// Closed and hides.
TEST_F(MainFrameTest, TheCloseButtonClosesTheMapBrowserFirst) {
  Start("");
  frame_->show();
  auto* map = frame_->FindControl<CCefBrowserUI>("web_map");
  ASSERT_TRUE(qttest::WaitFor([&] { return map->HasBrowser(); }));
  Click("closebtn");
  ASSERT_TRUE(qttest::WaitFor([&] { return closed_; }));
  EXPECT_TRUE(map->GetBrowser()->IsClosed() || map->GetBrowser()->View()->isHidden());
  EXPECT_FALSE(frame_->isVisible());
}

TEST_F(MainFrameTest, FinalCloseFromTheBrowserClosesTheWindow) {
  Start("");
  frame_->show();
  // With kFinalCloseParam the close happens during the dispatch itself, so closed_ is already set
  // without any wait.
  EXPECT_EQ(frame_->DispatchMessage(uikit::WM_CLOSE, kFinalCloseParam, 0), 1);
  EXPECT_TRUE(closed_);
}

}  // namespace
