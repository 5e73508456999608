/*
 * Builds the kit's controls on Qt widgets and gives text access across control kinds. Each control
 * keeps the sink given through SetNotifySink and calls it with a notification name and itself.
 * Setters either run under a from_code_ flag (options, sliders) or report only on request
 * (options, combos), so values changed by code stay silent unless asked. CheckGuiThread guards the
 * calls that change widget state.
 */
#include "player/uikit/Controls.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <algorithm>
#include <QStyleOptionSlider>
#include <QStyleOption>

#include "player/uikit/ControlData.h"
#include "player/uikit/GuiThread.h"
#include "player/uikit/ResourceManager.h"

namespace uikit {

// Tries each known widget kind in turn. Any other widget keeps its text in the "qor_text" property
// that SetControlText writes, and a null widget gives empty text.
QString ControlText(const QWidget* w) {
  CheckGuiThread("ControlText");
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
  if (auto* r = qobject_cast<const QPlainTextEdit*>(w)) return r->toPlainText();
  return w ? w->property("qor_text").toString() : QString();
}

void SetControlText(QWidget* w, const QString& text) {
  CheckGuiThread("SetControlText");
  if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(text);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(text);
  } else if (auto* r = qobject_cast<QPlainTextEdit*>(w)) {
    r->setPlainText(text);
  } else if (w) {
    // The property holds the text for widgets with no text of their own, and the repaint lets
    // their painting pick up the new value.
    w->setProperty("qor_text", text);
    w->update();
  }
}

// Id and suffix are stored before the text is set, so a language change can rebuild the same text
// from them. The shown text is the table row followed by the suffix.
void SetResourceText(QWidget* w, const QString& id, const QString& suffix) {
  if (!w) return;
  SetTextId(w, id);
  SetTextSuffix(w, suffix);
  SetControlText(w, CResourceManager::Instance().Text(id) + suffix);
}

CButtonUI::CButtonUI(QWidget* parent) : QPushButton(parent) {
  // Buttons take no keyboard focus, so clicking one leaves focus where it was.
  setFocusPolicy(Qt::NoFocus);
  setFlat(true);
  // Nothing is reported until a sink has been set.
  connect(this, &QPushButton::clicked, this, [this]() {
    if (sink_) sink_("click", this);
  });
}

COptionUI::COptionUI(QWidget* parent) : CButtonUI(parent) {
  setCheckable(true);
  // toggled fires for each change of checked state. Changes made inside Selected are silenced by
  // from_code_, because Selected does its own reporting.
  connect(this, &QPushButton::toggled, this, [this](bool) {
    if (!from_code_ && sink_) sink_("selectchanged", this);
  });
}

void COptionUI::SetAttribute(const QString& name, const QString& value) {
  if (name == "group") {
    group_ = value;
    // Qt's auto-exclusivity groups sibling buttons under the same parent. The group name itself is
    // only stored.
    setAutoExclusive(!value.isEmpty());
  } else if (name == "selected") {
    // Any value but "true" clears the option. Nothing is reported because notify defaults to
    // false.
    Selected(value == "true");
  }
}

void COptionUI::Selected(bool selected, bool notify) {
  CheckGuiThread("Selected");
  // The change is taken before setChecked, so the report after it can be limited to real changes.
  const bool changed = selected != isChecked();
  from_code_ = true;
  // An option of a group can be cleared too, leaving the group with none selected.
  const bool exclusive = autoExclusive();
  // Qt will not uncheck the checked button of an auto-exclusive set. Exclusivity is therefore
  // dropped around the uncheck and restored afterwards.
  if (!selected && exclusive) setAutoExclusive(false);
  setChecked(selected);
  if (!selected && exclusive) setAutoExclusive(true);
  from_code_ = false;
  if (notify && changed && sink_) sink_("selectchanged", this);
}

CCheckBoxUI::CCheckBoxUI(QWidget* parent) : COptionUI(parent) {}

// Width is the indicator, a 6-pixel gap and the text; height is the taller of indicator and text
// plus 4. Example: a 13x13 indicator beside 40x16 text gives 59x20.
QSize CCheckBoxUI::sizeHint() const {
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.text = text();
  const QSize box(style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this),
                  style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, this));
  const QSize label = fontMetrics().size(Qt::TextShowMnemonic, text());
  return QSize(box.width() + 6 + label.width(), std::max(box.height(), label.height()) + 4);
}

