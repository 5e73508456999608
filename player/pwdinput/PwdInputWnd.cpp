/*
 * Asks for a password in a modal window and stores it when the caller's check accepts it.
 * ShowPasswordWindow builds the window inside uikit::RunModal, handing it the cancel flag. It also
 * registers a cancel hook that closes the window through a guarded pointer, so a window already
 * gone is not touched, and it gives 1 only when the window closed with 1. Confirm refuses an empty
 * entry and runs the check when one was given. On success it adds the password, writes back the
 * save setting read at construction, and closes with 1.
 */
#include "player/pwdinput/PwdInputWnd.h"

#include <QPointer>
#include <memory>

#include "player/settings/AppSettings.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Edit.h"
#include "player/uikit/MessageBox.h"
#include "player/uikit/ModalRequest.h"
#include "player/uikit/ResourceManager.h"

namespace {

QString LangText(const char* id) { return uikit::CResourceManager::Instance().Text(QString::fromLatin1(id)); }

}  // namespace

int ShowPasswordWindow(QWidget* owner, const PasswordCheck& check, const std::atomic<bool>* cancel) {
  // QPointer lets the lambda pass null if the owner has been destroyed by the time it runs.
  QPointer<QWidget> owner_ref(owner);
  auto show = [owner_ref, check]() -> int {
    auto window = std::make_unique<CPwdInputWnd>(check);
    window->Create(owner_ref.data(), QStringLiteral("PwdInputWnd"));
    QPointer<CPwdInputWnd> ref(window.get());
    uikit::OnModalCancelled([ref]() {
      if (ref) ref->Close(uikit::CXMLWnd::kModalCancel);
    });
    // Any other result, a cancel included, becomes 0.
    return window->ShowModal() == 1 ? 1 : 0;
  };
  return uikit::RunModal(show, 0, cancel);
}

CPwdInputWnd::CPwdInputWnd(PasswordCheck check)
    : uikit::CXMLWnd(QStringLiteral("pwdinput.xml")),
      check_(std::move(check)),
      save_value_(GetAppSettings().GetPasswordSave()) {}

void CPwdInputWnd::InitWindow() {
  focus_ticks_ = 0;
  FocusEdit();
  SetTimer(kTimerFocus, kFocusPeriodMs);
}

void CPwdInputWnd::FocusEdit() {
  if (QWidget* edit = FindControl(QStringLiteral("edit_pwd"))) edit->setFocus(Qt::OtherFocusReason);
}

uikit::LRESULT CPwdInputWnd::HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM, bool& handled) {
  handled = false;
  if (message == uikit::WM_TIMER && wparam == kTimerFocus) {
    // The focus goes to the edit at start and on six ticks over the first 600 ms, in case
    // the window system gave it elsewhere while the window came up.
    if (++focus_ticks_ >= kFocusTicks) KillTimer(kTimerFocus);
    FocusEdit();
  }
  return 0;
}

void CPwdInputWnd::Notify(uikit::TNotifyUI& msg) {
  if (msg.type != QLatin1String("click")) return;
  const QString name = uikit::ControlName(msg.sender).toLower();
  if (name == QLatin1String("btn_confirm")) {
    Confirm();
  } else if (name == QLatin1String("btn_cancel") || name == QLatin1String("closebtn")) {
    Close(kModalCancel);
  }
}

bool CPwdInputWnd::ResponseDefaultKeyEvent(int key) {
  // Enter (key code 13) puts focus back on the edit and confirms; other keys go to the base
  // window.
  if (key == 13) {
    FocusEdit();
    Confirm();
    return true;
  }
  return uikit::CXMLWnd::ResponseDefaultKeyEvent(key);
}

void CPwdInputWnd::Confirm() {
  auto* edit = FindControl<uikit::CEditUI>(QStringLiteral("edit_pwd"));
  if (!edit) return;
  // An empty entry is refused before any check runs, and the edit gets focus back.
  if (edit->text().isEmpty()) {
    uikit::MessageBox(this, LangText("10655"), QString());
    FocusEdit();
    return;
  }
  const PwdItem_t item = MakePasswordItem(edit->text().toStdString());
  // With no check given, any non-empty password is accepted.
  if (check_ && !check_(item)) {
    // Refused: nothing stored, the person tries again.
    edit->clear();
    uikit::MessageBox(this, LangText("18001"), QString());
    FocusEdit();
    return;
  }
  CAppSettings& settings = GetAppSettings();
  settings.AddPassword(item);
  settings.SetPasswordSave(save_value_);
  // The edit is emptied before the window closes, so the typed text does not stay in the control.
  edit->clear();
  Close(1);
}
