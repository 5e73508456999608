// The process-wide table of open browsers, by identifier. Only the browser handler's
// creation and close events change it, on the GUI thread, where all browser events run.
#pragma once
#include <map>
#include <memory>

#include "player/browser/Browser.h"

namespace browser {

using BrowserTable = std::map<int, std::shared_ptr<CBrowser>>;

// The table; touched on the GUI thread only.
BrowserTable& Browsers();

}  // namespace browser
