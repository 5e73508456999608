/*
 * Asks the desktop to open a local path, given as a file URL.
 */
#include "player/uikit/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace uikit {

bool OpenFolder(const QString& path) {
  if (path.isEmpty()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace uikit
