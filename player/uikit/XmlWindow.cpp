/*
 * Runs a frameless top-level widget built from a skin layout and turns Qt events into the kit's
 * notifications and numbered messages. Create builds the controls, hooks double clicks on named
 * ones, runs each control's DoInit, sets texts and calls InitWindow; the first show then queues a
 * windowinit notification. Posted messages and kit timers both pass through DispatchMessage, where
 * HandleCustomMessage sees them before the default handling. Closing goes through WM_CLOSE:
 * final_close_ tells closeEvent whether to proceed, and Closed ends ShowModal's loop.
 */
#include "player/uikit/XmlWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <QMetaObject>
#include <QThread>

#include "platform/debug_output.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Controls.h"
#include "player/uikit/GuiThread.h"
#include "player/uikit/LayoutBuilder.h"
#include "player/uikit/ResourceManager.h"

namespace uikit {

CXMLWnd::CXMLWnd(const QString& layout_file) : QWidget(nullptr), layout_file_(layout_file) {
  // Kit windows draw their own caption (the layout's caption area and buttons).
  setWindowFlag(Qt::FramelessWindowHint);
  // Registered so a language change reaches this window; the destructor unregisters it so the
  // manager never holds a destroyed window.
  CResourceManager::Instance().RegisterWindow(this);
}

CXMLWnd::~CXMLWnd() { CResourceManager::Instance().UnregisterWindow(this); }

bool CXMLWnd::Create(QWidget* owner, const QString& title) {
  if (owner) {
    // With an owner the window stays a separate frameless top-level window, later centred over and
    // made modal to that owner.
    setParent(owner, Qt::Window | Qt::FramelessWindowHint);
  }
  setWindowTitle(title);
  const QByteArray xml = CResourceManager::Instance().LoadFile(layout_file_);
  bool ok = !xml.isEmpty();
  if (ok) {
    CLayoutBuilder builder([this](const QString& cls) { return CreateControl(cls); },
                           [this](const char* type, QWidget* sender) { SendNotify(type, sender); });
    QString error;
    ok = builder.Build(xml, this, &error);
    if (!ok) plat::DebugOutput(("layout " + layout_file_.toStdString() + ": " + error.toStdString()).c_str());
  }
  WatchNamedControls(this);
  // Children that controls make for themselves come after, unhooked: their double clicks
  // reach the named control that holds them.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (auto* init = dynamic_cast<IControlInit*>(w)) init->DoInit();
  }
  // Texts are set before InitWindow, and InitWindow runs even when the layout failed, so an
  // override must allow for missing controls.
  ReloadTexts();
  InitWindow();
  return ok;
}

void CXMLWnd::WatchNamedControls(QWidget* root) {
  // Double clicks reach the window as notifications of the named control clicked.
  QList<QWidget*> controls = root->findChildren<QWidget*>();
  // The root of a layout built by BuildFromLayout is hooked too; the window itself never is.
  if (root != this) controls.prepend(root);
  for (QWidget* w : controls) {
    // Only named controls get the filter, since notifications are told apart by name.
    if (!w->objectName().isEmpty()) w->installEventFilter(this);
  }
}

QWidget* CXMLWnd::BuildFromLayout(const QString& file, QWidget* parent) {
  const QByteArray xml = CResourceManager::Instance().LoadFile(file);
  if (xml.isEmpty() || !parent) return nullptr;
  CLayoutBuilder builder([this](const QString& cls) { return CreateControl(cls); },
                         [this](const char* type, QWidget* sender) { SendNotify(type, sender); });
  QString error;
  QWidget* root = builder.BuildControl(xml, parent, &error);
  if (!root) {
    plat::DebugOutput(("layout " + file.toStdString() + ": " + error.toStdString()).c_str());
    return nullptr;
  }
  WatchNamedControls(root);
  CResourceManager& res = CResourceManager::Instance();
  QList<QWidget*> controls = root->findChildren<QWidget*>();
  controls.prepend(root);
  for (QWidget* w : controls) {
    // Texts here come from the table only, with the control's suffix appended.
    if (!TextId(w).isEmpty()) SetControlText(w, res.Text(TextId(w)) + TextSuffix(w));
  }
  return root;
}

QWidget* CXMLWnd::FindControl(const QString& name) const {
  CheckGuiThread("FindControl");
  // An empty name would make findChild answer the first child of any name.
  if (name.isEmpty()) return nullptr;
  return findChild<QWidget*>(name);
}

QList<QWidget*> CXMLWnd::FindControls(const QString& name) const {
  CheckGuiThread("FindControls");
  return findChildren<QWidget*>(name);
}

