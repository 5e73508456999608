/*
 * Builds each page on ProgramProfile() and hands every navigation request, whatever its type or
 * frame, to the request filter's AllowsNavigation; a refusal is logged without query or user info.
 */
#include "player/browser/MapPage.h"

#include "common/utility.h"
#include "player/browser/BrowserProfile.h"

namespace browser {

CMapPage::CMapPage(QObject* parent) : QWebEnginePage(ProgramProfile(), parent) {}

bool CMapPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  if (ProgramRequestFilter()->AllowsNavigation(url)) return true;
  DebugPrint(0, "map browser: refused navigation to %s",
             url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toUtf8().constData());
  return false;
}

}  // namespace browser
