// What the embedded browser runtime (Qt WebEngine, which brings its own helper processes)
// needs before the application object exists, and the settings the map browser will use.
#pragma once
#include <string>

namespace browser_runtime {

// Before QApplication: shared GL contexts, no sandbox when running as root (the runtime
// refuses to start there otherwise), and the browser's locale as the runtime's language
// unless the environment's runtime switches name one.
void PrepareProcess();
// The browser cache: a per-user folder, never a shared one under the temporary folder.
std::string CacheFolder();
// The browser's locale: the runtime's language and the pages' preferred language.
const char* Locale();

}  // namespace browser_runtime
