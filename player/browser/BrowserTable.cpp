/*
 * Hands out the single process-wide browser table, built on its first call.
 */
#include "player/browser/BrowserTable.h"

namespace browser {

BrowserTable& Browsers() {
  static BrowserTable table;
  return table;
}

}  // namespace browser
