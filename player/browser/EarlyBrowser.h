// A browser made, and its page asked to load, before the window that will show it exists.
// The program starts its map page this way as soon as the browser runtime is up, so the
// runtime's renderer starts and the page loads while the main window is being built; the
// map control then adopts the view (CBrowserHandler) instead of making one of its own.
//
// Until it is adopted the view has no parent and is never shown; its page is the program's
// (CMapPage on the program profile, with the bridge), the page's folder is allowed in the
// request filter before the load, and what the page says over the bridge waits for the
// handler. Everything runs on the GUI thread.
#pragma once
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <memory>
#include <vector>

#include "player/browser/BrowserV8Handler.h"
#include "player/browser/ProcessMessage.h"

namespace browser {

class CMapPage;

// What happened to the early page before its handler took it, and where its bridge's
// messages go.
struct EarlyBrowserState {
  bool adopted = false;
  bool load_started = false;
  bool load_finished = false;
  bool load_ok = false;
  // The handler's message sink once adopted; before that messages wait in `waiting`.
  CBrowserV8Handler::Sink sink;
  std::vector<CProcessMessage> waiting;
};

struct CEarlyBrowser {
  QUrl url;
  QPointer<QWebEngineView> view;
  CMapPage* page = nullptr;  // owned by the view
  std::shared_ptr<EarlyBrowserState> state;

  // Hands the bridge's messages to `sink` from now on, first those that waited.
  void Adopt(CBrowserV8Handler::Sink sink);
};

// Makes the early browser for `url` (a local file or an address) and asks its load. Nothing
// for an empty address, or when an early browser waits already.
void StartEarlyBrowser(const QUrl& url);
// The early browser, when one waits for exactly `url`: the caller owns it (and its view)
// from now on. Null otherwise; an early browser for another address keeps waiting.
std::unique_ptr<CEarlyBrowser> TakeEarlyBrowser(const QUrl& url);
// Deletes an early browser nobody took; called before the application goes.
void DiscardEarlyBrowser();

}  // namespace browser
