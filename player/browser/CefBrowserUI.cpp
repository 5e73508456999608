/*
 * Holds the control's handler and browser. CreateBrowser makes a handler that calls SetBrowser
 * later, and until then every navigation call does nothing. The view is set to ViewRect both in
 * SetBrowser and on each resize. Every address goes through AddressOf, so local paths become file
 * URLs.
 */
#include "player/browser/CefBrowserUI.h"

#include <QFileInfo>
#include <QResizeEvent>
#include <new>

#include "player/browser/BrowserHandler.h"

CCefBrowserUI::CCefBrowserUI(QWidget* parent) : uikit::CContainerUI(parent) {}

CCefBrowserUI::~CCefBrowserUI() = default;

CCefBrowserUI* CCefBrowserUI::GetInterface(const QString& name) {
  return name.compare(QLatin1String("CefBrowser"), Qt::CaseInsensitive) == 0 ? this : nullptr;
}

QUrl CCefBrowserUI::AddressOf(const QString& text) {
  if (text.isEmpty()) return QUrl();
  const QUrl url(text);
  // A path (absolute or not) names a local file; anything with a scheme is an address.
  if (url.scheme().size() > 1) return url;
  return QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath());
}

bool CCefBrowserUI::CreateBrowser(ICefBrowserHandler* delegate) {
  // Because of nothrow, a failed allocation makes CreateBrowser return false instead of throwing.
  std::shared_ptr<CBrowserHandler> handler(new (std::nothrow) CBrowserHandler());
  if (!handler) return false;
  handler_ = handler;
  handler->SetOwner(this, delegate);
  return handler->CreateBrowser(this, AddressOf(url_));
}

void CCefBrowserUI::CloseBrowser(bool force) {
  if (handler_) handler_->CloseAllBrowsers(force);
}

QWebEnginePage* CCefBrowserUI::GetMainFrame() const { return browser_ ? browser_->GetMainFrame() : nullptr; }

void CCefBrowserUI::LoadUrl() {
  if (browser_ && !url_.isEmpty()) browser_->LoadUrl(AddressOf(url_));
}

void CCefBrowserUI::Navigate(const QString& url) {
  if (browser_) browser_->LoadUrl(AddressOf(url));
}

void CCefBrowserUI::GoBack() {
  if (browser_) browser_->GoBack();
}

void CCefBrowserUI::GoForward() {
  if (browser_) browser_->GoForward();
}

void CCefBrowserUI::Reload() {
  if (browser_) browser_->Reload();
}

void CCefBrowserUI::ReloadIgnoreCache() {
  if (browser_) browser_->ReloadIgnoreCache();
}

void CCefBrowserUI::SetBrowser(const std::shared_ptr<browser::CBrowser>& browser) {
  // The first browser stays; a later browser, or a null one, is ignored.
  if (browser_ || !browser) return;
  browser_ = browser;
  if (QWidget* view = browser->View()) {
    view->setGeometry(ViewRect());
    if (isVisible()) view->show();
  }
  if (parentWidget()) parentWidget()->updateGeometry();
}

void CCefBrowserUI::resizeEvent(QResizeEvent* event) {
  uikit::CContainerUI::resizeEvent(event);
  // The browser follows the control's place, unless the control has no size yet.
  if (!browser_ || event->size().isEmpty()) return;
  if (QWidget* view = browser_->View()) view->setGeometry(ViewRect());
}
