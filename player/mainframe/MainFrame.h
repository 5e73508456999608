// The main window: built from "main.xml", it routes the controls' notifications and the
// posted messages and timers by name and number, switches full-screen mode, and keeps the
// state the playback, list and vehicle-data code work on.
#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "media_engine/api/Vorpex.h"
#include "player/browser/ICefBrowserHandler.h"
#include "player/search/SearchTypes.h"
#include "player/uikit/Menu.h"
#include "player/uikit/XmlWindow.h"

class CPlayerLayoutUI;
class CChannelViewUI;
class CConverterWnd;
namespace uikit {
class CSliderUI;
class CFolderDialog;
}
class QLabel;
class CMessageTarget;

// The end callback's user value: the window and the open the callback belongs to.
struct PlayEndTag {
  QObject* window;
  uint32_t open;
};

// Two stand-alone callback procedures that nothing registers; each answers 0.
int32_t EmptyProc8(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void*);
int32_t EmptyProc4(int32_t, int32_t, int32_t, void*);

class CSearchWorker;
struct RecordListResult;
class CDownloadWnd;

// The engine's audio type code of an AUDIOTYPE setting: "1" to "4" as they stand, else 0.
int32_t AudioTypeCode(const std::string& setting);
// Offered thread procedures that only post WM_SHOW_LOADING or WM_HIDE_LOADING to the window.
void ShowLoadingThreadProc(QObject* main_window);
void HideLoadingThreadProc(QObject* main_window);

// The map browser's events reach the window as its ICefBrowserHandler, which overrides
// none of them: pop-ups are cancelled and the page's Js2Cpp calls change nothing.
class CMainFrame : public uikit::CXMLWnd, public ICefBrowserHandler {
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

  // "%X" of a number of seconds read as a UTC time, as the clock labels show it.
  static QString ClockText(int64_t seconds);
  // The text of a language-table row, for message boxes.
  static QString LangText(const char* id);
  // A message box owned by this window, without caption, with an OK button.
  void ShowMessage(const char* text_id);

  int ActionIndex() const { return action_index_; }
  int RateIndex() const { return rate_index_; }
  QString ScanPath() const { return scan_path_; }

  // Opening a recording (MainFrameOpen.cpp): ASF_OpenFile with the entry's paths, the
  // display windows (null: no pictures, as the search reads information), the stored
  // passwords and the AUDIOTYPE setting. The engine's result (0 opened, 3 a password none
  // of the stored ones matches).
  static int32_t OpenRecording(const VideoItem_t& entry, const HWND* windows, int32_t count, int32_t flag,
                               ASF_HANDLE* handle, int32_t hevc);

  // Recording search (MainFrameSearch.cpp). The worker only reads files and the engine;
  // the window's thread stops playback before it starts and takes its finished list.
  void BrowseAndScan(bool alarm_only);
  // Starts the worker over the scan path; false while a search runs (it is refused).
  bool StartSearch();
  bool IsSearching() const;
  // Stops a running search between two files and waits for its worker.
  void CancelSearch();
  // On the worker: the whole search, handed to the window's thread when done.
  void BuildRecordList(const std::string& path, bool alarm_only, const std::atomic<bool>& cancel);
  // Fills the results from the folder, or from the recorder disks for an empty path; false
  // when nothing was found (the window then offers to switch the record type).
  bool SearchPath(const std::string& path, std::vector<SearchFile_t>* results, bool alarm_only,
                  const std::atomic<bool>* cancel);
  // One pattern of one folder (ending with '/'): the items it appended to the results.
  static int ScanFolder(const std::string& folder, const char* pattern, std::vector<SearchFile_t>* results,
                        const std::atomic<bool>* cancel);
  // The information steps of the list builder: 1, or 0 (durationSec 0) when the recording
  // cannot be opened.
  static int32_t ReadEntryInfo(VideoItem_t* entry);
  // An open-file dialog ("All Files(*.*)"); the chosen path, which nothing uses.
  QString PickFile();

  // The download window (MainFrameDownload.cpp): made on the first request, then shown
  // with the entry.
  void ShowDownloadWindow(const VideoItem_t& entry);
  CDownloadWnd* DownloadWindow() const;

