#include "player/browser/BrowserHandler.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>

#include "common/utility.h"
#include "player/browser/BrowserProfile.h"
#include "player/browser/BrowserTable.h"
#include "player/browser/CefBrowserUI.h"
#include "player/browser/EarlyBrowser.h"
#include "player/browser/MapPage.h"
#include "player/browser/RendererApp.h"
#include "player/uikit/Messages.h"

namespace {

struct MenuItem {
  int command;
  const char* label;  // UTF-8
};

// The menu's rows; a separator stands before the last.
const MenuItem kMenuItems[] = {
    {CBrowserHandler::kCmdReloadIgnoreCache, "\xE5\x88\xB7\xE6\x96\xB0\xE7\xAA\x97\xE5\x8F\xA3"},
    {CBrowserHandler::kCmdShowDevTools, "\xE6\x98\xBE\xE7\xA4\xBA\xE5\xBC\x80\xE5\x8F\x91\xE7\xAA\x97\xE5\x8F\xA3"},
    {CBrowserHandler::kCmdCloseDevTools, "\xE5\x85\xB3\xE9\x97\xAD\xE5\xBC\x80\xE5\x8F\x91\xE7\xAA\x97\xE5\x8F\xA3"},
    {CBrowserHandler::kCmdInspect, "\xE8\xB0\x83\xE8\xAF\x95\xE5\xBD\x93\xE5\x89\x8D\xE5\x86\x85\xE5\xAE\xB9"},
};

// A browser of the developer tools' own window: neither the control's browser nor closed
// with it.
bool IsDevToolsWindow(const QWebEngineView* view) {
  return view && view->isWindow() &&
         view->windowTitle().compare(QLatin1String(CBrowserHandler::kDevToolsTitle), Qt::CaseInsensitive) == 0;
}

}  // namespace

CBrowserHandler::CBrowserHandler() = default;

CBrowserHandler::~CBrowserHandler() { delete devtools_.data(); }

void CBrowserHandler::SetOwner(CCefBrowserUI* owner, ICefBrowserHandler* delegate) {
  owner_ = owner;
  delegate_ = delegate;
}

bool CBrowserHandler::CreateBrowser(CCefBrowserUI* owner, const QUrl& url) {
  if (!owner) return false;
  QPointer<CCefBrowserUI> control(owner);
  // The browser is made on the next turn of the event loop, as the runtime would make it.
  QTimer::singleShot(0, this, [this, control, url] {
    if (control) CreateNow(control, url);
  });
  return true;
}

