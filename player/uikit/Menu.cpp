/*
 * Builds a QMenu from a skin menu layout and turns each chosen item into a MenuCmd posted to the
 * owner window. Create reads every MenuElement in the document, at any depth, as either a
 * separator or an action made by MakeItem. The action carries the item's name, text and userdata
 * in its object name, text and data. The shared checks table seeds an item's tick when it is made
 * and records the new tick when it is chosen. A MenuHolder child of the menu deletes the CMenuWnd
 * when the QMenu is deleted.
 */
#include "player/uikit/Menu.h"

#include <QXmlStreamReader>
#include <cstring>

#include "player/uikit/Messages.h"
#include "player/uikit/ResourceManager.h"
#include "player/uikit/XmlWindow.h"

namespace uikit {
namespace {

// Copies the UTF-8 bytes cut to size - 1 and always writes the terminator. With size 256, at most
// 255 bytes are kept.
void CopyText(char* dst, size_t size, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const size_t n = static_cast<size_t>(utf8.size()) < size - 1 ? static_cast<size_t>(utf8.size()) : size - 1;
  std::memcpy(dst, utf8.constData(), n);
  dst[n] = '\0';
}

// Owns the C++ side of a menu for as long as its QMenu lives.
class MenuHolder : public QObject {
 public:
  MenuHolder(CMenuWnd* menu, QObject* parent) : QObject(parent), menu_(menu) {}
  ~MenuHolder() override { delete menu_; }

 private:
  CMenuWnd* menu_;
};

}  // namespace

CMenuWnd::CMenuWnd(CXMLWnd* owner, QHash<QString, bool>* checks)
    : owner_(owner), checks_(checks), menu_(new QMenu(owner)) {
  // The menu is deleted after it closes, and its MenuHolder child then deletes this object.
  menu_->setAttribute(Qt::WA_DeleteOnClose);
  new MenuHolder(this, menu_);
}

CMenuWnd* CMenuWnd::Create(CXMLWnd* owner, const QString& layout, QHash<QString, bool>* checks) {
  const QByteArray data = CResourceManager::Instance().LoadFile(layout);
  // A missing or empty layout file gives null before anything is built.
  if (data.isEmpty()) return nullptr;
  auto* wnd = new CMenuWnd(owner, checks);
  QXmlStreamReader xml(data);
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("MenuElement")) continue;
    const auto a = xml.attributes();
    if (a.value("line") == QLatin1String("true")) {
      wnd->menu_->addSeparator();
      continue;
    }
    QString text = a.value("text").toString();
    if (a.value("resourcetext") == QLatin1String("true")) text = CResourceManager::Instance().Text(text);
    wnd->menu_->addAction(wnd->MakeItem(a.value("name").toString(), text, a.value("userdata").toString()));
  }
  return wnd;
}

QAction* CMenuWnd::MakeItem(const QString& name, const QString& text, const QString& userdata) {
  auto* action = new QAction(text, menu_);
  action->setObjectName(name);
  action->setData(userdata);
  if (checks_ && checks_->contains(name)) {
    action->setCheckable(true);
    action->setChecked(checks_->value(name));
  }
  CXMLWnd* owner = owner_;
  QHash<QString, bool>* checks = checks_;
  // The action is the connection's context, so the handler is dropped along with the action.
  QObject::connect(action, &QAction::triggered, action, [owner, checks, action]() {
    // Qt has already inverted a checkable action's tick, as the kit's menu does.
    auto* cmd = new MenuCmd();
    CopyText(cmd->name, sizeof(cmd->name), action->objectName());
    CopyText(cmd->userdata, sizeof(cmd->userdata), action->data().toString());
    CopyText(cmd->text, sizeof(cmd->text), action->text());
    cmd->checked = action->isChecked() ? 1 : 0;
    if (checks && action->isCheckable()) checks->insert(action->objectName(), action->isChecked());
    // Once posted, cmd belongs to the owner's handler. When posting fails (a null owner), it is
    // freed here.
    if (!PostMessage(owner, WM_MENUCLICK, reinterpret_cast<WPARAM>(cmd), 0)) delete cmd;
  });
  return action;
}

// The tick is recorded in checks before the item is made. An index outside the current actions
// appends the item.
void CMenuWnd::InsertItem(int index, const QString& name, const QString& text, bool checked) {
  if (checks_) checks_->insert(name, checked);
  QAction* item = MakeItem(name, text, QString());
  item->setCheckable(true);
  item->setChecked(checked);
  const QList<QAction*> actions = menu_->actions();
  QAction* before = index >= 0 && index < actions.size() ? actions[index] : nullptr;
  menu_->insertAction(before, item);
}

void CMenuWnd::Popup(const QPoint& global_pos) {
  menu_->adjustSize();
  menu_->popup(global_pos);
}

}  // namespace uikit
