/*
 * Runs the conversion window. It lists a recording's channels with check boxes and fills the sound
 * combo from the checked rows. On start it turns the checked rows, the chosen sound, the entered
 * times and the output folder into a ConvertRequest. A CConvertRun then works through that request
 * on convert_thread_, while its Sink posts every report back to the window's thread, where
 * progress, picture sizes, messages and the run's end are shown. A non-null run_ marks a run in
 * progress; the run and its thread are released together only after the thread is joined, on the
 * run's last report or on shutdown.
 */
#include "player/converter/ConverterWnd.h"

#include <QLabel>
#include <QMetaObject>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "player/converter/ConvertTimes.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "player/uikit/FolderDialog.h"
#include "player/uikit/List.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/Progress.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/Shell.h"

namespace {

const char* const kTimeEdits[6] = {"dtStartHour", "dtStartMin", "dtStartSec", "dtEndHour", "dtEndMin", "dtEndSec"};

QString TwoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString WithFinalSlash(const QString& folder) {
  return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

// Posts what the run reports to the window's thread.
class CConverterWnd::Sink : public IConvertRunSink {
 public:
  explicit Sink(CConverterWnd* window) : window_(window) {}
  void OnConvertReport(int32_t kind, int32_t position_ms) override {
    // Goes through the window's message queue as WM_CONVERT_PROGRESS and is handled by
    // HandleCustomMessage on the window's thread.
    uikit::PostMessage(window_, WM_CONVERT_PROGRESS, static_cast<WPARAM>(kind), static_cast<LPARAM>(position_ms));
  }
  void OnConvertSizes(uint32_t mask, const int32_t* widths, const int32_t* heights) override {
    // The size arrays live on the stack of the open that reports them and are gone before the
    // queued call runs, so kEngineSizes values of each are copied into the lambda.
    std::array<int32_t, kEngineSizes> w{}, h{};
    std::copy(widths, widths + kEngineSizes, w.begin());
    std::copy(heights, heights + kEngineSizes, h.begin());
    CConverterWnd* window = window_;
    QMetaObject::invokeMethod(
        window_, [window, mask, w, h]() { window->ShowResolution(mask, w.data(), h.data()); }, Qt::QueuedConnection);
  }
  void OnConvertMessage(const char* text_id) override {
    CConverterWnd* window = window_;
    // The ids the run sends are string literals, so the pointer stays valid until the queued call
    // runs.
    QMetaObject::invokeMethod(window_, [window, text_id]() { window->ShowMessage(text_id); }, Qt::QueuedConnection);
  }
  void OnConvertFinished(ConvertOutcome outcome) override {
    CConverterWnd* window = window_;
    QMetaObject::invokeMethod(window_, [window, outcome]() { window->OnRunFinished(outcome); }, Qt::QueuedConnection);
  }

 private:
  CConverterWnd* window_;
};

// Without an engine of its own, the window uses the shared engine exports; tests pass theirs here.
CConverterWnd::CConverterWnd(IConvertEngine* engine)
    : uikit::CXMLWnd(QStringLiteral("converter.xml")),
      engine_(engine ? *engine : VorpexConvertEngine()),
      sink_(std::make_unique<Sink>(this)) {}

// Stops and joins any run before the members go, so the thread never calls into a destroyed window
// or run.
CConverterWnd::~CConverterWnd() { Shutdown(); }

void CConverterWnd::Shutdown() {
  if (run_) run_->RequestStop();
  EndConvertThread();  // the thread has stopped and closed the engine's handle
}

void CConverterWnd::EndConvertThread() {
  // Joined before the reset because the thread holds a raw pointer to the run.
  if (convert_thread_.joinable()) convert_thread_.join();
  run_.reset();
}

// Runs on convert_thread_; the run itself stays owned by run_.
void CConverterWnd::ConvertThread(CConvertRun* run) { run->Run(); }

void CConverterWnd::InitWindow() {
  // Clears the recording and the progress base, so the window lists nothing until SetFileInfo.
  entry_ = VideoItem_t{};
  start_ms_ = span_ms_ = 0;
  // The folder keeps a final slash so output names can be appended to it directly.
  output_folder_ = WithFinalSlash(QString::fromStdString(GetAppSettings().GetDownloadFolder()));
  if (auto* label = FindControl<QLabel>(QStringLiteral("edit_output"))) label->setText(output_folder_);
  if (auto* mp4 = FindControl<uikit::COptionUI>(QStringLiteral("option_encmp4"))) mp4->Selected(true);
  SetStartButton(false);
}

void CConverterWnd::SetStartButton(bool converting) {
  QWidget* button = FindControl(QStringLiteral("btn_start"));
  // Text id 11060 while converting and 11059 otherwise. Enabling here also undoes the disabling
  // that StopConvert does while a stop is pending.
  uikit::SetResourceText(button, QString::fromLatin1(converting ? "11060" : "11059"));
  if (button) button->setEnabled(true);
}

void CConverterWnd::ShowMessage(const char* text_id) {
  uikit::MessageBox(this, uikit::CResourceManager::Instance().Text(QString::fromLatin1(text_id)), QString());
}

void CConverterWnd::AddListRow(const QString& label, const QString& resolution, const QString& path, bool checked) {
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_convert"));
  if (!list) return;
  QWidget* row = BuildFromLayout(QStringLiteral("listitem.xml"), list->Body());
  if (!row) return;
  // The row's label, the channel id plus one, is kept as user data for OnSelectChanged to read
  // back when it rebuilds the sound combo.
  uikit::SetUserData(row, label);
  auto set = [row](const char* name, const QString& text) {
    if (auto* l = row->findChild<QLabel*>(QString::fromLatin1(name))) {
      l->setText(text);
      l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
  };
  set("item_label_id", label);
  set("item_label_progress", resolution);
  set("item_label_outtype", path);
  // The start time, end time and status columns are hidden in these rows.
  for (const char* hidden : {"item_label_starttime", "item_label_endtime", "item_label_status"}) {
    if (QWidget* w = row->findChild<QWidget*>(QString::fromLatin1(hidden))) w->hide();
  }
  if (auto* check = row->findChild<uikit::COptionUI*>(QStringLiteral("item_check"))) check->Selected(checked, true);
}

void CConverterWnd::SetFileInfo(const VideoItem_t& entry) {
  // Ignored while a run is going, because ShowResolution reads the channel count from entry_
  // during the run.
  if (run_) return;
  entry_ = entry;
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_convert"));
  auto* audio = FindControl<uikit::CComboUI>(QStringLiteral("combo_channel"));
  if (list) list->RemoveAll();
  if (audio) audio->RemoveAll();
  // A negative channel count lists nothing, and a count above kMaxChannels lists only the first
  // kMaxChannels.
  const int count = std::clamp(entry_.channelCount, 0, kMaxChannels);
  for (int h = 0; h < count; ++h) {
    // The path is read up to its first NUL, at most kPathChars bytes.
    const QString path = QString::fromUtf8(entry_.paths[h], static_cast<int>(strnlen(entry_.paths[h], kPathChars)));
    AddListRow(QString::number(entry_.channelIds[h] + 1), QString(), path, true);
  }
  if (audio && audio->count() > 0) audio->SelectItem(0);

  // A start the platform rejects counts as second 0. A negative duration counts as 0, so the end
  // is never before the start.
  if (!convert_times::ToSeconds(entry_.start, &file_start_)) file_start_ = 0;
  file_end_ = file_start_ + std::max(entry_.durationSec, 0);
  const SYSTEMTIME s = convert_times::FromSeconds(file_start_);
  const SYSTEMTIME e = convert_times::FromSeconds(file_end_);
  char range[96];
  // Only the start's date is shown; the end's time follows it even when the recording runs past
  // midnight.
  std::snprintf(range, sizeof(range), "%04d-%02d-%02d %02d:%02d:%02d - %02d:%02d:%02d", s.wYear, s.wMonth, s.wDay,
                s.wHour, s.wMinute, s.wSecond, e.wHour, e.wMinute, e.wSecond);
  if (auto* label = FindControl<QLabel>(QStringLiteral("edit_fileTime"))) label->setText(QString::fromLatin1(range));
  const int values[6] = {s.wHour, s.wMinute, s.wSecond, e.wHour, e.wMinute, e.wSecond};
  char date[32];
  // Each time edit keeps the end's date as its user data.
  std::snprintf(date, sizeof(date), "%04d-%02d-%02d", e.wYear, e.wMonth, e.wDay);
  for (int i = 0; i < 6; ++i) {
    QWidget* edit = FindControl(QString::fromLatin1(kTimeEdits[i]));
    uikit::SetControlText(edit, TwoDigits(values[i]));
    uikit::SetUserData(edit, QString::fromLatin1(date));
  }
  if (auto* bar = FindControl<uikit::CProgressUI>(QStringLiteral("progress_convert"))) bar->SetValue(0);
}

void CConverterWnd::Notify(uikit::TNotifyUI& msg) {
  if (msg.type == QLatin1String("click")) {
    // Click names are lowercased before OnClick compares them.
    OnClick(uikit::ControlName(msg.sender).toLower());
  } else if (msg.type == QLatin1String("selectchanged")) {
    OnSelectChanged(msg);
  } else if (msg.type == QLatin1String("itemclick")) {
    OnItemClick(msg);
  } else if (msg.type == QLatin1String("predropdown") || msg.type == QLatin1String("itemselect")) {
    OnNotifyIgnored(msg);
  }
}

// The rows are chosen with their check boxes and the sound with its combo's selection,
// which BuildRequest reads when the run starts.
void CConverterWnd::OnItemClick(uikit::TNotifyUI&) {}
void CConverterWnd::OnNotifyIgnored(uikit::TNotifyUI&) {}

void CConverterWnd::OnSelectChanged(uikit::TNotifyUI& msg) {
  if (uikit::ControlName(msg.sender) != QLatin1String("item_check")) return;
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_convert"));
  auto* audio = FindControl<uikit::CComboUI>(QStringLiteral("combo_channel"));
  if (!list || !audio) return;
  audio->RemoveAll();
  int checked = 0;
  for (int i = 0; i < list->GetCount(); ++i) {
    QWidget* row = list->GetItemAt(i);
    auto* check = row->findChild<uikit::COptionUI*>(QStringLiteral("item_check"));
    if (!check || !check->IsSelected()) continue;
    const QString label = uikit::UserData(row);
    // Tag = label - 1 gives back the channel id: a checked row labelled "3" adds item "3" with tag
    // 2, which BuildRequest compares with channelIds.
    audio->AddItem(label, QString(), label.toInt() - 1, 30);
    ++checked;
  }
  if (checked > 0) audio->SelectItem(0);
  // With two or more channels checked, the one-file MP4 option is selected, so a later start tiles
  // them into one file unless that option is changed back.
  if (checked >= 2) {
    if (auto* mp4 = FindControl<uikit::COptionUI>(QStringLiteral("option_encmp4"))) mp4->Selected(true, true);
  }
}

void CConverterWnd::OnClick(const QString& name) {
  if (name == QLatin1String("btn_start")) {
    // The start button doubles as the stop button while run_ exists.
    if (run_) {
      StopConvert();
    } else {
      ConvertProc();
    }
  } else if (name == QLatin1String("btn_output_browser")) {
    BrowseOutput();
  } else if (name == QLatin1String("btn_output_open")) {
    uikit::OpenFolder(output_folder_);
  }
  // closebtn, maxbtn and restorebtn: the kit's caption handling (closing hides, below).
}

void CConverterWnd::BrowseOutput() {
  const QString folder =
      uikit::CFolderDialog::Browse(this, QStringLiteral("10101"), output_folder_, &uikit::FolderStatusCallBack, this);
  // An empty result keeps the previous folder.
  if (folder.isEmpty()) return;
  output_folder_ = folder;
  if (auto* label = FindControl<QLabel>(QStringLiteral("edit_output"))) label->setText(output_folder_);
}

void CConverterWnd::StopConvert() {
  if (!run_) return;
  // The conversion thread stops the engine; the button comes back when the run has ended.
  run_->RequestStop();
  if (QWidget* button = FindControl(QStringLiteral("btn_start"))) button->setEnabled(false);
}

void CConverterWnd::ConvertProc() {
  ConvertRequest request;
  // Nothing starts when BuildRequest fails; it has already shown the reason.
  if (!BuildRequest(&request)) return;
  OpenConvert(std::move(request));
}

void CConverterWnd::OpenConvert(ConvertRequest request) {
  if (run_) return;
  // The stored passwords are read afresh for each run.
  request.passwords = GetAppSettings().PasswordList();
  // Kept for HandleCustomMessage, which turns engine positions into percentages against them.
  start_ms_ = request.start_ms;
  span_ms_ = request.end_ms - request.start_ms;
  if (auto* bar = FindControl<uikit::CProgressUI>(QStringLiteral("progress_convert"))) bar->SetValue(0);
  SetStartButton(true);
  // run_ is set before the thread starts, so a stop click in the run's first moments already finds
  // it.
  run_ = std::make_unique<CConvertRun>(engine_, *sink_, std::move(request));
  convert_thread_ = std::thread(&CConverterWnd::ConvertThread, run_.get());
}

bool CConverterWnd::BuildRequest(ConvertRequest* request) {
  auto* audio = FindControl<uikit::CComboUI>(QStringLiteral("combo_channel"));
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_convert"));
  // Message 11088 covers both a missing sound choice and, below, no checked row.
  if (!audio || audio->GetCurSel() < 0 || !list) {
    ShowMessage("11088");
    return false;
  }
  // The tag is the chosen sound's channel id, as OnSelectChanged stored it.
  const int32_t audio_tag = static_cast<int32_t>(audio->ItemTag(audio->GetCurSel()));
  const bool one_file = FindControl<uikit::COptionUI>(QStringLiteral("option_encmp4")) &&
                        FindControl<uikit::COptionUI>(QStringLiteral("option_encmp4"))->IsSelected();

  // The checked rows, in order.
  std::vector<int> rows;
  // Only rows backed by both a list item and a channel of entry_ are read.
  const int count = std::min({list->GetCount(), std::clamp(entry_.channelCount, 0, kMaxChannels)});
  for (int h = 0; h < count; ++h) {
    auto* check = list->GetItemAt(h)->findChild<uikit::COptionUI*>(QStringLiteral("item_check"));
    if (check && check->IsSelected()) rows.push_back(h);
  }
  if (rows.empty()) {
    ShowMessage("11088");
    return false;
  }

  auto edit_text = [this](int i) {
    return uikit::ControlText(FindControl(QString::fromLatin1(kTimeEdits[i]))).toStdString();
  };
  // Non-digit edits become 0 and long numbers become 99999, which makes the text too long for
  // ParseDateTime, so PlaceTimeOfDay rejects it.
  const std::string start_text = convert_times::TimeOfDayText(edit_text(0), edit_text(1), edit_text(2));
  const std::string end_text = convert_times::TimeOfDayText(edit_text(3), edit_text(4), edit_text(5));
  int64_t start = 0, end = 0;
  // Message 11092 covers a text that is not a time and a span that lies outside the recording or
  // runs backwards.
  if (!convert_times::PlaceTimeOfDay(start_text, file_start_, file_end_, &start) ||
      !convert_times::PlaceTimeOfDay(end_text, file_start_, file_end_, &end) ||
      !convert_times::SpanInsideRecording(start, end, file_start_, file_end_)) {
    ShowMessage("11092");
    return false;
  }
  // Offsets count from the recording's start: with the file starting at 10:00:00 and the start at
  // 10:01:30, start_ms is 90000.
  request->start_ms = static_cast<int32_t>((start - file_start_) * 1000);
  request->end_ms = static_cast<int32_t>((end - file_start_) * 1000);
  request->output_folder = WithFinalSlash(output_folder_).toStdString();

  if (one_file) {
    ConvertFile file;
    file.reencode = 1;
    for (int h : rows) {
      // The sound's slot is the checked row whose channel id matches the tag; with no match it
      // stays at slot 0.
      if (entry_.channelIds[h] == audio_tag) file.audio_row = h;
      file.mask |= 1u << h;
      std::memcpy(file.paths[h], entry_.paths[h], MAX_PATH);
      ++file.count;
    }
    // The one file is named after the recording of the sound's slot.
    file.source_path.assign(entry_.paths[file.audio_row], strnlen(entry_.paths[file.audio_row], kPathChars));
    request->files.push_back(std::move(file));
  } else {
    // One file per checked row, each carrying its own sound. Setting row makes ReserveOutputFile
    // add "_<row>" and use the .avi ending.
    for (int h : rows) {
      ConvertFile file;
      file.mask = 1u << h;
      file.audio_row = h;
      file.row = h;
      file.count = 1;
      std::memcpy(file.paths[h], entry_.paths[h], MAX_PATH);
      file.source_path.assign(entry_.paths[h], strnlen(entry_.paths[h], kPathChars));
      request->files.push_back(std::move(file));
    }
  }
  return true;
}

void CConverterWnd::OnRunFinished(ConvertOutcome outcome) {
  // A finish that arrives once run_ is already released does nothing.
  if (!run_) return;
  EndConvertThread();  // the run has handed over its last word and its thread ends
  SetStartButton(false);
  // Only success gets a message here; a failed file already sent its own message, and a stop gets
  // none.
  if (outcome == ConvertOutcome::kSucceeded) ShowMessage("11082");
}

void CConverterWnd::ShowResolution(uint32_t mask, const int32_t* widths, const int32_t* heights) {
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_convert"));
  if (!list) return;
  // The engine gives one size per source, in the order of the mask's set bits. With mask 0b1010,
  // source 0 goes to bit 1 and row label "2", and source 1 goes to bit 3 and label "4".
  const int sources = std::min(std::clamp(entry_.channelCount, 0, kMaxChannels), kEngineSizes);
  int bit = 0;
  for (int i = 0; i < sources; ++i) {
    while (bit < 16 && !(mask & (1u << bit))) ++bit;
    if (bit >= 16) break;
    const int32_t height = heights[i] == 1088 ? 1080 : heights[i];
    SetRowResolution(QString::number(bit + 1), QStringLiteral("%1 X %2").arg(widths[i]).arg(height));
    ++bit;
  }
}

void CConverterWnd::SetRowResolution(const QString& label, const QString& text) {
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_convert"));
  if (!list) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    auto* id = list->GetItemAt(i)->findChild<QLabel*>(QStringLiteral("item_label_id"));
    // Every row that carries the label is updated, not only the first.
    if (id && id->text() == label) {
      if (auto* res = list->GetItemAt(i)->findChild<QLabel*>(QStringLiteral("item_label_progress"))) {
        res->setText(text);
      }
    }
  }
}

void CConverterWnd::CloseConvert() {
  // Only asks for a stop; the thread is joined when the run reports its end.
  if (run_) run_->RequestStop();
}

void CConverterWnd::PostConvertProgress(int32_t kind, int32_t position_ms) {
  // Posts the same message the sink does, so HandleCustomMessage treats both sources alike.
  uikit::PostMessage(this, WM_CONVERT_PROGRESS, static_cast<WPARAM>(kind), static_cast<LPARAM>(position_ms));
}

uikit::LRESULT CConverterWnd::HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) {
  handled = false;
  if (message == uikit::WM_CLOSE) {
    // Closing only hides the window: it keeps its recording and any run going.
    handled = true;
    hide();
    return 0;
  }
  // Progress that arrives with no run, such as after OnRunFinished, is dropped.
  if (message != WM_CONVERT_PROGRESS || !run_) return 0;
  auto* bar = FindControl<uikit::CProgressUI>(QStringLiteral("progress_convert"));
  if (!bar) return 0;
  // lparam is narrowed back to 32 bits so that a negative position keeps its sign.
  const int64_t position = static_cast<int32_t>(lparam);
  if (wparam == 1) {
    // A finished report (1) sets the bar to 100 once the position has reached start plus span, and
    // to 0 otherwise. An unfinished report (2) leaves the bar as it is.
    bar->SetValue(position - start_ms_ < span_ms_ ? 0 : 100);
  } else if (wparam == 0) {
    bar->SetValue(convert_times::ProgressPercent(position, start_ms_, span_ms_));
  }
  return 0;
}
