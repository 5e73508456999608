/*
 * Holds the main window's control factory, its start-up and shutdown, and the routing of clicks,
 * double clicks, combo picks, slider changes, timers, menu commands and posted messages to their
 * handlers. InitWindow resets the playback and vehicle-data state, loads the language chosen in
 * the settings, finds the named controls the window keeps pointers to and starts the start-up
 * timers. The tile layout's tag records whether a tile is maximised (1) or not (0), and
 * full-screen mode moves the layout between the windowed and full-screen containers. On close,
 * pending modal requests, the search and the converter are ended before playback stops.
 */
#include "player/mainframe/MainFrame.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/le_bytes.h"
#include "common/utility.h"
#include "platform/tick.h"
#include "player/converter/ConverterWnd.h"
#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainMessages.h"
#include "player/search/SearchWorker.h"
#include "player/settings/AppSettings.h"
#include "player/setwnd/SetWnd.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/LayoutBuilder.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/ModalRequest.h"
#include "player/uikit/ResourceManager.h"

using namespace mainmsg;
using uikit::LRESULT;

namespace {

const char kVideoOutputTitle[] = "VLC (Direct3D output)";

}  // namespace

CMainFrame::CMainFrame(const QString& layout_file)
    : uikit::CXMLWnd(layout_file),
      search_(std::make_unique<CSearchWorker>()),
      notice_target_(std::make_unique<CMessageTarget>(this)) {
  // Started at construction so the first paint can log how long after creation it came.
  since_create_.start();
  // Workers still running when the window closes stop and are waited for: a worker waiting
  // for an answer from a window or box gets Cancel first, so it can end.
  connect(this, &uikit::CXMLWnd::Closed, this, [this]() {
    uikit::CancelModalRequests();
    CancelSearch();
    if (converter_) converter_->Shutdown();
  });
}

// A running search stops, and the play handle is closed before the tiles and their
// display windows go.
CMainFrame::~CMainFrame() {
  CancelSearch();
  if (converter_) converter_->Shutdown();
  StopAll();
}

// gmtime_r reads the count as UTC, so no time-zone offset is added: 3661 becomes 01:01:01 under a
// 24-hour "%X" locale. strftime returns 0 when the text does not fit, which gives an empty string.
QString CMainFrame::ClockText(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm_utc;
  gmtime_r(&t, &tm_utc);
  char text[260];
  const size_t n = std::strftime(text, sizeof(text), "%X", &tm_utc);
  // strftime writes in the locale's encoding, hence fromLocal8Bit.
  return QString::fromLocal8Bit(text, static_cast<int>(n));
}

// The value is only stored; nothing in this file reads dpi_ back.
void CMainFrame::SetDPI(int dpi) {
  // Qt scales by the screen's own ratio; the layouts are written for 96 dpi.
  dpi_ = dpi;
}

QString CMainFrame::QueryControlText(const QString& id) const {
  // Only the "titletext" id, in any letter case, gets a text; every other id gets an empty string.
  if (id.compare(QLatin1String("titletext"), Qt::CaseInsensitive) != 0) return QString();
  // The "lan_en" setting selects the first title; any other language setting selects the second.
  return GetAppSettings().GetLanguage() == "lan_en" ? QStringLiteral(" Q-ORRPlayer v1.1")
                                                     : QString::fromUtf8(" Q-ORR\xE6\x92\xAD\xE6\x94\xBE\xE5\x99\xA8 v1.1");
}

QString CMainFrame::LangText(const char* id) {
  return uikit::CResourceManager::Instance().Text(QString::fromLatin1(id));
}

void CMainFrame::ShowMessage(const char* text_id) { uikit::MessageBox(this, LangText(text_id), QString()); }

