/*
 * Decides which requests and navigations the map browser may make. AllowMapFolder records a
 * canonical folder path and the http(s) prefixes found in that folder's tiles.js. interceptRequest
 * asks Allows about each request, which passes qrc resources, files under a recorded folder and
 * http(s) images whose encoded address starts with a recorded prefix. AllowsNavigation passes only
 * files under a recorded folder. One mutex guards the folders, the prefixes and the observer.
 */
#include "player/browser/RequestFilter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "common/utility.h"

namespace browser {

QStringList ReadTileTemplates(const QString& map_folder) {
  QFile file(QDir(map_folder).filePath(QStringLiteral("tiles.js")));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Only the first 64 KiB is read; text that does not parse as JSON gives an empty document and so
  // no templates.
  const QByteArray text = file.read(64 * 1024);
  const int first = text.indexOf('{');
  const int last = text.lastIndexOf('}');
  if (first < 0 || last <= first) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(text.mid(first, last - first + 1));
  QStringList templates;
  const QJsonObject kinds = doc.object();
  for (auto it = kinds.begin(); it != kinds.end(); ++it) {
    const QString url = it.value().toObject().value(QStringLiteral("url")).toString();
    if (!url.isEmpty()) templates << url;
  }
  return templates;
}

QString TilePrefix(const QString& url_template) {
  const int brace = url_template.indexOf(QLatin1Char('{'));
  // A template without '{' is checked whole.
  const QString prefix = brace < 0 ? url_template : url_template.left(brace);
  const QUrl url(prefix, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
      url.host().isEmpty() || !url.path().startsWith(QLatin1Char('/')) || url.hasQuery() || url.hasFragment() ||
      !url.userInfo().isEmpty()) {
    return QString();
  }
  // As the requests read: host in small letters, path encoded.
  return url.toString(QUrl::FullyEncoded);
}

void CMapRequestFilter::AllowMapFolder(const QString& folder) {
  // Empty for a folder that does not exist, which is then ignored along with its tiles.
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty()) return;
  QStringList prefixes;
  for (const QString& t : ReadTileTemplates(canonical)) {
    const QString prefix = TilePrefix(t);
    if (!prefix.isEmpty()) prefixes << prefix;
  }
  // The file is read before the lock is taken, so only the list updates wait on it; duplicates are
  // skipped, so repeating a call changes nothing.
  std::lock_guard<std::mutex> lock(mutex_);
  // The trailing '/' keeps "/maps/a/" from matching a file in "/maps/ab/".
  const QString with_slash = canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
  if (!folders_.contains(with_slash)) folders_ << with_slash;
  for (const QString& p : prefixes)
    if (!tile_prefixes_.contains(p)) tile_prefixes_ << p;
}

bool CMapRequestFilter::InMapFolder(const QUrl& url) const {
  if (!url.isLocalFile()) return false;
  // The canonical path, so no "..", link or doubled separator leads out of the folder.
  const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
  // Empty for a file that does not exist, which is refused.
  if (path.isEmpty()) return false;
  // Both callers already hold mutex_, so this reads the folders without locking again.
  for (const QString& folder : folders_)
    if (path.startsWith(folder)) return true;
  return false;
}

bool CMapRequestFilter::Allows(const QUrl& url, QWebEngineUrlRequestInfo::ResourceType type) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const QString scheme = url.scheme();
  if (scheme == QLatin1String("qrc")) return true;
  if (scheme == QLatin1String("file")) return InMapFolder(url);
  // Past this point only images go out, and only over http or https.
  if (type != QWebEngineUrlRequestInfo::ResourceTypeImage) return false;
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  if (!url.userInfo().isEmpty()) return false;
  // Compared in the fully encoded form that TilePrefix stores, so both sides spell host and path
  // alike.
  const QString text = url.toString(QUrl::FullyEncoded);
  for (const QString& prefix : tile_prefixes_)
    if (text.startsWith(prefix)) return true;
  return false;
}

bool CMapRequestFilter::AllowsNavigation(const QUrl& url) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return InMapFolder(url);
}

void CMapRequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  const auto type = info.resourceType();
  // Allows takes the lock itself, so it runs before, not inside, the locked copy of the observer
  // below.
  const bool allowed = Allows(url, type);
  if (!allowed) {
    info.block(true);
    DebugPrint(0, "map browser: refused %s", url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toUtf8().constData());
  }
  Observer observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock and called outside it, so the observer may call SetObserver or Allows
    // without deadlocking on the non-recursive mutex.
    observer = observer_;
  }
  if (observer) observer(url, type, allowed);
}

void CMapRequestFilter::SetObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

}  // namespace browser
