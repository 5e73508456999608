#include "player/browser/BrowserProfile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineSettings>

#include "common/utility.h"
#include "player/app/BrowserRuntime.h"

namespace browser {
namespace {

struct ProfileHolder {
  QPointer<QWebEngineProfile> profile;
  CMapRequestFilter* filter = nullptr;  // owned by the profile
};

ProfileHolder& Holder() {
  static ProfileHolder holder;
  return holder;
}

// The filter is a child of the profile, so it outlives every request the profile makes.
class OwnedFilter : public CMapRequestFilter {
 public:
  explicit OwnedFilter(QObject* parent) { setParent(parent); }
};

}  // namespace

QWebEngineProfile* ProgramProfile() {
  ProfileHolder& h = Holder();
  if (h.profile) return h.profile;
  const QString folder = QString::fromStdString(browser_runtime::CacheFolder());
  // A child of the application: it goes after every window and page, with the application.
  auto* profile = new QWebEngineProfile(QStringLiteral("QORPlayer"), QCoreApplication::instance());
  profile->setCachePath(folder);
  profile->setPersistentStoragePath(folder + QStringLiteral("/storage"));
  profile->setHttpUserAgent(profile->httpUserAgent() + QStringLiteral(" QORPlayer/1.1"));
  // Pages see the browser's locale as their language (Accept-Language, navigator.language).
  profile->setHttpAcceptLanguage(QString::fromLatin1(browser_runtime::Locale()));
  // Tiles are images on remote servers while the page is a local file; the filter decides
  // which of them may be fetched.
  profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
  profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
  // A download is never continued: the map page has nothing to save.
  QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) {
    DebugPrint(0, "map browser: download refused");
    download->cancel();
  });
  auto* filter = new OwnedFilter(profile);
  profile->setUrlRequestInterceptor(filter);
  h.profile = profile;
  h.filter = filter;
  return profile;
}

CMapRequestFilter* ProgramRequestFilter() {
  ProgramProfile();
  return Holder().filter;
}

}  // namespace browser
