// The recording search of the main window: "Browse Folder" and "Search Disk" start a
// worker that finds the recordings, opens each without a picture to read its information,
// and hands the finished list to the window's thread, which owns the lists and controls.
// The worker never touches a widget or the window's lists; it posts.
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include "common/utility.h"
#include "platform/time_convert.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/search/FileNameParse.h"
#include "player/search/FolderScan.h"
#include "player/search/RecordList.h"
#include "player/search/SearchWorker.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/FileDialog.h"
#include "player/uikit/FolderDialog.h"

using namespace mainmsg;

namespace {

// What one search looks for, copied for the worker when it starts.
struct ScanRequest {
  std::string path;  // folder ending with '/', or empty for the recorder disks
  bool alarm_only = false;
};

// The worker's thread procedure.
void ScanThreadProc(CMainFrame* frame, const ScanRequest& request, const std::atomic<bool>& cancel) {
  frame->BuildRecordList(request.path, request.alarm_only, cancel);
}

}  // namespace

// Offered: thread procedures that only show or hide the "Searching..." label.
void ShowLoadingThreadProc(QObject* frame) { uikit::PostMessage(frame, WM_SHOW_LOADING, 0, 0); }
void HideLoadingThreadProc(QObject* frame) { uikit::PostMessage(frame, WM_HIDE_LOADING, 0, 0); }

int32_t CMainFrame::BrowseFolderCallback(uikit::CFolderDialog* dialog, uint32_t message, const QString& data,
                                         void* user) {
  auto* frame = static_cast<CMainFrame*>(user);
  if (message == uikit::BFFM_INITIALIZED) {
    if (frame && !frame->scan_path_.isEmpty() && QFileInfo::exists(frame->scan_path_))
      dialog->SetSelection(frame->scan_path_);
  } else if (message == uikit::BFFM_SELCHANGED) {
    dialog->SetStatusText(data);
  }
  return 0;
}

void CMainFrame::BrowseAndScan(bool alarm_only) {
  if (IsSearching()) {
    DebugPrint(0, "search: one is running, a second is refused");
    return;
  }
  const QString folder = uikit::CFolderDialog::Browse(this, QStringLiteral("10101"), scan_path_,
                                                      &CMainFrame::BrowseFolderCallback, this);
  if (folder.isEmpty()) return;
  scan_path_ = folder;
  alarm_only_ = alarm_only;
  if (StartSearch()) GetAppSettings().SetLastFolder(folder.toStdString());
}

bool CMainFrame::IsSearching() const { return search_->IsRunning(); }

bool CMainFrame::StartSearch() {
  if (search_->IsRunning()) {
    DebugPrint(0, "search: one is running, a second is refused");
    return false;
  }
  // The window's thread stops playback and empties the lists before the worker runs; the
  // day list stays until the next click on a day.
  StopPlaybackForSearch();
  full_list_.clear();
  current_index_ = 0;
  RemoveDayRows();

  ScanRequest request;
  if (!scan_path_.isEmpty()) {
    // The file system's own bytes of the path, so every name reopens as found.
    request.path = QFile::encodeName(scan_path_).toStdString();
    if (request.path.back() != '/') request.path += '/';
  }
  request.alarm_only = alarm_only_;
  return search_->Start(
      [this, request](const std::atomic<bool>& cancel) { ScanThreadProc(this, request, cancel); });
}

void CMainFrame::CancelSearch() {
  if (search_) search_->CancelAndWait();
}

bool CMainFrame::SearchPath(const std::string& path, std::vector<SearchFile_t>* results, bool alarm_only,
                            const std::atomic<bool>* cancel) {
  if (path.empty()) return SearchDisks(results, cancel);
  if (path.size() > static_cast<size_t>(kPathChars - 1)) {
    DebugPrint(0, "search: folder path longer than %d bytes, not searched", kPathChars - 1);
    return false;
  }
  return SearchFolder(
      alarm_only, [&](const char* pattern) { return ScanFolder(path, pattern, results, cancel); }, cancel);
}

int CMainFrame::ScanFolder(const std::string& folder, const char* pattern, std::vector<SearchFile_t>* results,
                           const std::atomic<bool>* cancel) {
  return ::ScanFolder(folder, pattern, results, cancel);
}

int32_t CMainFrame::ReadEntryInfo(VideoItem_t* entry) {
  ASF_HANDLE handle = nullptr;
  if (OpenRecording(*entry, nullptr, 1, 0, &handle, 0) != 0 || !handle) {
    entry->durationSec = 0;
    return 0;
  }
  MediaFileInfo_t info{};
  ASF_GetFileInfo(handle, &info);
  ReadIoNames(handle, entry);
  ASF_CloseFile(handle);
  if (info.start.wYear != 0) {
    entry->start = info.start;
  } else {
    TimeFromFileName(entry->paths[0], &entry->start);
  }
  entry->durationSec = info.total_seconds;
  entry->alarm = info.alarm;
  entry->channelCount = info.channel_count;
  return 1;
}

void CMainFrame::BuildRecordList(const std::string& path, bool alarm_only, const std::atomic<bool>& cancel) {
  SetTimer(kTimerShowLoading, 1);
  std::vector<SearchFile_t> items;
  const bool found = SearchPath(path, &items, alarm_only, &cancel);
  SYSTEMTIME now{};
  plat::GetLocalTimeNow(&now);
  auto result = std::make_shared<RecordListResult>(
      BuildEntries(&items, alarm_only, now, &CMainFrame::ReadEntryInfo, &cancel));
  if (result->cancelled || cancel.load()) return;
  // The window's thread takes the list. Should the window go first, the queued call goes
  // with it, and the list with the call.
  QMetaObject::invokeMethod(
      this, [this, result, found]() { TakeRecordList(*result, !found); }, Qt::QueuedConnection);
}

void CMainFrame::TakeRecordList(RecordListResult& result, bool nothing_found) {
  const bool cancelled = search_->CancelRequested();
  search_->Finish();
  if (cancelled) return;
  full_list_ = std::move(result.entries);
  FillYearMonthCombos();
  const SYSTEMTIME& w = result.working;
  if (w.wYear >= 1 && w.wYear <= 19999) {
    // Our choices report no selection made by code: the calendar is filled here.
    SelectComboText("combo_year", w.wYear);
    SelectComboText("combo_month", w.wMonth);
    FillCalendar(w.wYear, w.wMonth);
  }
  SetTimer(kTimerHideLoading, 1);
  ShowSearchProgress(-1);
  if (nothing_found) SwitchRecordType();
}

QString CMainFrame::PickFile() {
  return uikit::CFileDialog::OpenFile(this, {{QStringLiteral("All Files(*.*)"), QStringLiteral("*.*")}});
}
