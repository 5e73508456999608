/*
 * Keeps at most one early browser in a static slot. StartEarlyBrowser fills the slot and starts
 * the load, TakeEarlyBrowser empties it when the address matches, and DiscardEarlyBrowser deletes
 * whatever is left. Load events and bridge messages are recorded in a shared state until Adopt
 * supplies a sink; after that, messages go straight to the sink.
 */
#include "player/browser/EarlyBrowser.h"

#include <QFileInfo>

#include "common/utility.h"
#include "player/browser/BrowserProfile.h"
#include "player/browser/MapPage.h"
#include "player/browser/RendererApp.h"

namespace browser {
namespace {

std::unique_ptr<CEarlyBrowser>& Waiting() {
  static std::unique_ptr<CEarlyBrowser> early;
  return early;
}

}  // namespace

void CEarlyBrowser::Adopt(CBrowserV8Handler::Sink sink) {
  state->adopted = true;
  state->sink = std::move(sink);
  std::vector<CProcessMessage> waiting;
  // Swapping first keeps the loop off a vector that could still grow. With the sink already set,
  // messages arriving during the replay go straight to it.
  waiting.swap(state->waiting);
  for (const CProcessMessage& m : waiting)
    if (state->sink) state->sink(m);
}

void StartEarlyBrowser(const QUrl& url) {
  std::unique_ptr<CEarlyBrowser>& slot = Waiting();
  if (url.isEmpty() || slot) return;
  auto early = std::make_unique<CEarlyBrowser>();
  early->url = url;
  early->state = std::make_shared<EarlyBrowserState>();
  auto* view = new QWebEngineView();
  auto* page = new CMapPage(view);
  view->setPage(page);
  early->view = view;
  early->page = page;

  const std::shared_ptr<EarlyBrowserState> state = early->state;
  new CRendererApp(page, [state](const CProcessMessage& message) {
    if (state->sink)
      state->sink(message);
    else
      state->waiting.push_back(message);
  });
  // The handler traces the load once it has the page; until then these do.
  QObject::connect(page, &QWebEnginePage::loadStarted, view, [state] {
    // A new load clears load_finished, so a reload that is still running reports only its start.
    state->load_started = true;
    state->load_finished = false;
    if (!state->adopted) DebugPrint(0, "map browser: load started");
  });
  QObject::connect(page, &QWebEnginePage::loadFinished, view, [state](bool ok) {
    state->load_finished = true;
    state->load_ok = ok;
    if (!state->adopted) DebugPrint(0, "map browser: load %s", ok ? "finished" : "failed");
  });

  if (url.isLocalFile()) ProgramRequestFilter()->AllowMapFolder(QFileInfo(url.toLocalFile()).absolutePath());
  view->load(url);
  slot = std::move(early);
}

std::unique_ptr<CEarlyBrowser> TakeEarlyBrowser(const QUrl& url) {
  std::unique_ptr<CEarlyBrowser>& slot = Waiting();
  if (!slot || slot->url != url) return nullptr;
  std::unique_ptr<CEarlyBrowser> early = std::move(slot);
  // A view deleted while waiting still empties the slot, and the caller gets null.
  if (!early->view) return nullptr;
  return early;
}

void DiscardEarlyBrowser() {
  std::unique_ptr<CEarlyBrowser>& slot = Waiting();
  // Deleting the view also deletes its page, which is a child of the view.
  if (slot) delete slot->view.data();
  slot.reset();
}

}  // namespace browser