// "PlayerLayout" and "CefBrowser" match in any letter case, the other names only exactly; an
// unknown class gets nullptr.
QWidget* CMainFrame::CreateControl(const QString& cls) {
  if (cls.compare(QLatin1String("PlayerLayout"), Qt::CaseInsensitive) == 0) return new CPlayerLayoutUI();
  if (cls == QLatin1String("ChartView")) return new CChartViewUI();
  if (cls == QLatin1String("ChannelView")) return new CChannelViewUI();
  if (cls == QLatin1String("CircleProgress")) return new CCircleProgressUI();
  if (cls.compare(QLatin1String("CefBrowser"), Qt::CaseInsensitive) == 0) return new CCefBrowserUI();
  return nullptr;
}

void CMainFrame::InitWindow() {
  CAppSettings& settings = GetAppSettings();
  std::memset(terminal_info_, 0, sizeof(terminal_info_));
  longitude_text_.clear();
  latitude_text_.clear();
  marker_text_.clear();
  speed_text_.clear();
  action_index_ = -1;
  heading_ = 0;
  play_handle_ = nullptr;
  rate_index_ = 4;
  // Dates the last marker move 60000 ms before now; the unsigned subtraction wraps when the tick
  // count is still below 60000.
  gps_tick_ = plat::TickCount() - 60000u;

  uikit::CResourceManager& res = uikit::CResourceManager::Instance();
  const QString language = QString::fromStdString(settings.GetLanguage());
  // Order matters: the language is set, its "<language>.xml" table loaded, and only then are the
  // controls' texts reloaded from it.
  res.SetLanguage(language);
  res.LoadLanguage(language + QStringLiteral(".xml"));
  res.ReloadText();

  if (auto* logo = FindControl<QAbstractButton>(QStringLiteral("btn_titlelogo"))) {
    const std::string file = settings.GetLogoFile();
    if (!file.empty()) logo->setIcon(QIcon(QString::fromStdString(file)));
  }

  BuildCalendar();

  timeline_ = FindControl<CChannelViewUI>(QStringLiteral("sliderPlay"));
  // The user data lets double clicks on this slider through, since Notify passes a double click on
  // only when the sender's user data is not empty.
  if (timeline_) uikit::SetUserData(timeline_, QStringLiteral("sliderPlay"));
  position_slider_ = FindControl<uikit::CSliderUI>(QStringLiteral("sliderVideoPlayer"));
  if (position_slider_) uikit::SetUserData(position_slider_, QStringLiteral("sliderVideoPlayer"));

  clock_label_ = FindControl<QLabel>(QStringLiteral("labelTotalTime"));
  elapsed_label_ = FindControl<QLabel>(QStringLiteral("labelPlayTime"));
  tile_layout_ = FindControl<CPlayerLayoutUI>(QStringLiteral("playerLayout"));
  if (tile_layout_) {
    uikit::SetUserData(tile_layout_, QStringLiteral("playerLayout"));
    // Tag 0 marks no tile as maximised; the tile count starts at 1.
    uikit::SetTag(tile_layout_, 0);
    tile_layout_->SetTileCount(1);
    // The layout's sound requests are forwarded to PlayTileSound with the tile's handle and
    // channel.
    tile_layout_->SetSoundRequest([this](ASF_HANDLE handle, int channel) { PlayTileSound(handle, channel); });
  }

  sound_channel_ = 0;
  // Repeats every second, so video output windows made later are disabled within a second.
  SetTimer(kTimerWindowDisabler, 1000);
  // A 1 ms one-shot: OnTimer kills it and then maximises, so the window maximises once the event
  // loop runs.
  SetTimer(kTimerMaximise, 1);
  scan_path_ = QString::fromStdString(settings.GetLastFolder());
  ShowSpeedUnit();
  fix_shown_ = 0;
}

void CMainFrame::ShowSpeedUnit() {
  if (auto* unit = FindControl<QLabel>(QStringLiteral("label_car_speedunit"))) {
    // Only the exact setting "KM/H" shows "km/h"; any other value shows "mp/h".
    unit->setText(GetAppSettings().GetSpeedUnit() == "KM/H" ? QStringLiteral("km/h") : QStringLiteral("mp/h"));
  }
}

