// The program's browser profile: its cache in the per-user cache folder, its request filter
// (map folder, Qt resources, tile images) and a user agent that names the program to the
// tile servers. Made on first use on the GUI thread; it lives as long as the application.
#pragma once
#include <QWebEngineProfile>

#include "player/browser/RequestFilter.h"

namespace browser {

QWebEngineProfile* ProgramProfile();
CMapRequestFilter* ProgramRequestFilter();

}  // namespace browser
