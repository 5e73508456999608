// The download window: the recording chosen in the day list as a task list (one row for a
// recording made of files, one row per channel of a recording on a recorder disk), the
// output folder, Start and Stop. Its embedded export worker does the work on a thread of
// its own and reports back by posted messages; the rows show the run's percent and each
// job's outcome. Everything here runs on the GUI thread.
#pragma once
#include <QString>
#include <map>
#include <string>

#include "player/download/FileExportMG.h"
#include "player/search/SearchTypes.h"
#include "player/uikit/XmlWindow.h"

class CDownloadWnd : public uikit::CXMLWnd {
  Q_OBJECT

 public:
  CDownloadWnd();
  ~CDownloadWnd() override;

  QString GetWindowClassName() const { return QStringLiteral("DownloadWnd"); }

  // Shows the entry's task rows; nothing changes while an export runs.
  void SetFileInfo(const VideoItem_t& entry);
  // Appends a task row built from "listitem.xml": user data, the six texts, checked or
  // not, and the job key the row stands for.
  QWidget* AddRow(const QString& user_data, const QString& id, const QString& progress, const QString& out_type,
                  const QString& start, const QString& end, const QString& status, bool checked, int32_t key);
  // The same without the check box, for a list of finished tasks ("list_finished"), which
  // the layout does not hold: nothing then happens.
  QWidget* AddFinishedRow(const QString& user_data, const QString& id, const QString& progress,
                          const QString& out_type, const QString& start, const QString& end, const QString& status);
  // Every checked row: the progress text (when not empty) and the status text.
  void UpdateCheckedRows(const QString& progress, const QString& status);
  // Stops the export (returns at once); the checked rows show "Stop Download".
  void StopDownload();
  // The two messages of the export worker as functions.
  void OnDownloadProgress(int percent);
  void OnDownloadDone(int percent, ExportOutcome outcome);

  FileExportMG& Exporter() { return exporter_; }
  // The output folder (the file system's bytes), ending with '/' or empty.
  const std::string& OutputFolder() const { return folder_; }
  const VideoItem_t& Entry() const { return entry_; }

 protected:
  void InitWindow() override;
  void Notify(uikit::TNotifyUI& msg) override;
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) override;

 private:
  void OnClick(QWidget* sender);
  void OnSelectChanged(QWidget* sender);
  void OnItemClick(uikit::TNotifyUI& msg);
  void StartDownload();
  void OnJobEnd(int32_t key, ExportOutcome outcome);
  void ChangeFolder();
  void SetOutputFolder(const std::string& folder);
  QList<QWidget*> Rows() const;
  static bool RowChecked(QWidget* row);
  // The status a checked row shows now: its job's outcome once the job has ended, else
  // "Stop Download" after a stop, else "Downloading".
  QString RunningStatus(QWidget* row) const;

  VideoItem_t entry_{};
  FileExportMG exporter_;
  std::string folder_;
  bool stopping_ = false;  // the person stopped the run: its rows stay "Stop Download"
  std::map<intptr_t, ExportOutcome> ended_;  // the run's jobs that have ended, by key
};
