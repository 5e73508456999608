/*
 * Wraps a view and its page behind a guarded pointer, so every operation first checks that the
 * view still exists. On a closed browser each call does nothing or answers false or null.
 */
#include "player/browser/Browser.h"

#include <QWebEngineHistory>
#include <atomic>

namespace browser {
namespace {
// Starting at 1 means no browser gets identifier 0, and fetch_add keeps identifiers unique across
// threads.
std::atomic<int> g_next_identifier{1};
}  // namespace

CBrowser::CBrowser(QWebEngineView* view) : identifier_(g_next_identifier.fetch_add(1)), view_(view) {}

QWebEnginePage* CBrowser::GetMainFrame() const { return view_ ? view_->page() : nullptr; }

bool CBrowser::CanGoBack() const { return view_ && view_->history()->canGoBack(); }
bool CBrowser::CanGoForward() const { return view_ && view_->history()->canGoForward(); }

void CBrowser::GoBack() {
  if (CanGoBack()) view_->back();
}

void CBrowser::GoForward() {
  if (CanGoForward()) view_->forward();
}

void CBrowser::Reload() {
  if (view_) view_->reload();
}

void CBrowser::ReloadIgnoreCache() {
  if (view_) view_->page()->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void CBrowser::LoadUrl(const QUrl& url) {
  if (view_) view_->load(url);
}

}  // namespace browser
