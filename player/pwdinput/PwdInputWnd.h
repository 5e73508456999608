// The password window: asks for the password of a locked recorder partition. Only a
// password the caller's check accepts is stored (appended to the passwords of this run and
// kept in the password file); Cancel, the close button, Escape and the window system's
// close store nothing.
#pragma once
#include <QWidget>
#include <atomic>
#include <functional>

#include "player/settings/PasswordFile.h"
#include "player/uikit/XmlWindow.h"

// Decides whether a password opens what it is asked for. Runs on the GUI thread.
using PasswordCheck = std::function<bool(const PwdItem_t& password)>;

// Runs the password window modally over `owner` and answers 1 when a text the check
// accepted (any non-empty text without a check) was stored, 0 on Cancel, close or Escape.
// From any thread: a worker waits while the window runs, with its check, on the GUI
// thread, and gets 0 at once when *cancel becomes true (the window then closes).
int ShowPasswordWindow(QWidget* owner, const PasswordCheck& check, const std::atomic<bool>* cancel = nullptr);

class CPwdInputWnd : public uikit::CXMLWnd {
  Q_OBJECT

 public:
  static constexpr uint32_t kTimerFocus = 1001;
  static constexpr uint32_t kFocusPeriodMs = 100;
  static constexpr int kFocusTicks = 6;

  explicit CPwdInputWnd(PasswordCheck check);
  QString GetWindowClassName() const { return QStringLiteral("PwdInputWnd"); }
  int FocusTicks() const { return focus_ticks_; }

 protected:
  void InitWindow() override;
  void Notify(uikit::TNotifyUI& msg) override;
  uikit::LRESULT HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled) override;
  bool ResponseDefaultKeyEvent(int key) override;

 private:
  void Confirm();
  void FocusEdit();

  PasswordCheck check_;
  int32_t save_value_;
  int focus_ticks_ = 0;
};
