#include "player/app/BrowserRuntime.h"

#include <QCoreApplication>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

#include "common/utility.h"
#include "player/app/GraphicsProbe.h"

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

// Without a GPU the runtime's GPU thread rasterises and composites every page through the
// CPU's OpenGL, in contexts each page's process asks that thread for. On a busy machine
// such a request can fail once, and the page is then never drawn again while its scripts
// go on: the map stays blank with the car moving on it unseen. Drawn in software the
// pages need no such context, and the CPU does the same work without OpenGL in between.
// A machine with a GPU keeps it.
void ChoosePageDrawing() {
  const std::string renderer = graphics_probe::OpenGlRenderer();
  if (!graphics_probe::IsSoftwareRenderer(renderer)) return;
  const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const std::string flags = WithSoftwareDrawing(given ? given : "");
  if (given && flags == given) return;
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  DebugPrint(0, "map browser: OpenGL renderer \"%s\" runs on the CPU; pages are drawn in software",
             renderer.empty() ? "(none)" : renderer.c_str());
}

std::string WithSoftwareDrawing(const std::string& flags) {
  if (flags.find("gpu") != std::string::npos) return flags;
  return flags.empty() ? std::string("--disable-gpu") : flags + " --disable-gpu";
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
