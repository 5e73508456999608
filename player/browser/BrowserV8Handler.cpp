/*
 * Turns each Js2Cpp call into a renderMsg message; with no sink, the call is dropped.
 */
#include "player/browser/BrowserV8Handler.h"

namespace browser {

void CBrowserV8Handler::Js2Cpp(const QStringList& arguments) {
  if (sink_) sink_(CProcessMessage{QString::fromLatin1(kRenderMessage), arguments});
}

}  // namespace browser
