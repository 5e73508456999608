/*
 * Lists the root folder of each mounted volume that is valid and ready, in the local file-name
 * encoding.
 */
#include "player/search/DriveRoots.h"

#include <QFile>
#include <QStorageInfo>

int ListDriveRoots(std::vector<std::string>* roots) {
  if (!roots) return 0;
  roots->clear();
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    std::string root = QFile::encodeName(volume.rootPath()).toStdString();
    if (root.empty()) continue;
    // A root of "/" stays as it is, and "/media/usb" becomes "/media/usb/".
    if (root.back() != '/') root += '/';
    roots->push_back(root);
  }
  return static_cast<int>(roots->size());
}