void CBrowserHandler::CreateNow(CCefBrowserUI* owner, const QUrl& url) {
  // A browser the program started early for this address is taken as it stands (its page
  // may be loaded already); otherwise the control gets a new one.
  std::unique_ptr<browser::CEarlyBrowser> early = browser::TakeEarlyBrowser(url);
  QWebEngineView* view = nullptr;
  browser::CMapPage* page = nullptr;
  if (early) {
    view = early->view;
    page = early->page;
    view->setParent(owner);
  } else {
    view = new QWebEngineView(owner);
    page = new browser::CMapPage(view);
    view->setPage(page);
  }
  view->setWindowTitle(owner->objectName());
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  view->setGeometry(owner->ViewRect());
  auto browser = std::make_shared<browser::CBrowser>(view);
  const int id = browser->GetIdentifier();
  // A view that goes with its window, never closed, leaves the table all the same.
  connect(view, &QObject::destroyed, [id] { browser::Browsers().erase(id); });

  const std::weak_ptr<CBrowserHandler> self = weak_from_this();
  const std::weak_ptr<browser::CBrowser> weak_browser = browser;
  browser::CBrowserV8Handler::Sink sink = [self, weak_browser, page](const browser::CProcessMessage& message) {
    const auto handler = self.lock();
    const auto b = weak_browser.lock();
    if (handler && b) handler->OnProcessMessageReceived(b, page, browser::ProcessId::kRenderer, message);
  };
  if (!early) new browser::CRendererApp(page, sink);

  connect(view, &QWidget::customContextMenuRequested, this,
          [this, weak_browser](const QPoint& pos) { ShowContextMenu(weak_browser.lock(), pos); });
  connect(page, &QWebEnginePage::urlChanged, this, [this, weak_browser, page](const QUrl& address) {
    if (delegate_) delegate_->OnAddressChange(weak_browser.lock(), page, address);
  });
  connect(page, &QWebEnginePage::titleChanged, this, [this, weak_browser](const QString& title) {
    if (delegate_) delegate_->OnTitleChange(weak_browser.lock(), title);
  });
  connect(page, &QWebEnginePage::loadStarted, this, [this, weak_browser, page] {
    DebugPrint(0, "map browser: load started");
    if (delegate_) delegate_->OnLoadStart(weak_browser.lock(), page);
  });
  connect(page, &QWebEnginePage::loadFinished, this, [this, weak_browser, page](bool ok) {
    DebugPrint(0, "map browser: load %s", ok ? "finished" : "failed");
    if (delegate_) delegate_->OnLoadEnd(weak_browser.lock(), page, ok ? 200 : 0);
  });
  connect(page, &QWebEnginePage::newWindowRequested, this,
          [this, weak_browser](QWebEngineNewWindowRequest& request) { OnNewWindow(weak_browser.lock(), request); });
  // The page's own window.close() closes nothing; a close the program asked for goes on.
  connect(page, &QWebEnginePage::windowCloseRequested, this, [this, weak_browser] {
    if (close_requested_) DoClose(weak_browser.lock());
  });

  if (owner->isVisible()) view->show();
  if (early) {
    OnAfterCreated(owner, browser);
    // What the early page did before this handler heard it, in the order it happened.
    early->Adopt(std::move(sink));
    const browser::EarlyBrowserState& done = *early->state;
    if (delegate_ && !page->url().isEmpty()) delegate_->OnAddressChange(browser, page, page->url());
    if (delegate_ && !page->title().isEmpty()) delegate_->OnTitleChange(browser, page->title());
    if (delegate_ && done.load_started) delegate_->OnLoadStart(browser, page);
    if (delegate_ && done.load_finished) delegate_->OnLoadEnd(browser, page, done.load_ok ? 200 : 0);
    return;
  }
  if (url.isLocalFile()) browser::ProgramRequestFilter()->AllowMapFolder(QFileInfo(url.toLocalFile()).absolutePath());
  if (!url.isEmpty()) view->load(url);
  OnAfterCreated(owner, browser);
}

void CBrowserHandler::OnAfterCreated(CCefBrowserUI* owner, const BrowserRef& browser) {
  if (IsDevToolsWindow(browser->View())) return;
  if (owner && !owner->HasBrowser()) owner->SetBrowser(browser);
  browser_ = browser;
  browser_id_ = browser->GetIdentifier();
  browser::Browsers()[browser->GetIdentifier()] = browser;
  if (delegate_) delegate_->OnAfterCreated(browser);
}

void CBrowserHandler::CloseAllBrowsers(bool force) {
  if (QThread::currentThread() != thread()) {
    const std::shared_ptr<CBrowserHandler> self = shared_from_this();
    QMetaObject::invokeMethod(this, [self, force] { self->CloseAllBrowsers(force); }, Qt::QueuedConnection);
    return;
  }
  if (!browser_) return;
  const std::weak_ptr<browser::CBrowser> weak_browser = browser_;
  close_requested_ = true;
  QWebEnginePage* page = browser_->GetMainFrame();
  if (force || !page) {
    // The runtime asks whether it may close a moment later, not from inside the caller.
    QTimer::singleShot(0, this, [this, weak_browser] { DoClose(weak_browser.lock()); });
  } else {
    // The page's unload handlers run first; it answers with windowCloseRequested.
    page->triggerAction(QWebEnginePage::RequestClose);
  }
}

