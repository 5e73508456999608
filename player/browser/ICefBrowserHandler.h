// The delegate through which the window that owns a browser control hears of its browser's
// events. Not reference counted: the window outlives its browser. Each operation has the
// behaviour a window gets when it does not override it; the main window overrides none, so
// it cancels every pop-up and ignores every "renderMsg".
#pragma once
#include <QString>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <memory>

#include "player/browser/ProcessMessage.h"

namespace browser {
class CBrowser;
}

class ICefBrowserHandler {
 public:
  using BrowserRef = std::shared_ptr<browser::CBrowser>;

  virtual ~ICefBrowserHandler() = default;
  virtual void OnAfterCreated(const BrowserRef&) {}
  // A pop-up the page asked for (a link with a new target, a script opening a window):
  // true cancels it, and nothing opens; false opens it in a window of its own.
  virtual bool OnBeforePopup(const BrowserRef&, QWebEnginePage* /*frame*/, const QUrl& /*target_url*/,
                             QWebEngineNewWindowRequest::DestinationType /*disposition*/, bool /*user_gesture*/) {
    return true;
  }
  virtual void OnAddressChange(const BrowserRef&, QWebEnginePage* /*frame*/, const QUrl& /*url*/) {}
  virtual void OnTitleChange(const BrowserRef&, const QString& /*title*/) {}
  virtual void OnLoadStart(const BrowserRef&, QWebEnginePage* /*frame*/) {}
  // The status is 200 for a page that loaded, else 0.
  virtual void OnLoadEnd(const BrowserRef&, QWebEnginePage* /*frame*/, int /*http_status*/) {}
  virtual bool OnProcessMessageReceived(const BrowserRef&, QWebEnginePage* /*frame*/, browser::ProcessId /*source*/,
                                        const browser::CProcessMessage& /*message*/) {
    return false;
  }
};
