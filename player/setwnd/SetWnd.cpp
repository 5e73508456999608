/*
 * Runs the modal settings window. InitWindow copies the current settings into working copies and
 * selects the matching combo items. The browse buttons replace those copies after a path check,
 * and Apply writes everything back on OK. Notify routes clicks, tab changes and list clicks to
 * handlers by control name. Apply also reloads the language text at once; when the language or
 * record type changed, it swaps the reader library and, only if that succeeds, stores the record
 * type, requests a restart and closes the owner.
 */
#include "player/setwnd/SetWnd.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <memory>

#include "player/app/ReaderLibrary.h"
#include "player/mainframe/MainMessages.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "player/uikit/FileDialog.h"
#include "player/uikit/FolderDialog.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/Shell.h"
#include "player/uikit/TabPages.h"

namespace {

// Function-local static, built empty on first use; it stays empty until SetReaderLibrarySwap
// installs a function.
ReaderLibrarySwap& Swapper() {
  static ReaderLibrarySwap swap;
  return swap;
}

// An installed function does the swap; an empty one falls back to SwapReaderLibrary.
bool SwapLibrary(const std::string& record_type) {
  const ReaderLibrarySwap& swap = Swapper();
  return swap ? swap(record_type) : SwapReaderLibrary(record_type);
}

QString LangText(const char* id) { return uikit::CResourceManager::Instance().Text(QString::fromLatin1(id)); }

constexpr int kMaxPathChars = 259;

}  // namespace

// Replaces any earlier function. Installing an empty one restores the SwapReaderLibrary fallback.
void SetReaderLibrarySwap(ReaderLibrarySwap swap) { Swapper() = std::move(swap); }

bool IsUsableSettingsPath(const QString& path) {
  // Length is counted in code points (toUcs4), so a character outside the BMP counts once though
  // it takes two QChars. A path of 260 code points is refused, and so is any path ending in a
  // space or holding a control character or DEL.
  if (path.endsWith(QLatin1Char(' ')) || path.toUcs4().size() > kMaxPathChars) return false;
  for (QChar c : path) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
  }
  return true;
}

// The window lives only for the modal loop; unique_ptr destroys it when ShowModal returns.
void ShowSettingsWindow(QWidget* owner) {
  auto window = std::make_unique<CSetWnd>();
  window->Create(owner, QStringLiteral("setwnd"));
  window->ShowModal();
}

CSetWnd::CSetWnd() : uikit::CXMLWnd(QStringLiteral("set.xml")) {}

std::vector<std::pair<QString, QString>> CSetWnd::LogoFilters() {
  return {{QStringLiteral("All Files(*.*)"), QStringLiteral("*.*")},
          {QStringLiteral("Movie Files(*.rmvb,*.mpeg,etc)"),
           QStringLiteral("*.rm;*.rmvb;*.flv;*.f4v;*.avi;*.3gp;*.mp4;*.wmv;*.mpeg;*.mpga;*.asf;*.dat;*.mov;*.dv;*."
                          "mkv;*.mpg;*.trp;*.ts;*.vob;*.xv;*.m4v;*.dpg;")}};
}

void CSetWnd::InitWindow() {
  const CAppSettings& settings = GetAppSettings();
  logo_ = QString::fromStdString(settings.GetLogoFile());
  snapshot_ = QString::fromStdString(settings.GetSnapshotFolder());
  download_ = QString::fromStdString(settings.GetDownloadFolder());
  language_ = QString::fromStdString(settings.GetLanguage());
  map_type_ = QString::fromStdString(settings.GetMapType());
  speed_unit_ = QString::fromStdString(settings.GetSpeedUnit());
  record_type_ = QString::fromStdString(settings.GetRecordType());
  audio_type_ = QString::fromStdString(settings.GetAudioType());

  ShowPath("edit_logo", logo_);
  ShowPath("edit_shotcut", snapshot_);
  ShowPath("edit_download", download_);

  // The first item whose user data is the value exactly; none: the layout's choice stays.
  auto select_by_data = [this](const char* name, const QString& value) {
    auto* combo = FindControl<uikit::CComboUI>(QString::fromLatin1(name));
    if (!combo) return;
    // Matching is exact and case-sensitive, while the settings setters compare these values
    // without case. A stored "EN" therefore selects no "en" item, and the layout's own selection
    // stays.
    const int i = combo->findData(value, uikit::CComboUI::kUserDataRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) combo->SelectItem(i);
  };
  select_by_data("lan_combo", language_);
  select_by_data("map_combo", map_type_);
  select_by_data("record_combo", record_type_);
  select_by_data("audio_combo", audio_type_);
  if (auto* speed = FindControl<uikit::CComboUI>(QStringLiteral("speed_combo"))) {
    // The speed unit is matched on visible text, not user data, because Apply stores currentText.
    const int i = speed->findText(speed_unit_, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0) speed->SelectItem(i);
  }
  // The clear-password button is enabled only while a password record is stored.
  if (QWidget* clear = FindControl(QStringLiteral("btn_clearpwd"))) clear->setEnabled(settings.HasPasswordRecord());
}

void CSetWnd::ShowPath(const char* name, const QString& path) {
  auto* label = FindControl<QLabel>(QString::fromLatin1(name));
  if (!label) return;
  // A long path shows its two ends; the whole path is the tooltip. What OK writes is the
  // working copy, never this text.
  const int room = std::max(label->width() - 8, 200);
  label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, room));
  label->setToolTip(path);
  label->setAccessibleName(path);
}