bool CBrowserHandler::DoClose(const BrowserRef& browser) {
  if (!browser) return false;
  QWebEngineView* view = browser->View();
  if (IsDevToolsWindow(view)) return false;
  if (view) {
    // The developer tools go with the page they inspect.
    if (devtools_ && browser->GetMainFrame() && browser->GetMainFrame()->devToolsPage()) delete devtools_.data();
    view->hide();
    view->deleteLater();
  }
  browser::BrowserTable& table = browser::Browsers();
  const auto it = table.find(browser->GetIdentifier());
  if (it != table.end()) {
    table.erase(it);
    if (browser_ == browser) browser_.reset();
  }
  if (table.empty()) {
    // Only to a window that still exists; a window destroyed meanwhile drops the message.
    if (QWidget* window = owner_ ? owner_->window() : nullptr)
      uikit::PostMessage(window, uikit::WM_CLOSE, kFinalCloseParam, 0);
  }
  return true;
}

void CBrowserHandler::BuildContextMenu(QMenu* menu) const {
  menu->clear();
  const int count = static_cast<int>(sizeof kMenuItems / sizeof kMenuItems[0]);
  for (int i = 0; i < count; ++i) {
    if (i == count - 1) menu->addSeparator();
    QAction* action = menu->addAction(QString::fromUtf8(kMenuItems[i].label));
    action->setData(kMenuItems[i].command);
  }
}

void CBrowserHandler::ShowContextMenu(const BrowserRef& browser, const QPoint& pos) {
  if (!browser || !browser->View()) return;
  QMenu menu(browser->View());
  BuildContextMenu(&menu);
  const QAction* chosen = menu.exec(browser->View()->mapToGlobal(pos));
  if (chosen) OnContextMenuCommand(browser, chosen->data().toInt());
}

bool CBrowserHandler::OnContextMenuCommand(const BrowserRef& browser, int command) {
  if (!browser) return false;
  switch (command) {
    case kCmdShowDevTools:
    case kCmdInspect:
      ShowDevTools(browser);
      return true;
    case kCmdReloadIgnoreCache:
      browser->ReloadIgnoreCache();
      return true;
    case kCmdCloseDevTools:
      CloseDevTools(browser);
      return true;
    default:
      return false;
  }
}

void CBrowserHandler::ShowDevTools(const BrowserRef& browser) {
  QWebEnginePage* page = browser ? browser->GetMainFrame() : nullptr;
  if (!page) return;
  if (devtools_ && page->devToolsPage()) {
    devtools_->raise();
    devtools_->activateWindow();
    return;
  }
  // Half the primary screen's work area, centred in it.
  QRect area(0, 0, 800, 600);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableGeometry();
  const int width = area.width() / 2;
  const int height = area.height() / 2;
  auto* tools = new QWebEngineView();
  tools->setAttribute(Qt::WA_DeleteOnClose);
  tools->setWindowTitle(QLatin1String(kDevToolsTitle));
  // The tools are the runtime's own pages, not the map's: the default profile, which has no
  // map filter.
  tools->setPage(new QWebEnginePage(QWebEngineProfile::defaultProfile(), tools));
  tools->setGeometry(area.left() + width / 2, area.top() + height / 2, width, height);
  page->setDevToolsPage(tools->page());
  // The tools go with the page they inspect.
  connect(page, &QObject::destroyed, tools, &QWidget::close);
  devtools_ = tools;
  tools->show();
}

void CBrowserHandler::CloseDevTools(const BrowserRef& browser) {
  QWebEnginePage* page = browser ? browser->GetMainFrame() : nullptr;
  if (!page || !page->devToolsPage() || !devtools_) return;
  devtools_->close();
}

void CBrowserHandler::OnNewWindow(const BrowserRef& browser, QWebEngineNewWindowRequest& request) {
  QWebEnginePage* page = browser ? browser->GetMainFrame() : nullptr;
  const bool cancel = !delegate_ || delegate_->OnBeforePopup(browser, page, request.requestedUrl(),
                                                             request.destination(), request.isUserInitiated());
  if (cancel) return;  // not opened: the request is dropped
  auto* window = new QWebEngineView();
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* popup = new browser::CMapPage(window);
  window->setPage(popup);
  request.openIn(popup);
  window->show();
}

bool CBrowserHandler::OnProcessMessageReceived(const BrowserRef& browser, QWebEnginePage* frame,
                                               browser::ProcessId source, const browser::CProcessMessage& message) {
  if (message.name != QLatin1String(browser::kRenderMessage) || !delegate_) return false;
  return delegate_->OnProcessMessageReceived(browser, frame, source, message);
}
