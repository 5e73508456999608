/*
 * Builds and drives the download window's task rows. SetFileInfo turns the chosen entry into rows:
 * one row for a recording of files (key -1), or one row per disk channel keyed by its channel id.
 * StartDownload hands the checked rows to the embedded exporter as jobs and starts it. The
 * exporter's worker posts progress, job-end and done messages, and HandleCustomMessage routes them
 * to handlers that rewrite the checked rows' progress and status. ended_ and stopping_ are the
 * state that picks a row's status: an ended job's outcome comes before the stop text, which comes
 * before the running text.
 */
#include "player/download/DownloadWnd.h"

#include <QFile>
#include <QLabel>
#include <cstring>

#include "common/utility.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Controls.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/DateTimeText.h"
#include "player/uikit/FolderDialog.h"
#include "player/uikit/List.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/Shell.h"
#include "player/uikit/TabPages.h"

namespace {

// Both the task list and the finished list build their rows from this layout.
const char kRowLayout[] = "listitem.xml";

QString LangText(const char* id) { return uikit::CResourceManager::Instance().Text(QString::fromLatin1(id)); }

// Any entry whose first path begins with "block", in any letter case, counts as a disk recording.
// Any other entry is treated as a recording of files.
bool IsDiskRecording(const VideoItem_t& entry) { return strncasecmp(entry.paths[0], "block", 5) == 0; }

void SetLabel(QWidget* row, const char* name, const QString& text) {
  // A null row, or a row without a label of that name, is skipped without error.
  if (auto* label = row ? row->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr) {
    label->setText(text);
    label->setToolTip(text);  // a long status may not fit its cell
  }
}

// This window's columns: the output type narrow, the status taking the room that is left
// (its outcome texts are long); the header items of download.xml match.
void FitRowColumns(QWidget* row) {
  // The minimum is cleared first so that a larger minimum from the layout cannot hold the cell
  // wider than 110.
  if (auto* type = row->findChild<QLabel*>(QStringLiteral("item_label_outtype"))) {
    type->setMinimumWidth(0);
    type->setFixedWidth(110);
  }
  if (auto* status = row->findChild<QLabel*>(QStringLiteral("item_label_status"))) {
    status->setMinimumWidth(160);
    status->setMaximumWidth(QWIDGETSIZE_MAX);
    status->setSizePolicy(QSizePolicy::Expanding, status->sizePolicy().verticalPolicy());
  }
}

QString Percent(int percent) { return QStringLiteral("%1%").arg(percent); }

// Sets the row's user data and then its six labels. The texts become tooltips too, through
// SetLabel.
void FillRow(QWidget* row, const QString& user_data, const QString& id, const QString& progress,
             const QString& out_type, const QString& start, const QString& end, const QString& status) {
  uikit::SetUserData(row, user_data);
  SetLabel(row, "item_label_id", id);
  SetLabel(row, "item_label_progress", progress);
  SetLabel(row, "item_label_outtype", out_type);
  SetLabel(row, "item_label_starttime", start);
  SetLabel(row, "item_label_endtime", end);
  SetLabel(row, "item_label_status", status);
}

}  // namespace

CDownloadWnd::CDownloadWnd() : uikit::CXMLWnd(QStringLiteral("download.xml")) {}

CDownloadWnd::~CDownloadWnd() = default;

void CDownloadWnd::InitWindow() {
  // The exporter posts its messages to this window, so it must know the window before any run
  // starts.
  exporter_.SetWindow(this);
  SetOutputFolder(GetAppSettings().GetDownloadFolder());
  // A list header's own check box is set by the layout; the rows follow it.
}

void CDownloadWnd::SetOutputFolder(const std::string& folder) {
  // The folder is kept as the file system's bytes. An empty folder stays empty, so the output
  // files land in the working directory.
  folder_ = folder;
  // A folder that names no final separator would glue the file names to its last part.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
  if (QWidget* edit = FindControl(QStringLiteral("edit_download")))
    uikit::SetControlText(edit, QFile::decodeName(QByteArray::fromStdString(folder_)));
}

