// The settings window: folders, logo, language, map provider, speed unit, record type
// (which disk reader build is active) and audio codec, and clearing the stored passwords.
// Choices live in working copies until OK, which writes only what changed; Cancel, the
// close button, Escape and the window system's close write nothing ("Clear Authentication
// Data" acts at once: the person asked for it).
#pragma once
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "player/uikit/XmlWindow.h"

// Switches the active disk reader build to the record type's; true only when that build is
// installed and now active. Shows nothing.
using ReaderLibrarySwap = std::function<bool(const std::string& record_type)>;
// The switch the window uses: the program's own unless a test puts another in (null
// restores the program's).
void SetReaderLibrarySwap(ReaderLibrarySwap swap);

// Runs the settings window modally over the main window; its result is not used.
void ShowSettingsWindow(QWidget* owner);

// A folder or file path the settings can keep: no control character, no trailing blank, at
// most 259 characters (the settings file's room).
bool IsUsableSettingsPath(const QString& path);

class CSetWnd : public uikit::CXMLWnd {
  Q_OBJECT

 public:
  CSetWnd();
  QString GetWindowClassName() const { return QStringLiteral("SetWnd"); }

  // The working copies, for tests.
  QString LogoFile() const { return logo_; }
  QString SnapshotFolder() const { return snapshot_; }
  QString DownloadFolder() const { return download_; }

  // The logo dialog's filters: "All Files" and the movie file types.
  static std::vector<std::pair<QString, QString>> LogoFilters();

  // "selectchanged": an option named "tab_btn" shows the page of "main_tablayout" that its
  // user data names. True when a page was shown.
  bool OnSelectChanged(uikit::TNotifyUI& msg);
  // "itemclick": taken only from a list row named "listitem" (true), which changes nothing.
  bool OnItemClick(uikit::TNotifyUI& msg);

 protected:
  void InitWindow() override;
  void Notify(uikit::TNotifyUI& msg) override;

 private:
  void OnClick(const QString& name);
  void BrowseFolder(QString* working_copy, const char* label);
  void BrowseLogo();
  void ShowPath(const char* label, const QString& path);
  void Apply();

  QString logo_, snapshot_, download_, language_, map_type_, speed_unit_, record_type_, audio_type_;
};
