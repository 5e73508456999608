// What the kit keeps on every control besides its Qt state: its layout name (the Qt object
// name), its user data text, a numeric tag and, for resource texts, its text id.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

namespace uikit {

inline QString ControlName(const QWidget* w) { return w ? w->objectName() : QString(); }

inline QString UserData(const QWidget* w) { return w ? w->property("qor_userdata").toString() : QString(); }
inline void SetUserData(QWidget* w, const QString& data) {
  if (w) w->setProperty("qor_userdata", data);
}

inline intptr_t Tag(const QWidget* w) {
  return w ? static_cast<intptr_t>(w->property("qor_tag").toLongLong()) : 0;
}
inline void SetTag(QWidget* w, intptr_t tag) {
  if (w) w->setProperty("qor_tag", static_cast<qlonglong>(tag));
}

// The text id of a control marked as resource text; empty for a plain text.
inline QString TextId(const QWidget* w) { return w ? w->property("qor_textid").toString() : QString(); }
inline void SetTextId(QWidget* w, const QString& id) {
  if (w) w->setProperty("qor_textid", id);
}

// The control's text, whatever its kind.
QString ControlText(const QWidget* w);
void SetControlText(QWidget* w, const QString& text);

}  // namespace uikit