void CSetWnd::Notify(uikit::TNotifyUI& msg) {
  if (msg.type == QLatin1String("click")) {
    // The name is lower-cased, so the control names in OnClick match without regard to case.
    OnClick(uikit::ControlName(msg.sender).toLower());
  } else if (msg.type == QLatin1String("selectchanged")) {
    OnSelectChanged(msg);
  } else if (msg.type == QLatin1String("itemclick")) {
    OnItemClick(msg);
  }
  // "predropdown" and "itemselect" change nothing here.
}

bool CSetWnd::OnSelectChanged(uikit::TNotifyUI& msg) {
  if (uikit::ControlName(msg.sender) != QLatin1String("tab_btn")) return false;
  // A tab button's user data names the page to show.
  return uikit::ShowTabPage(FindControl(QStringLiteral("main_tablayout")), uikit::UserData(msg.sender));
}

bool CSetWnd::OnItemClick(uikit::TNotifyUI& msg) {
  // A list row's click; the window's settings are chosen with its combos, so a row changes
  // nothing.
  return uikit::ControlName(msg.sender) == QLatin1String("listitem");
}

void CSetWnd::OnClick(const QString& name) {
  if (name == QLatin1String("closebtn") || name == QLatin1String("btn_cancel")) {
    // Nothing has been written yet, so closing drops the working copies.
    Close(kModalCancel);
  } else if (name == QLatin1String("btn_logo_browser")) {
    BrowseLogo();
  } else if (name == QLatin1String("btn_shotcut_browser")) {
    BrowseFolder(&snapshot_, "edit_shotcut");
  } else if (name == QLatin1String("btn_download_browser")) {
    BrowseFolder(&download_, "edit_download");
  } else if (name == QLatin1String("btn_shotcut_open")) {
    uikit::OpenFolder(snapshot_);
  } else if (name == QLatin1String("btn_download_open")) {
    uikit::OpenFolder(download_);
  } else if (name == QLatin1String("btn_clearpwd")) {
    // The password is cleared at once, not on OK, so Cancel does not bring it back.
    GetAppSettings().ResetPassword();
    if (QWidget* clear = FindControl(QStringLiteral("btn_clearpwd"))) clear->setEnabled(false);
  } else if (name == QLatin1String("btn_confirm")) {
    Apply();
  }
}

void CSetWnd::BrowseLogo() {
  // An empty result means the dialog was cancelled, and the old logo stays.
  const QString file = uikit::CFileDialog::OpenFile(this, LogoFilters(), 0);
  if (file.isEmpty()) return;
  if (!IsUsableSettingsPath(file)) {
    uikit::MessageBox(this, LangText("18003"), QString());
    return;
  }
  logo_ = file;
  ShowPath("edit_logo", logo_);
}

void CSetWnd::BrowseFolder(QString* working_copy, const char* label) {
  const QString folder =
      uikit::CFolderDialog::Browse(this, QStringLiteral("10101"), *working_copy, &uikit::FolderStatusCallBack, this);
  if (folder.isEmpty()) return;
  if (!IsUsableSettingsPath(folder)) {
    uikit::MessageBox(this, LangText("18003"), QString());
    return;
  }
  *working_copy = folder;
  ShowPath(label, folder);
}

void CSetWnd::Apply() {
  CAppSettings& settings = GetAppSettings();
  // The old values are read before any setter runs, so the comparison below sees what this Apply
  // changes.
  const QString old_language = QString::fromStdString(settings.GetLanguage());
  const QString old_record_type = QString::fromStdString(settings.GetRecordType());

  auto combo_data = [this](const char* name, const QString& fallback) {
    auto* combo = FindControl<uikit::CComboUI>(QString::fromLatin1(name));
    // With no selection (-1), the working copy read in InitWindow is kept.
    return combo && combo->GetCurSel() >= 0 ? combo->SelectedUserData() : fallback;
  };
  const QString language = combo_data("lan_combo", language_);
  const QString map_type = combo_data("map_combo", map_type_);
  const QString record_type = combo_data("record_combo", record_type_);
  const QString audio_type = combo_data("audio_combo", audio_type_);
  auto* speed = FindControl<uikit::CComboUI>(QStringLiteral("speed_combo"));
  const QString speed_unit = speed ? speed->currentText() : speed_unit_;

  settings.SetLogoFile(logo_.toStdString());
  settings.SetSnapshotFolder(snapshot_.toStdString());
  settings.SetDownloadFolder(download_.toStdString());
  settings.SetLanguage(language.toStdString());
  settings.SetMapType(map_type.toStdString());
  settings.SetSpeedUnit(speed_unit.toStdString());
  // The record type is not written here; it is written only after the library swap succeeds.
  settings.SetAudioType(audio_type.toStdString());

  // The new language at once, in every open window.
  uikit::CResourceManager& res = uikit::CResourceManager::Instance();
  // The language is applied even when unchanged, reloading the text in every window.
  res.SetLanguage(language);
  res.LoadLanguage(language + QStringLiteral(".xml"));
  res.ReloadText();
  QWidget* owner = parentWidget();
  // Posted rather than sent, so the owner handles it after Apply returns.
  if (owner) uikit::PostMessage(owner, mainmsg::WM_SETTINGS_APPLIED, 0, 0);

  if (language != old_language || record_type != old_record_type) {
    // The record type is kept only once its build is active; without the build nothing
    // restarts and the old type stays.
    if (SwapLibrary(record_type.toStdString())) {
      settings.SetRecordType(record_type.toStdString());
      uikit::MessageBox(this, LangText("10606"), LangText("13003"));
      // The restart flag is set before the owner is told to close, so shutdown already sees it.
      settings.SetRestart(true);
      if (owner) uikit::PostMessage(owner, uikit::WM_CLOSE, 0, 0);
    } else {
      uikit::MessageBox(this, LangText("18002"), LangText("13003"));
    }
  }
  // Closes with 1 even when the swap failed; the other settings are already written.
  Close(1);
}