  // Recorder disks (MainFrameDisk.cpp). 1 when the segment's channel carries H.265 video.
  static int32_t ProbeHevc(int32_t channel, const MediaPartInfo_t& part, const char* device,
                           const RecordItem_t& record);

  // Recording lists, calendar and day list (MainFrameLists.cpp).
  void BuildCalendar();
  void FillYearMonthCombos();
  void FillCalendar(int year, int month);
  void FillDayList(int year, int month, int day);
  void FillChannelTimeline(int year, int month, int day);
  bool HasRecordingOnDate(int year, int month, int day) const;
  const std::vector<VideoItem_t>& FullList() const { return full_list_; }
  const std::vector<VideoItem_t>& DayList() const { return day_list_; }

  // Playback (MainFramePlayback.cpp). Everything runs on the window's thread; the engine
  // reaches it only by posted messages.
  // Opens the current entry of the day list into the tiles and starts it; false when
  // there is none or the engine refused it (message 10501, none for a password).
  bool OpenAndPlay();
  // Binds tiles 0 to channel count - 1 to the open handle.
  void BindChannels();
  // Unbinds the tiles, stops and closes.
  void StopAll();
  // Stops and closes the handle, when one is open.
  void CloseRecording();
  void ShowRateText();
  static QString RateText(int rate_index);
  // A temporary BMP file of the channel's current picture for the print window: the path
  // (empty when no file could be made) and whether the engine wrote the picture. The file
  // is the caller's to remove, whatever the answer.
  bool CaptureChannelBmp(int channel, QString* path);
  // One per channel of the playing entry, each path whether its capture succeeded or not.
  void CaptureAllChannels(QStringList* paths);
  // The two sliders' notifications: seeking and the timeline's time of day. Always true.
  bool OnSliderNotify(uikit::TNotifyUI& msg);
  // The snapshot of the selected channel as a JPEG file; its path, empty when none was
  // saved.
  QString TakeSnapshot();
  void StartPlay();
  void PostPlayEnd(WPARAM value);
  // The end of a recording: the next entry of the day list plays. `open` names the open
  // that ended; the late end of a recording closed since is ignored.
  void OnPlayEnd(WPARAM value, LPARAM open);
  // A player's picture size changed: its tile takes it and the engine fits its drawing.
  void OnVideoSize(WPARAM index);
  uikit::LRESULT OnResumeMessage();
  // The selected tile's index when the playing entry has that channel, else 0.
  int GetSelectedChannel() const;
  void SetStopButtons(bool playing);
  void EnableMediaControls();

  ASF_HANDLE PlayHandle() const { return play_handle_; }
  int CurrentIndex() const { return current_index_; }
  int SoundChannel() const { return sound_channel_; }
  bool SoundMuted() const { return sound_muted_; }
  // The channel whose sound the window last asked the engine to play; -1 while none plays.
  int PlayingSoundChannel() const { return playing_sound_; }
  const MediaFileInfo_t& FileInfo() const { return file_info_; }
  uint32_t OpenSerial() const { return open_serial_; }

  // The conversion window (MainFrameDialogs.cpp), made on first use, shown with the entry.
  void ShowConverter(const VideoItem_t& entry);

  // Vehicle data (MainFrameVehicle.cpp): the side-data records of the playing recording,
  // on an engine thread; they reach the window as posted heap copies. It reads nothing of
  // the window but the kind of recording fixed when it was opened.
  void OnSideData(int32_t player, const void* record, int32_t length, uint32_t pts_low, uint32_t pts_high);
  // Speed display in tenths of the record's unit (0 km/h, 1 mph): value, gauge, unit.
  void UpdateSpeed(int32_t tenths, int32_t unit);
  // One line of the alarm list: the event's text and time of day.
  void AddAlarmLine(const SYSTEMTIME& time, const QString& text);
  // After a seek: on-screen text line 0 and the four indicators cleared.
  void ResetIndicators();

