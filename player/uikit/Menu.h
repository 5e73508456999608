// Pop-up menus from XML layouts of the skin ("MenuElement" rows with name, text,
// resourcetext, userdata, and line="true" for a separator). A chosen item reaches the
// owner window as message 0x403 whose first parameter is a heap MenuCmd that the handler
// deletes. A checkable item's tick is inverted before the item is reported.
#pragma once
#include <QHash>
#include <QMenu>
#include <QPoint>
#include <QString>
#include <cstdint>

namespace uikit {

class CXMLWnd;

constexpr uint32_t WM_MENUCLICK = 0x0403;

struct MenuCmd {
  char name[256];
  char userdata[1024];
  char text[1024];
  int32_t checked;
};

class CMenuWnd {
 public:
  // Builds the menu; null when the layout is missing. The menu deletes itself once closed.
  // `checks` keeps the tick state of checkable items by name across menus.
  static CMenuWnd* Create(CXMLWnd* owner, const QString& layout, QHash<QString, bool>* checks);

  QMenu* Root() const { return menu_; }
  // Inserts a checkable item at the index.
  void InsertItem(int index, const QString& name, const QString& text, bool checked);
  void Popup(const QPoint& global_pos);

 private:
  CMenuWnd(CXMLWnd* owner, QHash<QString, bool>* checks);
  QAction* MakeItem(const QString& name, const QString& text, const QString& userdata);

  CXMLWnd* owner_;
  QHash<QString, bool>* checks_;
  QMenu* menu_;
};

}  // namespace uikit