void CMainFrame::Notify(uikit::TNotifyUI& msg) {
  const QString name = uikit::ControlName(msg.sender);
  if (msg.type == QLatin1String("click")) {
    OnClick(msg);
  } else if (msg.type == QLatin1String("dbclick")) {
    if (!uikit::UserData(msg.sender).isEmpty()) OnDoubleClick(msg);
  } else if (msg.type == QLatin1String("itemselect")) {
    if (name.compare(QLatin1String("combo_year"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("combo_month"), Qt::CaseInsensitive) == 0) {
      // Both combos' texts are read on a change to either; a text that is not a number gives 0
      // through toInt.
      FillCalendar(uikit::ControlText(FindControl(QStringLiteral("combo_year"))).toInt(),
                   uikit::ControlText(FindControl(QStringLiteral("combo_month"))).toInt());
    }
  } else if (msg.type == QLatin1String("windowinit")) {
    if (auto* map = FindControl<CCefBrowserUI>(QStringLiteral("web_map"))) {
      // The page address is set before the browser is made, and the map-init timer starts even
      // when there is no map control.
      map->SetUrl(QString::fromStdString(GetAppSettings().MapPagePath()));
      map->CreateBrowser(this);
    }
    SetTimer(kTimerMapInit, 1000);
  } else if (msg.type == QLatin1String("valuechanged")) {
    OnSliderNotify(msg);
  }
}

// Guards every DayEntry(action_index_) call; the initial -1 and an index past a shrunk day list
// both fail it.
bool CMainFrame::ActionIndexInDayList() const { return action_index_ >= 0 && action_index_ < DayListSize(); }

int CMainFrame::DayListSize() const { return static_cast<int>(day_list_.size()); }

void CMainFrame::SetButtonVisible(const char* name, bool visible) {
  if (QWidget* w = FindControl(QString::fromLatin1(name))) w->setVisible(visible);
}

void CMainFrame::OnClick(uikit::TNotifyUI& msg) {
  QWidget* sender = msg.sender;
  const QString name = uikit::ControlName(sender);
  if (name == QLatin1String("btn_browser")) {
    BrowseAndScan(false);
  } else if (name == QLatin1String("btn_search")) {
    // An empty scan path makes the search read the recorder disks instead of a folder.
    scan_path_.clear();
    alarm_only_ = false;
    StartSearch();
  } else if (name == QLatin1String("btnPlay")) {
    // The buttons switch even when no handle is open; btnPlay passes 0 and btnPause 1 to
    // ASF_Pause.
    UpdatePlayButtons(true);
    if (play_handle_) ASF_Pause(play_handle_, 0);
  } else if (name == QLatin1String("btnPause")) {
    UpdatePlayButtons(false);
    if (play_handle_) ASF_Pause(play_handle_, 1);
  } else if (name == QLatin1String("btnStop")) {
    StopAll();
  } else if (name == QLatin1String("btnPrint")) {
    PrintPage();
  } else if (name == QLatin1String("btnPL")) {
    // A maximised tile is restored first, so the new tile count starts from the normal layout.
    if (tile_layout_ && uikit::Tag(tile_layout_) == 1) {
      tile_layout_->Maximise(false, -1);
      uikit::SetTag(tile_layout_, 0);
    }
    // The button's user data holds the tile count; a count below 1, or text that is not a number
    // (toInt gives 0), switches to full screen instead.
    const int count = uikit::UserData(sender).toInt();
    if (count < 1) {
      SetFullScreen(true);
    } else if (tile_layout_) {
      tile_layout_->SetTileCount(count);
    }
  } else if (name == QLatin1String("btnVolume")) {
    MuteSound();
  } else if (name == QLatin1String("btnVolumeZero")) {
    UnmuteSound();
  } else if (name == QLatin1String("btnCapture")) {
    TakeSnapshot();
  } else if (name == QLatin1String("btnShot")) {
    if (ActionIndexInDayList()) {
      // Playback stops before the converter opens, and the entry is copied so the converter gets a
      // value of its own.
      StopAll();
      const VideoItem_t entry = *DayEntry(action_index_);
      ShowConverter(entry);
    } else {
      // Row "13006" of the language table is shown when no recording of the day list is selected.
      ShowMessage("13006");
    }
  } else if (name == QLatin1String("btn_hide_toollbar")) {
    SetButtonVisible("btn_hide_toollbar", false);
    SetButtonVisible("toolbar", false);
    SetButtonVisible("btn_show_toollbar", true);
  } else if (name == QLatin1String("btn_show_toollbar")) {
    SetButtonVisible("btn_hide_toollbar", true);
    SetButtonVisible("toolbar", true);
    SetButtonVisible("btn_show_toollbar", false);
  } else if (name == QLatin1String("btnSetting")) {
    ShowSettings();
  } else if (name == QLatin1String("btnDownload")) {
    if (ActionIndexInDayList()) {
      ShowDownloadWindow(*DayEntry(action_index_));
    } else {
      ShowMessage("13006");
    }
  } else if (name == QLatin1String("btnDisk")) {
    // The disk button's own text becomes the folder to scan.
    scan_path_ = uikit::ControlText(sender);
    alarm_only_ = false;
    StartSearch();
  } else if (name == QLatin1String("daybtn")) {
    OnDayClicked(sender);
  } else if (name == QLatin1String("btn_video")) {
    // A single click only selects: action_index_ takes the row's tag, and nothing plays until a
    // double click.
    action_index_ = static_cast<int32_t>(uikit::Tag(sender));
  }
}

void CMainFrame::OnDoubleClick(uikit::TNotifyUI& msg) {
  const QString name = uikit::ControlName(msg.sender);
  if (name == QLatin1String("videoitem")) {
    // Both indexes take the row's tag; the channels are bound only when opening and starting
    // succeeded.
    current_index_ = action_index_ = static_cast<int32_t>(uikit::Tag(msg.sender));
    if (OpenAndPlay()) BindChannels();
  } else if (name == QLatin1String("playerLayout") && tile_layout_) {
    // The tag toggles the maximised state, so repeated double clicks alternate between one
    // maximised tile and the grid.
    if (uikit::Tag(tile_layout_) != 0) {
      tile_layout_->Maximise(false, -1);
      uikit::SetTag(tile_layout_, 0);
    } else {
      tile_layout_->Maximise(true, -1);
      uikit::SetTag(tile_layout_, 1);
    }
  } else if (name == QLatin1String("sliderPlay") && timeline_) {
    // The timeline's value is taken as the second to play from.
    PlayAtTimelineSecond(timeline_->value());
  }
}

void CMainFrame::SetFullScreen(bool on) {
  // Asking for the current state does nothing; a missing layout or container also returns without
  // touching full_screen_.
  if (on == full_screen_) return;
  QWidget* caption = FindControl(QStringLiteral("ctnCaption"));
  QWidget* player_area = FindControl(QStringLiteral("hor_player"));
  QWidget* windowed = FindControl(QStringLiteral("full_player"));
  QWidget* full = FindControl(QStringLiteral("ctnFullScreen"));
  if (!tile_layout_ || !windowed || !full) return;
  full_screen_ = on;
  // The full-screen container takes room only while it holds the tiles.
  if (on) {
    // The caption and player area are optional: each is hidden or shown only when found.
    uikit::MoveToContainer(tile_layout_, full);
    if (player_area) player_area->hide();
    if (caption) caption->hide();
    full->show();
  } else {
    // On leaving full screen, the caption and player area are shown again before the layout is
    // moved back.
    if (caption) caption->show();
    if (player_area) player_area->show();
    uikit::MoveToContainer(tile_layout_, windowed, 0);
    full->hide();
  }
}

bool CMainFrame::ResponseDefaultKeyEvent(int key) {
  // 27 is the Escape key code; every key, Escape included, is answered false.
  if (key == 27) SetFullScreen(false);
  return false;
}

void CMainFrame::ShowTileMenu(const QPoint& global_pos) {
  uikit::CMenuWnd* menu = uikit::CMenuWnd::Create(this, QStringLiteral("videomenu.xml"), &menu_checks_);
  if (!menu || !menu->Root()) return;
  // The item's text comes from row 14002 while in full screen, else 14001, and it is checked in
  // full screen, so choosing it gives the opposite state through cmd.checked.
  menu->InsertItem(0, QStringLiteral("menuFullScreen"), LangText(full_screen_ ? "14002" : "14001"), full_screen_);
  menu->Popup(global_pos);
}

void CMainFrame::OnMenuCommand(const uikit::MenuCmd& cmd) {
  const QString name = QString::fromUtf8(cmd.name);
  if (name == QLatin1String("menuFullScreen")) {
    SetFullScreen(cmd.checked != 0);
  } else if (name == QLatin1String("menuWindow1") && tile_layout_) {
    tile_layout_->SetTileCount(1);
  } else if (name == QLatin1String("menuWindow4") && tile_layout_) {
    tile_layout_->SetTileCount(4);
  } else if (name == QLatin1String("menuWindow9") && tile_layout_) {
    tile_layout_->SetTileCount(9);
  } else if (name == QLatin1String("menuDownload")) {
    if (ActionIndexInDayList()) {
      ShowDownloadWindow(*DayEntry(action_index_));
    } else {
      ShowMessage("13006");
    }
  } else if (name == QLatin1String("menuSet")) {
    ShowSettings();
  }
}

void CMainFrame::ShowSettings() {
  CAppSettings& settings = GetAppSettings();
  // The map type and logo are read before the modal settings window and compared after it, so only
  // a changed map page or logo is reloaded.
  const std::string map_type = settings.GetMapType();
  const std::string logo = settings.GetLogoFile();
  ShowSettingsWindow(this);
  if (settings.GetMapType() != map_type) {
    if (auto* map = FindControl<CCefBrowserUI>(QStringLiteral("web_map"))) {
      map->Navigate(QString::fromStdString(settings.MapPagePath()));
      SetTimer(kTimerMapInit, 1000);
    }
  }
  if (settings.GetLogoFile() != logo) {
    if (auto* button = FindControl<QAbstractButton>(QStringLiteral("btn_titlelogo"))) {
      button->setIcon(QIcon(QString::fromStdString(settings.GetLogoFile())));
    }
  }
  ShowSpeedUnit();
  RefreshGpsInfo();
  // Dates the last marker move a minute back, as InitWindow does.
  gps_tick_ = plat::TickCount() - 60000u;
}

void CMainFrame::StopPlaybackForSearch() { StopAll(); }

void CMainFrame::OnTimeMessage() {
  // The selected tile's play time, which nothing sets: always 0.
  const QString text = ClockText(0);
  if (clock_label_) clock_label_->setText(text);
  if (elapsed_label_) elapsed_label_->setText(text);
  if (timeline_) timeline_->SetValue(0);
  if (position_slider_) position_slider_->SetValue(0);
}

void CMainFrame::SetLoadingVisible(bool visible) {
  if (QWidget* label = FindControl(QStringLiteral("lblLoading"))) {
    label->setVisible(visible);
    if (visible) label->raise();
  }
}

void CMainFrame::DisableVideoOutputWindows() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Matches any top-level window whose title contains kVideoOutputTitle.
    if (w->windowTitle().contains(QLatin1String(kVideoOutputTitle))) w->setEnabled(false);
  }
}

