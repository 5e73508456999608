// A kit window: a top-level widget whose controls are built from a layout of the skin. It
// routes the controls' notifications to Notify, delivers posted messages and timers to
// HandleCustomMessage by their numbers, and closes through WM_CLOSE so a window can delay
// its own close.
//
// Modal use: ShowModal runs the window and answers the result given to Close; a close by
// the window system (its close button, Alt+F4) or by Escape answers kModalCancel (0).
// Escape and Enter reach ResponseDefaultKeyEvent first: the kit's own handling closes the
// window on Escape as a Cancel and leaves Enter alone; a window that overrides it decides
// itself.
#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "player/uikit/Messages.h"
#include "player/uikit/Notify.h"

namespace uikit {

class CXMLWnd : public QWidget {
  Q_OBJECT

 public:
  explicit CXMLWnd(const QString& layout_file);
  ~CXMLWnd() override;

  QString GetWindowClassName() const { return QStringLiteral("XMLWnd"); }
  QString GetSkinFile() const { return layout_file_; }
  QString GetSkinFolder() const { return QString(); }

  // Builds the controls from the layout, sets the title, then runs InitWindow. False when
  // the layout is missing or unreadable (the window then has no controls).
  bool Create(QWidget* owner, const QString& title);

  // Builds a layout file of the skin whose root is a control (a list row, say) and appends
  // it to parent, with this window's control factory and notifications; null when the file
  // is missing or unreadable.
  QWidget* BuildFromLayout(const QString& file, QWidget* parent);

  QWidget* FindControl(const QString& name) const;
  template <class T>
  T* FindControl(const QString& name) const {
    return dynamic_cast<T*>(FindControl(name));
  }
  // Every control of that name, in layout order.
  QList<QWidget*> FindControls(const QString& name) const;

  // Starts or restarts the timer of that id (a timer of the same id is replaced); from any
  // thread. WM_TIMER arrives with the id as first parameter.
  void SetTimer(uint32_t id, uint32_t period_ms);
  void KillTimer(uint32_t id);
  bool HasTimer(uint32_t id) const;

  // The result of a window closed without a choice (Escape, the window system's close).
  static constexpr int kModalCancel = 0;
  // Runs the window modally (to its owner; without one nothing is blocked), centred over
  // its owner: returns, once it has closed, the result given to Close (kModalCancel when
  // closed otherwise).
  int ShowModal();
  // Closes the window (through WM_CLOSE, posted) with the result ShowModal answers.
  void Close(int result);
  // Centres the window over its owner, or over the screen without one.
  void CenterWindow();
  // Handles a message now, on the window's thread: HandleCustomMessage, then the default.
  LRESULT DispatchMessage(uint32_t message, WPARAM wparam, LPARAM lparam);

  // Sets the text of every resource-text control from the current language table; ids
  // without a row are asked of QueryControlText.
  void ReloadTexts();
  virtual QString QueryControlText(const QString& id) const;

  // Sends a notification from a control of this window.
  void SendNotify(const char* type, QWidget* sender);

 signals:
  void Closed();

 protected:
  virtual void InitWindow() {}
  virtual void Notify(TNotifyUI& msg);
  virtual LRESULT HandleCustomMessage(uint32_t message, WPARAM wparam, LPARAM lparam, bool& handled);
  virtual QWidget* CreateControl(const QString& class_name);
  // Escape (27) and Enter (13), before anything else handles them (true: handled). The
  // kit's handling: Escape closes with kModalCancel.
  virtual bool ResponseDefaultKeyEvent(int key);

  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  // Double clicks on named controls under root (root included) reach Notify.
  void WatchNamedControls(QWidget* root);
  // The kit's own handling of the caption buttons, before the window's.
  void HandleCaptionButton(const QString& name);

  QString layout_file_;
  QHash<uint32_t, int> timers_;  // our id -> Qt's timer id
  bool final_close_ = false;
  bool window_init_sent_ = false;
  int modal_result_ = kModalCancel;
};

}  // namespace uikit
