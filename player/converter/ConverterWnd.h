// The conversion window: turns a time span of one recording into AVI files, either one
// file of all checked channels tiled and re-encoded (named ".mp4") or one file per checked
// channel with its video copied (".avi"). Created once by the main window, shown (not
// modal) and handed the recording with SetFileInfo; closing it only hides it.
//
// The window's thread gathers and checks what the person chose and starts a run (see
// ConvertRun.h) whose worker owns the engine's convert handle; the worker and the engine's
// callback only post back. Start and Stop share one button; one run at a time.
#pragma once
#include <QString>
#include <memory>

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
  // Stops a run and waits for it (the program is closing).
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
  void OnStartButton();
  // The request of the person's choices; false (with the message shown) when they do not
  // make one.
  bool BuildRequest(ConvertRequest* request);
  void OnRunFinished(ConvertOutcome outcome);
  void ShowMessage(const char* text_id);
  void SetStartButton(bool converting);
  void BrowseOutput();

  IConvertEngine& engine_;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<CConvertRun> run_;
  VideoItem_t entry_{};
  int64_t file_start_ = 0, file_end_ = 0;  // zone-free seconds (see ConvertTimes.h)
  int32_t start_ms_ = 0, span_ms_ = 0;     // of the run going
  QString output_folder_;
};