void CMainFrame::OnTimer(uint32_t id) {
  switch (id) {
    case kTimerPlayClock:
      OnPlayClock();
      break;
    case kTimerSeekStopSound:
    case kTimerSeekPlaySound:
      OnSeekTimer(id);
      break;
    case kTimerWindowDisabler:
      DisableVideoOutputWindows();
      break;
    case kTimerMapInit:
      OnMapInitTimer();
      break;
    case kTimerShowLoading:
      // The loading timers and the maximise timer are one-shot: each kills itself before acting.
      KillTimer(kTimerShowLoading);
      SetLoadingVisible(true);
      break;
    case kTimerHideLoading:
      KillTimer(kTimerHideLoading);
      SetLoadingVisible(false);
      break;
    case kTimerMaximise:
      KillTimer(kTimerMaximise);
      DispatchMessage(uikit::WM_SYSCOMMAND, uikit::SC_MAXIMIZE, 0);
      break;
    default:
      break;
  }
}

LRESULT CMainFrame::HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) {
  // Only the close that hands over to the map browser sets handled; every other case leaves it
  // false.
  handled = false;
  switch (message) {
    case uikit::WM_CLOSE: {
      DebugPrint(0, "main window: close (%d)", static_cast<int>(wparam));
      // Playback stops before the window closes: the engine's threads are gone before the
      // tiles and their display windows.
      if (wparam == kFinalCloseParam) {
        StopAll();
        return 1;
      }
      // A window with a live map browser closes it first; its close handler then posts the
      // final WM_CLOSE.
      auto* map = FindControl<CCefBrowserUI>(QStringLiteral("web_map"));
      if (map && map->HasBrowser() && !map->GetBrowser()->IsClosed()) {
        // The window is going: a running search stops now, not once the browser is gone.
        CancelSearch();
        handled = true;
        map->CloseBrowser(true);
        return 0;
      }
      // Without a live browser, playback stops at once and the close answers 0 with handled false.
      StopAll();
      return 0;
    }
    case uikit::WM_TIMER:
      OnTimer(static_cast<uint32_t>(wparam));
      return 0;
    case uikit::WM_LBUTTONDOWN:
    case uikit::WM_LBUTTONDBLCLK:
    case uikit::WM_RBUTTONUP: {
      // The first parameter names the display window under the cursor (0: none).
      if (!tile_layout_) return 0;
      // The window under the cursor is carried in wparam and is looked up among the tiles' display
      // windows.
      const HWND window = reinterpret_cast<HWND>(wparam);
      CPlayerUI* tile = tile_layout_->FindByWindow(window);
      // Left-button messages select by window even when no tile owns it; a right-button release
      // acts only on a tile it found, selecting that tile alone before its menu opens at the
      // cursor.
      if (message != uikit::WM_RBUTTONUP) {
        tile_layout_->SelectByWindow(window);
      } else if (tile) {
        tile_layout_->SelectOnly(tile);
        ShowTileMenu(QCursor::pos());
      }
      return 0;
    }
    case uikit::WM_MOUSEHWHEEL:
      return 0;
    case WM_MSG_0x401:
      // Answered 1 with nothing else done.
      return 1;
    case WM_TIME_MESSAGE:
      OnTimeMessage();
      return 1;
    case uikit::WM_MENUCLICK: {
      // The command arrives as a heap object in wparam and is freed here after a copy is taken; a
      // null pointer is ignored.
      auto* cmd = reinterpret_cast<uikit::MenuCmd*>(wparam);
      if (cmd) {
        const uikit::MenuCmd copy = *cmd;
        delete cmd;
        OnMenuCommand(copy);
      }
      return 0;
    }
    case WM_RESUME_MESSAGE:
      return OnResumeMessage();
    case WM_SETTINGS_APPLIED:
      // Settings being applied only repaints the window.
      update();
      return 0;
    case WM_PLAY_END:
      OnPlayEnd(wparam, lparam);
      return 0;
    case WM_GPS_INFO:
    case WM_SPEED_INFO:
    case WM_GSENSOR_INFO:
    case WM_IO_EVENT:
    case WM_SIDE_DATA_FENCE:
      OnSideDataMessage(message, wparam, lparam);
      return 0;
    case WM_VIDEO_SIZE:
      OnVideoSize(wparam);
      return 0;
    case WM_SHOW_LOADING:
      SetLoadingVisible(true);
      return 0;
    case WM_HIDE_LOADING:
      SetLoadingVisible(false);
      return 0;
    default:
      return 0;
  }
}

void CMainFrame::paintEvent(QPaintEvent* event) {
  uikit::CXMLWnd::paintEvent(event);
  // Logs only once: the flag keeps later paints quiet.
  if (!first_paint_traced_) {
    first_paint_traced_ = true;
    DebugPrint(0, "main window: first paint %lld ms after creation", static_cast<long long>(since_create_.elapsed()));
  }
}