QList<QWidget*> CDownloadWnd::Rows() const {
  QList<QWidget*> rows;
  // If the layout has no task list, the result is an empty list, and every loop over the rows does
  // nothing.
  if (auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_download"))) {
    for (int i = 0; i < list->GetCount(); ++i) rows << list->GetItemAt(i);
  }
  return rows;
}

bool CDownloadWnd::RowChecked(QWidget* row) {
  auto* check = row ? row->findChild<uikit::COptionUI*>(QStringLiteral("item_check")) : nullptr;
  return check && check->IsSelected();
}

// The key is stored as the row's tag. OnJobEnd and RunningStatus compare it with the exporter's
// job keys.
QWidget* CDownloadWnd::AddRow(const QString& user_data, const QString& id, const QString& progress,
                              const QString& out_type, const QString& start, const QString& end,
                              const QString& status, bool checked, int32_t key) {
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_download"));
  if (!list) return nullptr;
  QWidget* row = BuildFromLayout(QString::fromLatin1(kRowLayout), list->Body());
  if (!row) return nullptr;
  // Only task rows get the fitted columns. Finished rows keep the layout's widths.
  FitRowColumns(row);
  FillRow(row, user_data, id, progress, out_type, start, end, status);
  uikit::SetTag(row, key);
  if (auto* check = row->findChild<uikit::COptionUI*>(QStringLiteral("item_check"))) check->Selected(checked != 0);
  return row;
}

QWidget* CDownloadWnd::AddFinishedRow(const QString& user_data, const QString& id, const QString& progress,
                                      const QString& out_type, const QString& start, const QString& end,
                                      const QString& status) {
  auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_finished"));
  if (!list) return nullptr;
  QWidget* row = BuildFromLayout(QString::fromLatin1(kRowLayout), list->Body());
  if (!row) return nullptr;
  // A finished row's check box is hidden. These rows are never read back by Rows(), which looks
  // only at "list_download".
  if (QWidget* check = row->findChild<QWidget*>(QStringLiteral("item_check"))) check->hide();
  FillRow(row, user_data, id, progress, out_type, start, end, status);
  return row;
}

void CDownloadWnd::SetFileInfo(const VideoItem_t& entry) {
  if (exporter_.IsRunning()) return;  // the window keeps showing the running export
  entry_ = entry;
  // The old rows go along with any stop state. ended_ is cleared later, when a run starts.
  if (auto* list = FindControl<uikit::CListUI>(QStringLiteral("list_download"))) list->RemoveAll();
  stopping_ = false;

  uint64_t start = 0;
  SystemTimeToUnix(entry.start, &start);
  SYSTEMTIME end{};
  // The end time is the start plus the duration. A zero or negative duration gives an end equal to
  // the start.
  UnixToSystemTime(start + uint64_t(entry.durationSec > 0 ? entry.durationSec : 0), &end);
  const QString start_text = uikit::FormatDateTimeText(&entry.start);
  const QString end_text = uikit::FormatDateTimeText(&end);
  // A recording of files gets a single row with key -1. Its id reads "1-N", so four channels give
  // "1-4".
  if (!IsDiskRecording(entry)) {
    AddRow(QStringLiteral("0"), QStringLiteral("%1-%2").arg(1).arg(entry.channelCount), Percent(0),
           QStringLiteral("264"), start_text, end_text, QString(), true, -1);
    return;
  }
  // Each channel's id is shown one-based with a leading space, so channel id 0 becomes " 1". The
  // row's key is the raw channel id, and rows stop at kMaxChannels.
  for (int i = 0; i < entry.channelCount && i < kMaxChannels; ++i) {
    const QString id = QStringLiteral(" %1").arg(entry.channelIds[i] + 1);
    AddRow(id, id, Percent(0), QStringLiteral("asf"), start_text, end_text, QString(), true, entry.channelIds[i]);
  }
}

void CDownloadWnd::UpdateCheckedRows(const QString& progress, const QString& status) {
  for (QWidget* row : Rows()) {
    if (!RowChecked(row)) continue;
    // An empty progress text leaves the row's percent as it was.
    if (!progress.isEmpty()) SetLabel(row, "item_label_progress", progress);
    SetLabel(row, "item_label_status", status);
  }
}

