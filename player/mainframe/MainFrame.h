// The main window: built from "main.xml", it routes the controls' notifications and the
// posted messages and timers by name and number, switches full-screen mode, and keeps the
// state the playback, list and vehicle-data code work on.
#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <cstdint>

#include "player/uikit/Menu.h"
#include "player/uikit/XmlWindow.h"

class CPlayerLayoutUI;
class CChannelViewUI;
namespace uikit {
class CSliderUI;
}
class QLabel;

class CMainFrame : public uikit::CXMLWnd {
  Q_OBJECT

 public:
  explicit CMainFrame(const QString& layout_file);
  ~CMainFrame() override;

  void SetDPI(int dpi);
  QString QueryControlText(const QString& id) const override;

  bool IsFullScreen() const { return full_screen_; }
  void SetFullScreen(bool on);
  // The tile context menu at a screen position (the tile under it is already selected).
  void ShowTileMenu(const QPoint& global_pos);

  // The text of a language-table row, for message boxes.
  static QString LangText(const char* id);
  // A message box owned by this window, without caption, with an OK button.
  void ShowMessage(const char* text_id);

  int ActionIndex() const { return action_index_; }
  int RateIndex() const { return rate_index_; }
  QString ScanPath() const { return scan_path_; }

 protected:
  void InitWindow() override;
  void Notify(uikit::TNotifyUI& msg) override;
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  QWidget* CreateControl(const QString& class_name) override;
  bool ResponseDefaultKeyEvent(int key) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnClick(uikit::TNotifyUI& msg);
  void OnDoubleClick(uikit::TNotifyUI& msg);
  void OnTimer(uint32_t id);
  void OnMenuCommand(const uikit::MenuCmd& cmd);
  void OnSpeedInfo(WPARAM wparam);
  void OnTimeMessage();
  void UpdatePlayButtons(bool playing);
  void ResetPlayControls(bool playing);
  void ShowSettings();
  void PrintPage();
  void ShowSpeedUnit();
  void SetLoadingVisible(bool visible);
  void SetButtonVisible(const char* name, bool visible);
  bool ActionIndexInDayList() const;
  int DayListSize() const;
  void DisableVideoOutputWindows();

  CPlayerLayoutUI* tile_layout_ = nullptr;
  CChannelViewUI* timeline_ = nullptr;
  uikit::CSliderUI* position_slider_ = nullptr;
  QLabel* clock_label_ = nullptr;
  QLabel* elapsed_label_ = nullptr;
  QHash<QString, bool> menu_checks_;
  bool full_screen_ = false;
  uint8_t terminal_info_[100] = {};  // of the open recording
  QString longitude_text_, latitude_text_, marker_text_, speed_text_;
  uint16_t heading_ = 0;
  int32_t fix_shown_ = 0;
  void* play_handle_ = nullptr;  // the engine's play handle; null while nothing is open
  QString scan_path_;
  bool alarm_only_ = false;
  int32_t current_index_ = 0;
  int32_t sound_channel_ = 0;
  int32_t action_index_ = -1;
  int32_t rate_index_ = 4;
  uint32_t gps_tick_ = 0;
  int dpi_ = 96;
  bool first_paint_traced_ = false;
  QElapsedTimer since_create_;
};
