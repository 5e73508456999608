// The conversion window: turns a time span of one recording into AVI files, either one
// file of all checked channels tiled and re-encoded (named ".mp4") or one file per checked
// channel with its video copied (".avi"). Created once by the main window, shown (not
// modal) and handed the recording with SetFileInfo; closing it only hides it.
//
// The window's thread gathers and checks what the person chose (ConvertProc) and opens the
// conversion (OpenConvert): a run (see ConvertRun.h) on a conversion thread of the window
// (ConvertThread), which alone owns the engine's convert handle; that thread and the
// engine's callback only post back. Start and Stop share one button; one run at a time.
#pragma once
#include <QString>
#include <memory>
#include <thread>

#include "player/converter/ConvertRun.h"
#include "player/search/SearchTypes.h"
#include "player/uikit/XmlWindow.h"

constexpr uint32_t WM_CONVERT_PROGRESS = 5120;  // wParam: report kind; lParam: position in ms

class CConverterWnd : public uikit::CXMLWnd {
  Q_OBJECT

 public:
  // `engine`: the engine's exports unless a test gives its own.
  explicit CConverterWnd(IConvertEngine* engine = nullptr);
  // A run still going is stopped and waited for.
  ~CConverterWnd() override;
  QString GetWindowClassName() const { return QStringLiteral("ConverterWnd"); }

  // Fills the window from a recording entry: one checked row per channel, the recording's
  // time range as the span. Ignored while a run goes.
  void SetFileInfo(const VideoItem_t& entry);
  bool IsConverting() const { return run_ != nullptr; }
  // Stops a run and waits for its thread (the program is closing).
  void Shutdown();

  // A list row from "listitem.xml": channel label (also its user data), resolution text,
  // path, check state (set with notification).
  void AddListRow(const QString& label, const QString& resolution, const QString& path, bool checked);
  // The picture sizes of an open: the i-th set bit of the mask names the row of source i.
  void ShowResolution(uint32_t mask, const int32_t* widths, const int32_t* heights);

  // Offered, not called by the window itself: asks a run to stop (its worker closes the
  // handle); posts a progress report to the window; sets the resolution text of the row
  // whose channel label is `label`.
  void CloseConvert();
  void PostConvertProgress(int32_t kind, int32_t position_ms);
  void SetRowResolution(const QString& label, const QString& text);

  QString OutputFolder() const { return output_folder_; }

 protected:
  void InitWindow() override;
  void Notify(uikit::TNotifyUI& msg) override;
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) override;

 private:
  class Sink;
  void OnClick(const QString& name);
  void OnSelectChanged(uikit::TNotifyUI& msg);
  // A click on a row or an open or choice of a combo: nothing in this window.
  void OnItemClick(uikit::TNotifyUI& msg);
  void OnNotifyIgnored(uikit::TNotifyUI& msg);
  // The Start button without a run: the person's choices, checked (a message when they make
  // no conversion), become a conversion that OpenConvert starts.
  void ConvertProc();
  // The request of the person's choices; false (with the message shown) when they do not
  // make one.
  bool BuildRequest(ConvertRequest* request);
  // Starts the conversion of a request with the stored passwords: a run on a new conversion
  // thread, which opens each output's sources with them.
  void OpenConvert(ConvertRequest request);
  // The button while a run goes: the run stops (its thread stops and closes the engine's
  // handle, keeping the file as far as it got); the button offers Start again once the run
  // has ended.
  void StopConvert();
  // The conversion thread's procedure: the run from its first open to its last close.
  static void ConvertThread(CConvertRun* run);
  // Waits for the conversion thread and drops its run.
  void EndConvertThread();
  void OnRunFinished(ConvertOutcome outcome);
  void ShowMessage(const char* text_id);
  void SetStartButton(bool converting);
  void BrowseOutput();

  IConvertEngine& engine_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<CConvertRun> run_;
  std::thread convert_thread_;  // runs run_; joined before run_ goes
  VideoItem_t entry_{};
  int64_t file_start_ = 0, file_end_ = 0;  // zone-free seconds (see ConvertTimes.h)
  int32_t start_ms_ = 0, span_ms_ = 0;     // of the run going
  QString output_folder_;
};