QString CDownloadWnd::RunningStatus(QWidget* row) const {
  // The lookup is by the row's tag, so it finds the outcome that OnJobEnd stored for that job key.
  const auto ended = ended_.find(uikit::Tag(row));
  if (ended != ended_.end()) return LangText(ExportOutcomeText(ended->second));
  return LangText(stopping_ ? "13004" : "13005");
}

void CDownloadWnd::StopDownload() {
  // With no run active, Stop drops the queued jobs, and the rows show ExportOutcomeText(kStopped)
  // at once.
  if (!exporter_.IsRunning()) {
    exporter_.Stop();
    UpdateCheckedRows(QString(), LangText("13004"));
    return;
  }
  // stopping_ is set before the stop, so that progress messages still in flight keep showing the
  // stop text instead of the running text.
  stopping_ = true;
  exporter_.Stop();
  // A job that has ended keeps its outcome; the others stop.
  for (QWidget* row : Rows()) {
    if (RowChecked(row)) SetLabel(row, "item_label_status", RunningStatus(row));
  }
}

void CDownloadWnd::StartDownload() {
  // While a run is active, the Start button acts as Stop.
  if (exporter_.IsRunning()) {
    StopDownload();
    return;
  }
  // An entry with no channels starts nothing. A message box is shown instead.
  if (entry_.channelCount <= 0) {
    uikit::MessageBox(this, LangText("11088"), QString());
    return;
  }
  exporter_.SetOutputFolder(folder_);
  exporter_.SetVideoItem(entry_);
  if (!IsDiskRecording(entry_)) {
    // The path is read with strnlen up to kPathChars, so a path that fills its array without a
    // terminating NUL still gives a bounded string.
    exporter_.AddJob(-1, std::string(entry_.paths[0], strnlen(entry_.paths[0], kPathChars)));
  } else {
    // A row's job is its channel: disk channel, writer slot and file channel number alike.
    const QList<QWidget*> rows = Rows();
    // Row i is taken to stand for channel i, the order in which SetFileInfo added the rows. The
    // bound on rows.size() covers a list holding fewer rows than there are channels.
    for (int i = 0; i < entry_.channelCount && i < rows.size() && i < kMaxChannels; ++i) {
      if (RowChecked(rows[i]))
        exporter_.AddJob(entry_.channelIds[i], std::string(entry_.paths[i], strnlen(entry_.paths[i], kPathChars)));
    }
  }
  stopping_ = false;
  // Outcomes from the previous run are cleared, so they cannot show on this run's rows.
  ended_.clear();
  UpdateCheckedRows(Percent(0), LangText("13005"));
  // Start refuses while a previous run is still active, or when no thread can be made. In either
  // case only a debug line is written here.
  if (!exporter_.Start()) DebugPrint(0, "download: the export could not start");
}

void CDownloadWnd::OnDownloadProgress(int percent) {
  // Every checked row shows the run's percent; its status stays its job's outcome once the
  // job has ended, and "Stop Download" after a stop while the run winds down.
  for (QWidget* row : Rows()) {
    if (!RowChecked(row)) continue;
    SetLabel(row, "item_label_progress", Percent(percent));
    SetLabel(row, "item_label_status", RunningStatus(row));
  }
}

void CDownloadWnd::OnJobEnd(int32_t key, ExportOutcome outcome) {
  // A repeated key overwrites its earlier outcome. The key is -1 for the single job of a recording
  // of files.
  ended_[key] = outcome;
  for (QWidget* row : Rows()) {
    if (uikit::Tag(row) == key && RowChecked(row)) SetLabel(row, "item_label_status", RunningStatus(row));
  }
}

void CDownloadWnd::OnDownloadDone(int percent, ExportOutcome outcome) {
  // Cleared for every end. A run that did not fully succeed leaves each row with the status
  // RunningStatus last gave it.
  stopping_ = false;
  // Success only when every job read its recording to the end and wrote it whole.
  if (percent != 100 || outcome != ExportOutcome::kSucceeded) return;
  UpdateCheckedRows(Percent(100), LangText("13002"));
  uikit::MessageBox(this, LangText("13002"), LangText("13003"));
}

