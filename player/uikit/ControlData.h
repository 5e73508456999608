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

// Text set by code after a row of the language table and a fixed tail ("Driver: " and a
// name): kept with the id, so a language change re-texts it like a layout's resource text.
inline QString TextSuffix(const QWidget* w) { return w ? w->property("qor_textsuffix").toString() : QString(); }
inline void SetTextSuffix(QWidget* w, const QString& suffix) {
  if (w) w->setProperty("qor_textsuffix", suffix);
}

// The control's text, whatever its kind (buttons, labels, combos, edits, rich edits).
QString ControlText(const QWidget* w);
void SetControlText(QWidget* w, const QString& text);
// Shows the current language's row `id` followed by `suffix`, and keeps both (see above).
void SetResourceText(QWidget* w, const QString& id, const QString& suffix = QString());

}  // namespace uikit
