// What the map browser may fetch: the files of the map page's folder, Qt's own resources,
// and images from the tile addresses the page holds (its tiles.js). Every other request,
// and navigation away from the map folder, is refused, so no remote script ever runs in
// the page.
#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <mutex>

namespace browser {

// The tile address templates of a map folder's tiles.js ("https://host/{z}/{x}/{y}.png"),
// in the order the file gives its kinds; empty when the file is missing or unreadable.
// The file is script whose object literal between its first '{' and last '}' is JSON.
QStringList ReadTileTemplates(const QString& map_folder);

// The part of a template before its first placeholder, when that is an http(s) address
// with a host and a path ("https://host/"); empty otherwise.
QString TilePrefix(const QString& url_template);

class CMapRequestFilter : public QWebEngineUrlRequestInterceptor {
 public:
  // Sees every decision (tests and traces): the address, its kind and whether it passed.
  using Observer = std::function<void(const QUrl&, QWebEngineUrlRequestInfo::ResourceType, bool allowed)>;

  // Adds a map folder (its files pass) and the tile prefixes of its tiles.js.
  void AllowMapFolder(const QString& folder);
  // Whether a request of that kind to that address may go out.
  bool Allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type) const;
  // Whether a page may navigate its main frame to that address: only to the map folders.
  bool AllowsNavigation(const QUrl& url) const;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
  void SetObserver(Observer observer);

 private:
  bool InMapFolder(const QUrl& url) const;

  mutable std::mutex mutex_;
  QStringList folders_;  // canonical, with a trailing '/'
  QStringList tile_prefixes_;
  Observer observer_;
};

}  // namespace browser
