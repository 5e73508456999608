// Opening a folder in the desktop's file manager: through Qt's desktop services, which
// hand the folder's address to the desktop, never through a shell command line.
#pragma once
#include <QString>

namespace uikit {

// False for an empty path and when the desktop could not open it.
bool OpenFolder(const QString& path);

}  // namespace uikit
