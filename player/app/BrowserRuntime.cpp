#include "player/app/BrowserRuntime.h"

#include <QCoreApplication>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace browser_runtime {

void PrepareProcess() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // The runtime's own texts, dates and numbers follow the browser's locale, not the
  // desktop's; the runtime reads its switches once, when its first page is made.
  std::string flags;
  if (const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = given;
  if (flags.find("--lang=") == std::string::npos) {
    if (!flags.empty()) flags += ' ';
    flags += std::string("--lang=") + Locale();
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  }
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
