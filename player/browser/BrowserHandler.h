// The program's browser client: it makes the browser of a control, hears its events (on the
// GUI thread, where Qt WebEngine delivers them) and hands the selected ones to the owning
// window's ICefBrowserHandler, keeps the process-wide browser table, runs the close protocol
// that lets the window close only once its browser is gone, and replaces the page's context
// menu by the program's own, with the developer tools.
//
// Close protocol: CloseAllBrowsers → the close request (a moment later, as the runtime
// answers) destroys the browser's view, removes it from the table and, when the table is
// empty, posts WM_CLOSE with wParam kFinalCloseParam to the window of the owning control,
// if that window still exists.
#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <cstdint>
#include <memory>

#include "player/browser/Browser.h"
#include "player/browser/ICefBrowserHandler.h"
#include "player/browser/ProcessMessage.h"

class CCefBrowserUI;
class QMenu;

class CBrowserHandler : public QObject, public std::enable_shared_from_this<CBrowserHandler> {
  Q_OBJECT

 public:
  using BrowserRef = std::shared_ptr<browser::CBrowser>;

  // The first parameter of the final WM_CLOSE.
  static constexpr uintptr_t kFinalCloseParam = 2;
  // The context menu's commands, in the order the menu shows them (a separator before the
  // last).
  enum MenuCommand : int {
    kCmdShowDevTools = 26500,
    kCmdReloadIgnoreCache = 26501,
    kCmdCloseDevTools = 26502,
    kCmdInspect = 26503,
  };
  static constexpr const char* kDevToolsTitle = "DevTools";

  CBrowserHandler();
  ~CBrowserHandler() override;

  // Starts the creation of the control's browser with the address (loaded at once; an empty
  // address loads nothing). The browser arrives on a later turn of the event loop.
  bool CreateBrowser(CCefBrowserUI* owner, const QUrl& url);
  // Closes the browser (force: without asking the page). From any thread: off the GUI
  // thread the request is posted there.
  void CloseAllBrowsers(bool force);
  void ShowDevTools(const BrowserRef& browser);
  void CloseDevTools(const BrowserRef& browser);
  // The developer tools' window while it is open.
  QWebEngineView* DevToolsWindow() const { return devtools_; }
  BrowserRef GetBrowser() const { return browser_; }
  int64_t BrowserIdentifier() const { return browser_id_; }
  void SetOwner(CCefBrowserUI* owner, ICefBrowserHandler* delegate);

  // The program's context menu (the page's own is never shown).
  void BuildContextMenu(QMenu* menu) const;
  // Runs a menu command; false for any other.
  bool OnContextMenuCommand(const BrowserRef& browser, int command);
  // A message from the page; "renderMsg" goes to the delegate, whose answer it returns.
  bool OnProcessMessageReceived(const BrowserRef& browser, QWebEnginePage* frame, browser::ProcessId source,
                                const browser::CProcessMessage& message);

 private:
  void CreateNow(CCefBrowserUI* owner, const QUrl& url);
  void OnAfterCreated(CCefBrowserUI* owner, const BrowserRef& browser);
  // The runtime's close request for the browser: true when it may close.
  bool DoClose(const BrowserRef& browser);
  void ShowContextMenu(const BrowserRef& browser, const QPoint& pos);
  void OnNewWindow(const BrowserRef& browser, class QWebEngineNewWindowRequest& request);

  BrowserRef browser_;
  int64_t browser_id_ = 0;
  QPointer<CCefBrowserUI> owner_;
  ICefBrowserHandler* delegate_ = nullptr;
  QPointer<QWebEngineView> devtools_;
  bool close_requested_ = false;
};
