// A tab layout as the kit's dialogs use it: a container whose direct children are pages,
// one shown at a time, chosen by an option whose user data names the page.
#pragma once
#include <QString>
#include <QWidget>

namespace uikit {

// Shows the direct child of `tabs` named `page` and hides the others; false (nothing
// changed) without such a child.
bool ShowTabPage(QWidget* tabs, const QString& page);

}  // namespace uikit