void CXMLWnd::SetTimer(uint32_t id, uint32_t period_ms) {
  if (QThread::currentThread() != thread()) {
    // Qt timers belong to the window's thread, so other threads queue the call; the timer exists
    // only once that runs, so HasTimer may still answer false right after.
    QMetaObject::invokeMethod(this, [this, id, period_ms]() { SetTimer(id, period_ms); }, Qt::QueuedConnection);
    return;
  }
  auto it = timers_.find(id);
  if (it != timers_.end()) {
    // Killing the old Qt timer first keeps one timer per id.
    killTimer(*it);
    timers_.erase(it);
  }
  const int qt_id = startTimer(static_cast<int>(period_ms), Qt::PreciseTimer);
  // startTimer answers 0 when it could not start a timer; such a timer is not recorded.
  if (qt_id != 0) timers_.insert(id, qt_id);
}

void CXMLWnd::KillTimer(uint32_t id) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this, id]() { KillTimer(id); }, Qt::QueuedConnection);
    return;
  }
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  killTimer(*it);
  timers_.erase(it);
}

bool CXMLWnd::HasTimer(uint32_t id) const { return timers_.contains(id); }

int CXMLWnd::ShowModal() {
  QEventLoop loop;
  connect(this, &CXMLWnd::Closed, &loop, &QEventLoop::quit);
  // Modal to its owner; a window without one (the program's main window) blocks nothing.
  if (parentWidget()) setWindowModality(Qt::WindowModal);
  CenterWindow();
  show();
  // The loop runs only while the window has not been closed for good; a window already closed that
  // way returns at once with its last result.
  if (!final_close_) loop.exec();
  // Close sets this result; a close from the window system or the close button leaves the value it
  // had, kModalCancel unless Close ran earlier.
  return modal_result_;
}

void CXMLWnd::Close(int result) {
  modal_result_ = result;
  // The result is stored before posting, so it is in place when the posted WM_CLOSE later closes
  // the window.
  PostMessage(this, WM_CLOSE, 0, 0);
}

void CXMLWnd::CenterWindow() {
  QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QRect area;
  if (owner && owner->isVisible()) {
    area = owner->frameGeometry();
  } else if (QScreen* screen = this->screen()) {
    area = screen->availableGeometry();
  }
  // Example: over an area at (0,0) sized 1920x1040, a 400x300 frame moves to top-left (760,370).
  if (!area.isValid()) return;
  QRect r = frameGeometry();
  r.moveCenter(area.center());
  move(r.topLeft());
}

LRESULT CXMLWnd::DispatchMessage(uint32_t message, WPARAM wparam, LPARAM lparam) {
  CheckGuiThread("DispatchMessage");
  bool handled = false;
  const LRESULT result = HandleCustomMessage(message, wparam, lparam, handled);
  // A window that handles a message itself skips the default, so handling WM_CLOSE keeps it open
  // until it closes itself.
  if (handled) return result;
  switch (message) {
    case WM_CLOSE:
      final_close_ = true;
      // final_close_ is set first so the closeEvent this triggers accepts the close.
      close();
      return result;
    case WM_SYSCOMMAND:
      // Only SC_MAXIMIZE has a default action; every system command answers 0.
      if (wparam == SC_MAXIMIZE) showMaximized();
      return 0;
    default:
      return result;
  }
}

void CXMLWnd::ReloadTexts() {
  CheckGuiThread("ReloadTexts");
  CResourceManager& res = CResourceManager::Instance();
  const QList<QWidget*> controls = findChildren<QWidget*>();
  for (QWidget* w : controls) {
    const QString id = TextId(w);
    if (!id.isEmpty()) {
      bool found = false;
      QString text = res.Text(id, &found);
      // A table row wins; an id without one asks the window, whose base answer is empty.
      if (!found) text = QueryControlText(id);
      SetControlText(w, text + TextSuffix(w));
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) {
        const QString item_id = combo->itemData(i, CComboUI::kTextIdRole).toString();
        if (!item_id.isEmpty()) combo->setItemText(i, res.Text(item_id));
      }
    }
  }
}

QString CXMLWnd::QueryControlText(const QString&) const { return QString(); }

void CXMLWnd::SendNotify(const char* type, QWidget* sender) {
  TNotifyUI msg;
  msg.type = QString::fromLatin1(type);
  msg.sender = sender;
  // Caption buttons act before Notify, so the window's handler still sees the click; these names
  // match case-sensitively.
  if (msg.type == QLatin1String("click")) HandleCaptionButton(ControlName(sender));
  Notify(msg);
}