  // Vehicle position and map (MainFrameMap.cpp).
  // The last fix shown again (after the settings window), with the current map type and unit.
  void RefreshGpsInfo();
  // Sends the car marker to the map page; nothing without the control or its browser.
  void UpdateMapMarker(const QString& marker, const QString& latitude, const QString& longitude, uint16_t heading);
  // Centres the map page (latitude, longitude texts); nothing calls it.
  void SetMapCenter(const QString& first, const QString& second);
  // What the print page draws the map and data line from: the last shown fix's texts
  // (longitude, latitude, "date time speed", " speed unit") and heading in hundredths.
  QString PrintLongitude() const { return longitude_text_; }
  QString PrintLatitude() const { return latitude_text_; }
  QString PrintDataLine() const { return marker_text_; }
  QString PrintSpeed() const { return speed_text_; }
  uint16_t PrintHeading() const { return heading_; }

 protected:
  // The prompt that offers to switch the disk reader build; on Yes the other build is
  // installed, the setting changed and the program restarts. The search calls it on this
  // thread when it found nothing.
  virtual void SwitchRecordType();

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
  // Side data (MainFrameVehicle.cpp).
  void PrepareSideData();
  void DropQueuedSideData();
  void OnSideDataMessage(uint32_t message, WPARAM wparam, LPARAM lparam);
  void OnSpeedInfo(WPARAM wparam);
  void OnGSensorInfo(WPARAM wparam, LPARAM lparam);
  void OnIoEvent(WPARAM wparam, LPARAM lparam);
  // Map (MainFrameMap.cpp).
  bool SendMapMessage(const char* command, const std::string& args_json);
  void OnMapInitTimer();
  void OnGpsInfo(WPARAM wparam);
  void ShowFixTexts(const GpsInfo_t& fix, const QString& latitude, const QString& longitude);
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
  // Search and lists.
  static int32_t BrowseFolderCallback(uikit::CFolderDialog* dialog, uint32_t message, const QString& data,
                                      void* user);
  // The recorder partitions' recordings (MainFrameDisk.cpp); false when no partition was
  // found or the search failed, so the window offers the other disk reader build.
  bool SearchDisks(std::vector<SearchFile_t>* results, const std::atomic<bool>* cancel);
  // Asks the person for a locked partition's password (from the search worker): 1 when a
  // text the check accepted was stored.
  int AskDiskPassword(const std::function<bool(const std::string&)>& check, const std::atomic<bool>* cancel);
  // The loading label with the disk search's percent (negative: the label's own text).
  void ShowSearchProgress(int percent);
  void StopPlaybackForSearch();
  void TakeRecordList(RecordListResult& result, bool nothing_found);
  void RemoveDayRows();
  void OnDayClicked(QWidget* day_button);
  void SelectComboText(const char* name, int value);

  // Playback.
  void OnPlayClock();
  void OnSeekTimer(uint32_t id);
  void PlayAtTimelineSecond(int second);
  void MuteSound();
  void UnmuteSound();
  void PlayTileSound(ASF_HANDLE handle, int channel);
  const VideoItem_t* DayEntry(int index) const;
  void ShowFirstGpsInfo();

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
  uint32_t gps_tick_ = 0;  // when the marker last moved
  GpsInfo_t last_fix_{};   // the newest fix received while playing
  // The kind of recording that plays (SideDataKind), read by the engine's threads.
  std::atomic<int> side_data_kind_{0};
  // Marks posted at each close; side-data messages before the last mark are dropped.
  int side_data_fences_ = 0;
  int dpi_ = 96;
  bool first_paint_traced_ = false;
  QElapsedTimer since_create_;
  std::vector<VideoItem_t> full_list_;  // every recording found, ascending by start
  std::vector<VideoItem_t> day_list_;   // the chosen day's recordings that pass the filters
  std::unique_ptr<CSearchWorker> search_;

  // Playback.
  MediaFileInfo_t file_info_{};
  SYSTEMTIME play_start_{};
  bool sound_muted_ = false;
  int32_t playing_sound_ = -1;
  uint32_t open_serial_ = 0;
  PlayEndTag end_tag_{nullptr, 0};
  std::unique_ptr<CMessageTarget> notice_target_;
  QPointer<CDownloadWnd> download_wnd_;
  CConverterWnd* converter_ = nullptr;  // a child window, deleted with this one
};