void CCheckBoxUI::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionButton opt;
  opt.initFrom(this);
  opt.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
  const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
  // The indicator sits at the left edge, centred vertically. The text starts 6 pixels after it,
  // the same gap sizeHint counts.
  opt.rect = QRect(0, (height() - side) / 2, side, side);
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
  if (!text().isEmpty()) {
    const QRect label(side + 6, 0, width() - side - 6, height());
    style()->drawItemText(&p, label, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
  }
}

CLabelUI::CLabelUI(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

CComboUI::CComboUI(QWidget* parent) : QComboBox(parent) {
  // The combo takes no keyboard focus, so choosing from it leaves focus where it was.
  setFocusPolicy(Qt::NoFocus);
  // activated fires for the user's choice only, not for a selection made by code.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
    if (sink_) sink_("itemselect", this);
  });
  // Assistive tools read the choice shown, as a person does.
  connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setAccessibleName(text); });
}

void CComboUI::showPopup() {
  // The sink runs before the list opens, so any items it changes appear in the list.
  if (sink_) sink_("predropdown", this);
  QComboBox::showPopup();
}

QString CComboUI::SelectedUserData() const { return currentData(kUserDataRole).toString(); }

int CComboUI::AddItem(const QString& text, const QString& userdata, intptr_t tag, int height) {
  CheckGuiThread("AddItem");
  // Adding the first item to an empty combo selects it, but this reports nothing, because only
  // activated reports.
  addItem(text);
  const int i = count() - 1;
  setItemData(i, userdata, kUserDataRole);
  setItemData(i, static_cast<qlonglong>(tag), kTagRole);
  // A positive height sets only the row's height; width 0 leaves the width to the style.
  if (height > 0) setItemData(i, QSize(0, height), Qt::SizeHintRole);
  return i;
}

void CComboUI::RemoveAll() {
  CheckGuiThread("RemoveAll");
  clear();
}

intptr_t CComboUI::ItemTag(int index) const {
  // A missing index gives an invalid variant, which reads as tag 0.
  return static_cast<intptr_t>(itemData(index, kTagRole).toLongLong());
}

void CComboUI::SelectItem(int index, bool notify) {
  CheckGuiThread("SelectItem");
  // setCurrentIndex does not emit activated, so only the explicit notify reports.
  setCurrentIndex(index);
  if (notify && sink_) sink_("itemselect", this);
}

CSliderUI::CSliderUI(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QSlider::valueChanged, this, [this](int) {
    // Changes made by code and changes made while the thumb is held stay silent. The held thumb's
    // final value is reported once, by sliderReleased.
    if (!from_code_ && !isSliderDown() && sink_) sink_("valuechanged", this);
  });
  connect(this, &QSlider::sliderReleased, this, [this]() {
    if (sink_) sink_("valuechanged", this);
  });
}

void CSliderUI::SetAttribute(const QString& name, const QString& value) {
  if (name == "min") {
    SetMinValue(value.toInt());
  } else if (name == "max") {
    SetMaxValue(value.toInt());
  } else if (name == "value") {
    SetValue(value.toInt());
  }
}

void CSliderUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && orientation() == Qt::Horizontal) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    if (!handle.contains(event->position().toPoint())) {
      const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
      // x puts the thumb's centre on the pointer; the travel is the groove width less the handle
      // width. Example: groove at 0 and 200 wide, handle 20, click at 110, range 0..100: x is 100
      // over a travel of 180, giving about 56.
      const int x = event->position().toPoint().x() - groove.x() - handle.width() / 2;
      from_code_ = true;  // reported with the release
      setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, groove.width() - handle.width(),
                                               opt.upsideDown));
      from_code_ = false;
    }
  }
  // The thumb is now under the pointer: the press takes it and drags it.
  QSlider::mousePressEvent(event);
}

void CSliderUI::SetValue(int value) {
  CheckGuiThread("SetValue");
  from_code_ = true;
  setValue(value);
  from_code_ = false;
}

// Setting a bound can clamp the current value, and the flag keeps that clamp from reporting as a
// user move.
void CSliderUI::SetMinValue(int value) {
  CheckGuiThread("SetMinValue");
  from_code_ = true;
  setMinimum(value);
  from_code_ = false;
}

void CSliderUI::SetMaxValue(int value) {
  CheckGuiThread("SetMaxValue");
  from_code_ = true;
  setMaximum(value);
  from_code_ = false;
}

CContainerUI::CContainerUI(QWidget* parent) : QWidget(parent) {}

void CContainerUI::paintEvent(QPaintEvent*) {
  // Lets style sheet backgrounds show on a plain widget.
  QStyleOption opt;
  opt.initFrom(this);
  QPainter p(this);
  style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

}  // namespace uikit