void CXMLWnd::HandleCaptionButton(const QString& name) {
  if (name == QLatin1String("minbtn")) {
    showMinimized();
  } else if (name == QLatin1String("maxbtn")) {
    showMaximized();
  } else if (name == QLatin1String("restorebtn")) {
    showNormal();
  } else if (name == QLatin1String("closebtn")) {
    // Posted rather than closed at once, so the window can take over WM_CLOSE; ShowModal then
    // answers the stored result.
    PostMessage(this, WM_CLOSE, 0, 0);
  }
}

void CXMLWnd::Notify(TNotifyUI&) {}

LRESULT CXMLWnd::HandleCustomMessage(uint32_t, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

QWidget* CXMLWnd::CreateControl(const QString&) { return nullptr; }

bool CXMLWnd::ResponseDefaultKeyEvent(int key) {
  // Only Escape is handled; Enter and other keys fall through to QWidget's handling.
  if (key != 27) return false;
  Close(kModalCancel);
  return true;
}

bool CXMLWnd::event(QEvent* e) {
  if (e->type() == MessageEvent::EventType()) {
    auto* m = static_cast<MessageEvent*>(e);
    m->MarkDelivered();
    // Posted messages arrive as this event type and take the same route as a direct
    // DispatchMessage call.
    DispatchMessage(m->message(), m->wparam(), m->lparam());
    return true;
  }
  return QWidget::event(e);
}

void CXMLWnd::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange) {
    // The caption shows the maximise or the restore button, whichever applies.
    QWidget* max = FindControl(QStringLiteral("maxbtn"));
    QWidget* restore = FindControl(QStringLiteral("restorebtn"));
    // Both buttons must exist; a caption with only one is left as laid out.
    if (max && restore) {
      max->setVisible(!isMaximized());
      restore->setVisible(isMaximized());
    }
  }
}

bool CXMLWnd::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonDblClick && watched->isWidgetType()) {
    SendNotify("dbclick", static_cast<QWidget*>(watched));
    // Consumed here, so the control itself never receives its double clicks.
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void CXMLWnd::timerEvent(QTimerEvent* e) {
  for (auto it = timers_.constBegin(); it != timers_.constEnd(); ++it) {
    // Qt's timer id is looked up to find the kit id that WM_TIMER carries; unknown timers go to
    // QWidget.
    if (it.value() == e->timerId()) {
      DispatchMessage(WM_TIMER, it.key(), 0);
      return;
    }
  }
  QWidget::timerEvent(e);
}

void CXMLWnd::closeEvent(QCloseEvent* e) {
  if (!final_close_) {
    // A close from the window system goes the way of the close button: WM_CLOSE, which
    // the window may take over (to close its browser first). Left to the kit, WM_CLOSE
    // marks this close final (its own close() does nothing while this one runs).
    DispatchMessage(WM_CLOSE, 0, 0);
    if (!final_close_) {
      // Ignored: the window stays open until its own WM_CLOSE handling finishes the close.
      e->ignore();
      return;
    }
  }
  e->accept();
  // A closed window gets no more timers, as a destroyed window would not.
  for (int qt_id : timers_) killTimer(qt_id);
  timers_.clear();
  // Emitted after the timers are gone; ShowModal's loop quits on it.
  emit Closed();
}

void CXMLWnd::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!window_init_sent_) {
    window_init_sent_ = true;
    // Sent only on the first show, and queued so it arrives after the showing has completed.
    QMetaObject::invokeMethod(this, [this]() { SendNotify("windowinit", this); }, Qt::QueuedConnection);
  }
}

void CXMLWnd::mousePressEvent(QMouseEvent* e) {
  // Dragging the caption area moves the window, as a title bar would.
  const int caption = property("qor_caption").toInt();
  // qor_caption is the caption height; without the property it reads 0 and nothing drags. A
  // maximised window is not moved.
  if (e->button() == Qt::LeftButton && e->position().y() < caption && windowHandle() && !isMaximized()) {
    windowHandle()->startSystemMove();
    return;
  }
  QWidget::mousePressEvent(e);
}

void CXMLWnd::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  if (key == Qt::Key_Escape) {
    // Mapped to the numbers ResponseDefaultKeyEvent expects; keypad Enter counts as Return, and
    // other keys pass their Qt codes.
    key = 27;
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    key = 13;
  }
  if (ResponseDefaultKeyEvent(key)) return;
  QWidget::keyPressEvent(e);
}

}  // namespace uikit
