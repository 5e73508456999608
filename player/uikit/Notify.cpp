/*
 * Keeps notification rows in the order added; each notification goes to the first matching row.
 */
#include "player/uikit/Notify.h"

namespace uikit {

void CNotifyMap::Add(const QString& type, const QString& name, Handler handler) {
  rows_.push_back(Row{type, name, std::move(handler)});
}

bool CNotifyMap::Dispatch(TNotifyUI& msg) const {
  // A sender that is null or unnamed matches only rows whose name is empty.
  const QString name = msg.sender ? msg.sender->objectName() : QString();
  for (const Row& row : rows_) {
    if (row.type != msg.type) continue;
    if (!row.name.isEmpty() && row.name.compare(name, Qt::CaseInsensitive) != 0) continue;
    row.handler(msg);
    return true;
  }
  return false;
}

}  // namespace uikit
