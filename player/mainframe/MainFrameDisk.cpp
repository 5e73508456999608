// The main window's side of the recorder disks: the search of every recorder partition for
// the recording search's worker (an empty scan path), the person asked for a partition's
// password, the search's progress in the loading label, and the prompt that switches the
// disk reader build when a search finds nothing.
#include <QLabel>
#include <QMetaObject>
#include <chrono>
#include <cstring>

#include "common/utility.h"
#include "player/app/ReaderLibrary.h"
#include "player/disk/DiskSearch.h"
#include "player/mainframe/MainFrame.h"
#include "player/pwdinput/PwdInputWnd.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/Messages.h"

namespace {

// "The disk reader for this record type is not installed; the record type stays unchanged."
const char kTextBuildMissing[] = "18002";

}  // namespace

bool CMainFrame::SearchDisks(std::vector<SearchFile_t>* results, const std::atomic<bool>* cancel) {
  disk::DiskSearchHooks hooks;
  hooks.passwords = [] { return GetAppSettings().PasswordList(); };
  hooks.ask_password = [this, cancel](const disk::PasswordCheck& check) { return AskDiskPassword(check, cancel); };
  // The label changes at most every 50 ms, and shows the end: a search of a thousand blocks
  // in the page cache passes its hundred percents in a few milliseconds, faster than anyone
  // reads them, and each change costs both threads a hand-over and the window a repaint.
  using Clock = std::chrono::steady_clock;
  hooks.progress = [this, shown = Clock::time_point()](int percent) mutable {
    const Clock::time_point now = Clock::now();
    if (percent < 100 && shown != Clock::time_point() && now - shown < std::chrono::milliseconds(50)) return;
    shown = now;
    QMetaObject::invokeMethod(this, [this, percent] { ShowSearchProgress(percent); }, Qt::QueuedConnection);
  };
  hooks.cancel = cancel;
  const disk::DiskSearchResult result = disk::SearchRecorderDisks(results, hooks);
  // No partition, or a search ended by a fault: the window offers the other build.
  return result == disk::DiskSearchResult::kSearched || result == disk::DiskSearchResult::kCancelled;
}

int32_t CMainFrame::ProbeHevc(int32_t channel, const MediaPartInfo_t& part, const char* device,
                              const RecordItem_t& record) {
  return disk::ProbeHevc(channel, part, device, record);
}

int CMainFrame::AskDiskPassword(const disk::PasswordCheck& check, const std::atomic<bool>* cancel) {
  // Shown on the window's thread while the worker waits; a search stopped meanwhile (the
  // window closing) gets 0 at once.
  return ShowPasswordWindow(
      this,
      [check](const PwdItem_t& password) {
        return check(std::string(password.text, strnlen(password.text, sizeof password.text)));
      },
      cancel);
}

void CMainFrame::ShowSearchProgress(int percent) {
  auto* label = FindControl<QLabel>(QStringLiteral("lblLoading"));
  if (!label) return;
  const QString text = LangText("13001");
  label->setText(percent < 0 ? text : QStringLiteral("%1 %2%").arg(text).arg(percent));
}

void CMainFrame::SwitchRecordType() {
  if (uikit::MessageBox(this, LangText("13007"), QString(), uikit::MB_YESNO | uikit::MB_ICONWARNING) != uikit::IDYES)
    return;
  CAppSettings& settings = GetAppSettings();
  const std::string type = settings.GetRecordType() == "1" ? "2" : "1";
  // Only an installed build changes the setting and restarts: without it the program could
  // not start again.
  if (!SwapReaderLibrary(type)) {
    ShowMessage(kTextBuildMissing);
    return;
  }
  settings.SetRecordType(type);
  settings.SetRestart(true);
  uikit::PostMessage(this, uikit::WM_CLOSE, 0, 0);
}
