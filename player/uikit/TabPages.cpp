#include "player/uikit/TabPages.h"

#include "player/uikit/ControlData.h"

namespace uikit {

bool ShowTabPage(QWidget* tabs, const QString& page) {
  if (!tabs) return false;
  const QList<QWidget*> pages = tabs->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  bool found = false;
  for (QWidget* child : pages) found = found || ControlName(child) == page;
  // A name that is no page leaves the shown page as it is rather than hiding them all.
  if (!found) return false;
  for (QWidget* child : pages) child->setVisible(ControlName(child) == page);
  return true;
}

}  // namespace uikit
