// Playback control: the main window drives the engine's play handle here. It opens the
// chosen entry of the day list with all its channels into the tiles, registers the
// engine's callbacks (which only post), runs the play clock, pauses, seeks, switches and
// mutes the sound, takes snapshots and captures, plays the next entry when one ends, and
// stops and closes. All of it runs on the window's thread.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <algorithm>

#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/mainframe/Snapshot.h"
#include "player/settings/AppSettings.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/List.h"

using namespace mainmsg;
using uikit::LRESULT;

namespace {

// The engine's callbacks run on its threads with its locks held: they post and return.
int32_t DisplayCallBackProc(int32_t, HDC, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t, void*) { return 0; }

// Engine callback for side-data records. `user` is the CMainFrame registered in OpenAndPlay, and
// OnSideData turns each record into heap copies posted to the window, so nothing here touches a
// widget.
int32_t BFrameCallBackProc(int32_t player, const void* record, int32_t length, uint32_t pts_low, uint32_t pts_high,
                           void* user) {
  static_cast<CMainFrame*>(user)->OnSideData(player, record, length, pts_low, pts_high);
  return 0;
}

// `user` is the frame's end_tag_, filled before registration in OpenAndPlay. Its open serial
// travels in lParam so OnPlayEnd can tell this recording's end from that of one closed since.
int32_t EndCallBackProc(int32_t value, void* user) {
  const PlayEndTag* tag = static_cast<const PlayEndTag*>(user);
  uikit::PostMessage(tag->window, WM_PLAY_END, static_cast<WPARAM>(value), static_cast<LPARAM>(tag->open));
  return 0;
}

// Seconds since midnight, e.g. 13:05:07 gives 46800 + 300 + 7 = 47107; PlayAtTimelineSecond
// compares day-list starts on this scale.
int SecondsOfDay(const SYSTEMTIME& t) { return t.wHour * 3600 + t.wMinute * 60 + t.wSecond; }

// Grid size for a channel count: 0 or 1 gives one tile, 2 to 4 give 4 tiles, and 5 or more give 9.
int TileCountFor(int channels) { return channels <= 1 ? 1 : channels <= 4 ? 4 : 9; }

// The wait cursor while a recording opens.
class WaitCursor {
 public:
  // Set on construction and restored on destruction, so every return from OpenAndPlay, early or
  // late, puts the cursor back. Copying is deleted so each set has exactly one restore.
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Rate and frame-step buttons of other layouts; the main layout holds none of them.
const char* const kExtraMediaControls[] = {"btnSlow", "btnFast", "btnFrameStep", "btnFrameBack"};

}  // namespace

int32_t EmptyProc8(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, void*) { return 0; }
int32_t EmptyProc4(int32_t, int32_t, int32_t, void*) { return 0; }

const VideoItem_t* CMainFrame::DayEntry(int index) const {
  if (index < 0 || index >= DayListSize()) return nullptr;
  return &day_list_[static_cast<size_t>(index)];
}

// Closes whatever plays, then opens the day-list entry at current_index_ with one display window
// per channel and starts it. It returns false when there is no such entry, no tile layout, or the
// engine refuses the file; callers follow a true return with BindChannels.
bool CMainFrame::OpenAndPlay() {
  WaitCursor wait;
  StopAll();
  const VideoItem_t* current = DayEntry(current_index_);
  if (!current || !tile_layout_) return false;
  // Copied by value, so the rest of the method reads its own entry rather than a pointer into
  // day_list_.
  const VideoItem_t entry = *current;
  play_start_ = entry.start;

  ASF_HANDLE handle = nullptr;
  const int32_t result =
      OpenRecording(entry, tile_layout_->DisplayWindows(), entry.channelCount, 1, &handle, entry.hevc);
  if (result != 0 || !handle) {
    // A recording that needs a password no stored entry matches fails without a word.
    if (result != 3) ShowMessage("10501");
    return false;
  }
  play_handle_ = handle;
  // Each successful open bumps the serial, and end_tag_ carries it to EndCallBackProc, so end
  // notices of an earlier opening can be recognised as stale.
  ++open_serial_;
  end_tag_ = PlayEndTag{this, open_serial_};

  fix_shown_ = 0;
  // The side-data kind is stored before the callbacks are registered, since OnSideData reads it on
  // the engine's thread from the first record on.
  PrepareSideData();
  ASF_SetMsgInitDraw(handle, notice_target_->Target(), WM_VIDEO_SIZE);
  file_info_ = MediaFileInfo_t{};
  ASF_GetFileInfo(handle, &file_info_);
  ASF_GetTerminalInfo(handle, reinterpret_cast<TerminalInfo_t*>(terminal_info_));
  ShowFirstGpsInfo();
  ASF_SetDisplayCallBack(handle, this, &DisplayCallBackProc);
  ASF_SetBFrameCallBack(handle, this, &BFrameCallBackProc);
  ASF_SetEndCallBack(handle, &end_tag_, &EndCallBackProc);

  if (position_slider_) {
    // The slider range is in milliseconds. The multiply runs in 64 bits, e.g. 3600 s gives
    // 3600000, and only the product is narrowed to int.
    position_slider_->SetMaxValue(static_cast<int>(static_cast<int64_t>(file_info_.total_seconds) * 1000));
    position_slider_->SetValue(0);
  }
  if (auto* alarms = FindControl<uikit::CListUI>(QStringLiteral("warmList"))) alarms->RemoveAll();

  ASF_Play(handle);
  SetTimer(kTimerPlayClock, 1000);

  // A sound channel the new recording lacks falls back to 0, e.g. channel 5 remembered from a
  // 9-channel file when a 4-channel one opens.
  if (sound_channel_ >= entry.channelCount) sound_channel_ = 0;
  // While "Muted" shows, the recording opens silent.
  if (!sound_muted_) {
    ASF_PlaySound(handle, sound_channel_);
    playing_sound_ = sound_channel_;
  }
  tile_layout_->SetTileCount(TileCountFor(entry.channelCount));
  tile_layout_->SetChannelCount(entry.channelCount);
  return true;
}

// Attaches tile i to channel i of the open handle, for at most kMaxTiles tiles. It then clears
// both clock labels and shows Pause in place of Play.
void CMainFrame::BindChannels() {
  if (!play_handle_ || !tile_layout_) return;
  const int count = std::min(tile_layout_->GetChannelCount(), CPlayerLayoutUI::kMaxTiles);
  for (int i = 0; i < count; ++i) {
    if (CPlayerUI* tile = tile_layout_->GetPlayer(i)) tile->Bind(play_handle_, i);
  }
  ResetPlayControls(true);
}

// Tiles drop their bindings while the handle is still open; only then is the recording closed and
// the controls set to the stopped state with Play shown.
void CMainFrame::StopAll() {
  if (tile_layout_) {
    const int count = std::min(tile_layout_->GetChannelCount(), CPlayerLayoutUI::kMaxTiles);
    for (int i = 0; i < count; ++i) {
      if (CPlayerUI* tile = tile_layout_->GetPlayer(i)) tile->Unbind();
    }
  }
  CloseRecording();
  ResetPlayControls(false);
}

void CMainFrame::CloseRecording() {
  if (!play_handle_) return;
  fix_shown_ = 0;
  // All three timers die with the recording, so a pending seek step cannot stop or start sound on
  // the next recording's handle.
  KillTimer(kTimerPlayClock);
  KillTimer(kTimerSeekStopSound);
  KillTimer(kTimerSeekPlaySound);
  ASF_Stop(play_handle_);
  ASF_CloseFile(play_handle_);
  play_handle_ = nullptr;
  // The fence is posted only once the handle is closed, which is the order the fence relies on.
  DropQueuedSideData();
  playing_sound_ = -1;
  if (auto* chart = FindControl<CChartViewUI>(QStringLiteral("chartview"))) {
    for (int key = 0; key < 3; ++key) chart->ClearSeries(key);
  }
  // Index 4 is the normal rate, which RateText renders as an empty string.
  rate_index_ = 4;
}

// Resumes an open recording and restarts the one-second clock; it does nothing without a handle.
void CMainFrame::StartPlay() {
  if (!play_handle_) return;
  ASF_Play(play_handle_);
  SetTimer(kTimerPlayClock, 1000);
}

// Play and Pause swap visibility only when the layout holds both buttons.
void CMainFrame::SetStopButtons(bool playing) {
  QWidget* play = FindControl(QStringLiteral("btnPlay"));
  QWidget* pause = FindControl(QStringLiteral("btnPause"));
  if (play && pause) {
    play->setVisible(!playing);
    pause->setVisible(playing);
  }
}

void CMainFrame::UpdatePlayButtons(bool playing) {
  SetStopButtons(playing);
  if (!playing || !tile_layout_) return;
  // Shown tiles whose binding plays show their display windows again.
  for (int i = 0; i < tile_layout_->GetTileCount() && i < tile_layout_->PlayerCount(); ++i) {
    CPlayerUI* tile = tile_layout_->GetPlayer(i);
    if (tile && tile->IsPlaying()) tile->Play();
  }
}

void CMainFrame::ResetPlayControls(bool playing) {
  if (elapsed_label_) elapsed_label_->clear();
  if (clock_label_) clock_label_->clear();
  UpdatePlayButtons(playing);
}

LRESULT CMainFrame::OnResumeMessage() {
  UpdatePlayButtons(true);
  return 1;
}

// Enables and shows each extra rate and frame-step button the current layout defines; names it
// lacks are skipped.
void CMainFrame::EnableMediaControls() {
  for (const char* name : kExtraMediaControls) {
    if (QWidget* w = FindControl(QString::fromLatin1(name))) {
      w->setEnabled(true);
      w->show();
    }
  }
}

// A selected tile beyond the channel count gives channel 0, e.g. tile 6 of a 9-tile grid playing 5
// channels.
int CMainFrame::GetSelectedChannel() const {
  if (!tile_layout_) return 0;
  const int index = tile_layout_->GetSelectedIndex();
  return index < tile_layout_->GetChannelCount() ? index : 0;
}

// Runs each second on kTimerPlayClock. The engine's position is in milliseconds: a start of
// 08:00:00 and position 65400 give s = 65 and clock = 28800 + 65 = 28865, which is shown as wall
// time on the clock and timeline, with 65 s as elapsed time.
void CMainFrame::OnPlayClock() {
  if (!play_handle_ || file_info_.total_seconds == 0) return;
  int32_t position = 0;
  ASF_GetPlayTime(play_handle_, &position);
  const int64_t s = position / 1000;
  const int64_t clock = file_info_.start.wHour * 3600 + file_info_.start.wMinute * 60 + file_info_.start.wSecond + s;
  if (clock_label_) clock_label_->setText(CMainFrame::ClockText(clock));
  if (elapsed_label_) elapsed_label_->setText(CMainFrame::ClockText(s));
  if (timeline_) timeline_->SetThumb(static_cast<int>(clock));
  if (position_slider_) position_slider_->SetValue(position);
}

bool CMainFrame::OnSliderNotify(uikit::TNotifyUI& msg) {
  // Only value changes act; the function returns true in every case.
  if (msg.type != QLatin1String("valuechanged")) return true;
  const QString which = uikit::UserData(msg.sender);
  if (which == QLatin1String("sliderVideoPlayer")) {
    if (!play_handle_ || !position_slider_) return true;
    // Slider values are milliseconds, the same scale as the maximum set in OpenAndPlay.
    ASF_SetPlayTime(play_handle_, position_slider_->value());
    ResetIndicators();
    // The sound stops 300 ms after the seek and channel 0's starts 300 ms later, on
    // timers: the window's thread does not wait.
    KillTimer(kTimerSeekPlaySound);
    // Clearing the pending play step before rearming the stop step makes a seek inside an earlier
    // seek's 600 ms window restart the sequence rather than interleave with it.
    SetTimer(kTimerSeekStopSound, kSeekSoundDelayMs);
  } else if (which == QLatin1String("sliderPlay")) {
    // Dragging the timeline only previews its second on the clock label; nothing opens or seeks
    // here.
    if (timeline_ && clock_label_) clock_label_->setText(CMainFrame::ClockText(timeline_->value()));
  }
  return true;
}

// Each seek timer fires once because it is killed on entry. The stop step arms the play step, and
// the play step does nothing while muted; both end quietly if the recording closed meanwhile.
void CMainFrame::OnSeekTimer(uint32_t id) {
  KillTimer(id);
  if (!play_handle_) return;
  if (id == kTimerSeekStopSound) {
    ASF_StopSound(play_handle_);
    playing_sound_ = -1;
    SetTimer(kTimerSeekPlaySound, kSeekSoundDelayMs);
  } else if (id == kTimerSeekPlaySound && !sound_muted_) {
    // After a seek the sound goes on with channel 0; the sound channel keeps its value.
    ASF_PlaySound(play_handle_, 0);
    playing_sound_ = 0;
  }
}

// Opens the first day-list entry whose span [start, start + duration] holds the second, then seeks
// into it. For example, start 47107, duration 60 and second 47137 seek to 30000 ms. With no match,
// playback is unchanged; a failed open returns without trying later entries.
void CMainFrame::PlayAtTimelineSecond(int second) {
  for (int i = 0; i < DayListSize(); ++i) {
    const VideoItem_t* entry = DayEntry(i);
    const int start = SecondsOfDay(entry->start);
    if (start > second || start + entry->durationSec < second) continue;
    current_index_ = action_index_ = i;
    if (OpenAndPlay()) {
      BindChannels();
      ASF_SetPlayTime(play_handle_, (second - start) * 1000);
    }
    return;
  }
}

// Muting stops the engine's sound and swaps the volume button for the muted one; sound_channel_
// keeps its value for later.
void CMainFrame::MuteSound() {
  if (play_handle_) ASF_StopSound(play_handle_);
  sound_muted_ = true;
  playing_sound_ = -1;
  SetButtonVisible("btnVolume", false);
  SetButtonVisible("btnVolumeZero", true);
}

// Unmuting plays the selected tile's channel, which becomes the new sound_channel_. With nothing
// open, only the flag and the buttons change.
void CMainFrame::UnmuteSound() {
  sound_muted_ = false;
  if (play_handle_ && tile_layout_) {
    sound_channel_ = tile_layout_->GetSelectedIndex();
    ASF_PlaySound(play_handle_, sound_channel_);
    playing_sound_ = sound_channel_;
  }
  SetButtonVisible("btnVolumeZero", false);
  SetButtonVisible("btnVolume", true);
}

// A pressed tile plays its channel's sound, unless the sound is muted.
void CMainFrame::PlayTileSound(ASF_HANDLE handle, int channel) {
  if (sound_muted_ || !handle) return;
  ASF_PlaySound(handle, channel);
  playing_sound_ = channel;
}

// Rate index 4 is 1x and gives no text. Each step up doubles and each step down halves: 6 gives
// "4x", 2 gives "1/4x".
QString CMainFrame::RateText(int r) {
  if (r >= 5) return QString::asprintf("%dx", 1 << (r - 4));
  if (r < 4) return QString::asprintf("1/%dx", 1 << (4 - r));
  return QString();
}

// Draws the current rate on the video through the engine; at index 4 the text is empty.
void CMainFrame::ShowRateText() {
  if (!play_handle_) return;
  const QByteArray text = RateText(rate_index_).toUtf8();
  ASF_ShowOSDText(play_handle_, -1, 0, text.constData(), 10, 30, 0, 255);
}

// Captures the selected tile's channel to a temporary BMP, which `temp` removes on every return,
// and saves it as a JPEG named by the current time and the 1-based channel. It returns an empty
// string on any failure, including a selected tile with no channel.
QString CMainFrame::TakeSnapshot() {
  if (!play_handle_ || !tile_layout_) return QString();
  const int index = tile_layout_->GetSelectedIndex();
  if (index >= tile_layout_->GetChannelCount()) return QString();
  const QString name = snapshot::BaseName(QDateTime::currentDateTime(), index + 1);
  CAppSettings& settings = GetAppSettings();
  const QString prefix = snapshot::FolderPrefix(settings.GetSnapshotFolder(), settings.ProgramFolder());
  snapshot::TempBmpFiles temp;
  const QString bmp = temp.Make();
  if (bmp.isEmpty()) return QString();
  if (ASF_CaptureBMP(play_handle_, index, QFile::encodeName(bmp).constData()) != 0) return QString();
  return snapshot::SaveJpeg(bmp, prefix, name);
}

// Writes the channel's picture to a new temporary BMP and reports whether the engine captured it.
// Nothing here removes that file, so the caller owns the path.
bool CMainFrame::CaptureChannelBmp(int channel, QString* path) {
  *path = snapshot::MakeTempBmp();
  if (path->isEmpty() || !play_handle_) return false;
  return ASF_CaptureBMP(play_handle_, channel, QFile::encodeName(*path).constData()) == 0;
}

// Collects the temporary BMP paths in channel order, skipping a channel only when no temporary
// file could be made for it.
void CMainFrame::CaptureAllChannels(QStringList* paths) {
  if (!tile_layout_) return;
  for (int channel = 0; channel < tile_layout_->GetChannelCount(); ++channel) {
    QString path;
    CaptureChannelBmp(channel, &path);
    if (!path.isEmpty()) paths->push_back(path);
  }
}

// Carries the current open serial, so OnPlayEnd treats the message as the end of the recording now
// open.
void CMainFrame::PostPlayEnd(WPARAM value) {
  uikit::PostMessage(this, WM_PLAY_END, value, static_cast<LPARAM>(open_serial_));
}

// A closed recording or a stale serial ignores the notice. Otherwise the next day-list entry opens
// and is bound, e.g. the end of entry 2 of 5 opens entry 3.
void CMainFrame::OnPlayEnd(WPARAM, LPARAM open) {
  if (!play_handle_ || static_cast<uint32_t>(open) != open_serial_) return;
  // At the end of the day list the recording stays open at its end.
  if (current_index_ + 1 >= DayListSize()) return;
  current_index_ = action_index_ = current_index_ + 1;
  if (OpenAndPlay()) BindChannels();
}

// The index comes from the engine's WM_VIDEO_SIZE and must name an existing channel. The max with
// 0 keeps a negative count from becoming a huge unsigned bound.
void CMainFrame::OnVideoSize(WPARAM index) {
  if (!play_handle_ || !tile_layout_ || index >= static_cast<WPARAM>(std::max(tile_layout_->GetChannelCount(), 0))) {
    return;
  }
  int32_t width = CPlayerUI::kDefaultVideoWidth;
  int32_t height = CPlayerUI::kDefaultVideoHeight;
  ASF_GetVideoSize(play_handle_, static_cast<int32_t>(index), &width, &height);
  if (CPlayerUI* tile = tile_layout_->GetPlayer(static_cast<int>(index))) tile->SetVideoSize(width, height);
  ASF_AdjustedWndRect(play_handle_);
}
