#include "player/app/BrowserRuntime.h"

#include <QCoreApplication>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace browser_runtime {

void PrepareProcess() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

std::string CacheFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') return std::string(cache) + "/QORPlayer";
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') {
    const struct passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  return std::string(home ? home : "") + "/.cache/QORPlayer";
}

const char* Locale() { return "zh-CN"; }

}  // namespace browser_runtime