void CDownloadWnd::ChangeFolder() {
  // The dialog opens at the current output folder. The chosen path is turned back into file system
  // bytes before it is stored.
  const QString chosen = uikit::CFolderDialog::Browse(this, QStringLiteral("10101"),
                                                      QFile::decodeName(QByteArray::fromStdString(folder_)),
                                                      &uikit::FolderStatusCallBack, nullptr);
  // Only this window's folder changes; the setting stays.
  if (!chosen.isEmpty()) SetOutputFolder(QFile::encodeName(chosen).toStdString());
}

void CDownloadWnd::OnClick(QWidget* sender) {
  // Control names are lowercased, so the matches below ignore the case used in the layout.
  const QString name = uikit::ControlName(sender).toLower();
  if (name == QLatin1String("closebtn")) {
    hide();  // a running export goes on
  } else if (name == QLatin1String("maxbtn")) {
    showMaximized();
    if (QWidget* b = FindControl(QStringLiteral("maxbtn"))) b->hide();
    if (QWidget* b = FindControl(QStringLiteral("restorebtn"))) b->show();
  } else if (name == QLatin1String("restorebtn")) {
    showNormal();
    if (QWidget* b = FindControl(QStringLiteral("restorebtn"))) b->hide();
    if (QWidget* b = FindControl(QStringLiteral("maxbtn"))) b->show();
  } else if (name == QLatin1String("btn_start")) {
    StartDownload();
  } else if (name == QLatin1String("btn_stop")) {
    StopDownload();
  } else if (name == QLatin1String("btn_changepath")) {
    ChangeFolder();
  } else if (name == QLatin1String("btn_openfolder")) {
    // An empty folder opens the working directory, the same place the files are written to.
    uikit::OpenFolder(QFile::decodeName(QByteArray::fromStdString(folder_.empty() ? "." : folder_)));
  } else if (name == QLatin1String("btn_delete")) {
    uikit::MessageBox(this, QString::fromUtf8("\xE5\x88\xA0\xE9\x99\xA4"), QString());
  }
}

void CDownloadWnd::OnSelectChanged(QWidget* sender) {
  const QString name = uikit::ControlName(sender).toLower();
  if (name == QLatin1String("tab_btn")) {
    // The tab button's user data names the page to show.
    uikit::ShowTabPage(FindControl(QStringLiteral("main_tablayout")), uikit::UserData(sender));
  } else if (name == QLatin1String("list_download_check")) {
    // Ticking the header ticks every row, and clearing it clears them all.
    auto* header = dynamic_cast<uikit::COptionUI*>(sender);
    const bool on = header && header->IsSelected();
    for (QWidget* row : Rows()) {
      if (auto* check = row->findChild<uikit::COptionUI*>(QStringLiteral("item_check"))) check->Selected(on, true);
    }
  }
}

void CDownloadWnd::Notify(uikit::TNotifyUI& msg) {
  if (msg.type == QLatin1String("click")) {
    OnClick(msg.sender);
  } else if (msg.type == QLatin1String("selectchanged")) {
    OnSelectChanged(msg.sender);
  } else if (msg.type == QLatin1String("itemclick")) {
    OnItemClick(msg);
  }
  // "predropdown" and "itemselect" change nothing here.
}

void CDownloadWnd::OnItemClick(uikit::TNotifyUI&) {
  // The rows are chosen with their check boxes; a click on a row itself changes nothing.
}

// handled is left false and 0 is returned for every message, including the three handled here.
uikit::LRESULT CDownloadWnd::HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) {
  handled = false;
  switch (message) {
    case WM_DOWNLOAD_PROGRESS:
      OnDownloadProgress(int(wparam));
      break;
    case WM_DOWNLOAD_JOB_END:
      // The worker posts a key as uintptr_t(uint32_t(key)). The casts undo that, so -1 sent as
      // 0xFFFFFFFF comes back as -1.
      OnJobEnd(int32_t(uint32_t(wparam)), ExportOutcome(lparam));
      break;
    case WM_DOWNLOAD_DONE:
      OnDownloadDone(int(wparam), ExportOutcome(lparam));
      break;
    default:
      break;
  }
  return 0;
}
