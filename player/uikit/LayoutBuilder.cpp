/*
 * Turns an XML skin layout into a tree of Qt widgets. Build reads the root Window element's
 * attributes onto the host and gives it a zero-margin vertical layout. BuildControl instead
 * accepts any root other than Window. Both descend through BuildElement, which creates each
 * control with MakeControl (kit classes first, then the factory, then a plain container), applies
 * its attributes, hands it the notify sink, places it in its parent and recurses into its
 * children. Choices made by attributes pass from ApplyAttributes to BuildElement as dynamic
 * properties named qor_* on the widget.
 */
#include "player/uikit/LayoutBuilder.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QScrollArea>
#include <QXmlStreamReader>

#include "platform/debug_output.h"
#include "player/uikit/Color.h"
#include "player/uikit/ControlData.h"
#include "player/uikit/Edit.h"
#include "player/uikit/List.h"
#include "player/uikit/Progress.h"
#include "player/uikit/WebBrowser.h"

namespace uikit {
namespace {

// The value is taken as 0xAARRGGBB, the form QColor::fromRgba reads.
QColor ToQColor(uint32_t argb) { return QColor::fromRgba(argb); }

// Splits a comma list into exactly count integers, trimming spaces around each: " 10, 20" with
// count 2 gives {10, 20}, while "10,20,30" or "10,x" returns false. On failure out may already be
// partly written, so callers use it only when this returns true.
bool ReadInts(const QString& text, int* out, int count) {
  const QStringList parts = text.split(',');
  if (parts.size() != count) return false;
  for (int i = 0; i < count; ++i) {
    bool ok = false;
    out[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return false;
  }
  return true;
}

// A grid fills rows left to right using the parent's qor_columns property, or 1 when that is unset
// or not positive. With 3 columns the fifth child (n = 4) lands at row 1, column 1. With a null
// parent, or a parent without a layout, the child is not placed in any layout.
void AddToLayout(QWidget* parent, QWidget* child) {
  QLayout* layout = parent ? parent->layout() : nullptr;
  if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
    const int columns = parent->property("qor_columns").toInt() > 0 ? parent->property("qor_columns").toInt() : 1;
    const int n = grid->count();
    grid->addWidget(child, n / columns, n % columns);
  } else if (layout) {
    layout->addWidget(child);
  }
}

}  // namespace

// Removes the control from its old parent's layout first, so that layout keeps no stale item. A
// box layout inserts it at index, and a negative index appends. Any other container only reparents
// it without placing it. A null control or container does nothing.
void MoveToContainer(QWidget* control, QWidget* container, int index) {
  if (!control || !container) return;
  if (QWidget* old = control->parentWidget()) {
    if (old->layout()) old->layout()->removeWidget(control);
  }
  auto* box = qobject_cast<QBoxLayout*>(container->layout());
  if (box) {
    box->insertWidget(index, control);
  } else {
    control->setParent(container);
  }
  // Reparenting hides a widget, so it is shown again here.
  control->show();
}

// Skips the prolog to the first element, which must be Window. Colors go into the host's palette.
// The host gets a new zero-margin vertical layout that receives the top-level children.
bool CLayoutBuilder::Build(const QByteArray& data, QWidget* host, QString* error) {
  QXmlStreamReader xml(data);
  // Advances past the declaration, comments and whitespace to the first start element, or to the
  // end of the data.
  while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
  }
  if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("Window")) {
    if (error) *error = QStringLiteral("not a window layout");
    return false;
  }
  const auto attrs = xml.attributes();
  int v[4];
  if (ReadInts(attrs.value("size").toString(), v, 2)) host->resize(v[0], v[1]);
  if (ReadInts(attrs.value("mininfo").toString(), v, 2)) host->setMinimumSize(v[0], v[1]);
  // caption must hold four numbers, and only the fourth is kept.
  if (ReadInts(attrs.value("caption").toString(), v, 4)) host->setProperty("qor_caption", v[3]);
  uint32_t argb;
  if (ParseColor(attrs.value("bkcolor").toString().toStdString(), &argb)) {
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, ToQColor(argb));
    host->setPalette(pal);
    host->setAutoFillBackground(true);
  }
  if (ParseColor(attrs.value("textcolor").toString().toStdString(), &argb)) {
    QPalette pal = host->palette();
    pal.setColor(QPalette::WindowText, ToQColor(argb));
    pal.setColor(QPalette::ButtonText, ToQColor(argb));
    pal.setColor(QPalette::Text, ToQColor(argb));
    host->setPalette(pal);
  }
  // The root layout exists before any child is built, so AddToLayout finds it when each top-level
  // element is placed.
  auto* root_layout = new QVBoxLayout(host);
  root_layout->setContentsMargins(0, 0, 0, 0);
  root_layout->setSpacing(0);
  // Stops at Window's end tag or on a parse error, which is reported below.
  while (xml.readNextStartElement()) {
    BuildElement(xml, host);
  }
  // On a parse error the widgets built so far stay in host; only the result and error text report
  // the failure.
  if (xml.hasError()) {
    if (error) *error = xml.errorString();
    return false;
  }
  return true;
}

// Builds a single control under parent from any root element but Window. An empty document gives
// "not a control layout". On a parse error the partly built root is deleted and null is returned.
QWidget* CLayoutBuilder::BuildControl(const QByteArray& data, QWidget* parent, QString* error) {
  QXmlStreamReader xml(data);
  while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
  }
  if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() == QLatin1String("Window")) {
    if (error) *error = QStringLiteral("not a control layout");
    return nullptr;
  }
  QWidget* root = BuildElement(xml, parent);
  if (xml.hasError()) {
    if (error) *error = xml.errorString();
    delete root;
    return nullptr;
  }
  return root;
}

// The four layout names give containers with zero-margin box or grid layouts and set
// *is_container, so BuildElement recurses into their children. Control gives a container with no
// layout and without the flag. Unknown names go to factory_. If there is no factory, or it returns
// null, a layout-less container stands in with a debug trace, so the tree still builds.
QWidget* CLayoutBuilder::MakeControl(const QString& cls, QWidget* parent, bool* is_container) {
  *is_container = false;
  if (cls == QLatin1String("VerticalLayout") || cls == QLatin1String("Container")) {
    auto* w = new CContainerUI(parent);
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    *is_container = true;
    return w;
  }
  if (cls == QLatin1String("HorizontalLayout")) {
    auto* w = new CContainerUI(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    *is_container = true;
    return w;
  }
  if (cls == QLatin1String("TileLayout")) {
    auto* w = new CContainerUI(parent);
    auto* l = new QGridLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    *is_container = true;
    return w;
  }
  if (cls == QLatin1String("ListContainerElement")) {
    auto* w = new CListContainerElementUI(parent);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    *is_container = true;
    return w;
  }
  if (cls == QLatin1String("Button")) return new CButtonUI(parent);
  if (cls == QLatin1String("Option")) return new COptionUI(parent);
  if (cls == QLatin1String("CheckBox")) return new CCheckBoxUI(parent);
  if (cls == QLatin1String("Label") || cls == QLatin1String("Text") || cls == QLatin1String("ListHeaderItem")) {
    return new CLabelUI(parent);
  }
  if (cls == QLatin1String("Combo")) return new CComboUI(parent);
  if (cls == QLatin1String("Slider")) return new CSliderUI(parent);
  if (cls == QLatin1String("List")) return new CListUI(parent);
  if (cls == QLatin1String("Edit")) return new CEditUI(parent);
  if (cls == QLatin1String("RichEdit")) return new CRichEditUI(parent);
  if (cls == QLatin1String("Progress")) return new CProgressUI(parent);
  if (cls == QLatin1String("WebBrowser")) return new CWebBrowserUI(parent);
  if (cls == QLatin1String("Control")) return new CContainerUI(parent);
  // The factory's widget is reparented here, so the factory may create it without a parent.
  QWidget* custom = factory_ ? factory_(cls) : nullptr;
  if (custom) {
    custom->setParent(parent);
    return custom;
  }
  plat::DebugOutput(("layout: unknown control class " + cls.toStdString()).c_str());
  return new CContainerUI(parent);
}

// Attributes are applied in document order. Font changes are gathered into one QFont set after the
// loop. Text is also applied after the loop, so resourcetext may come before or after text. Names
// not handled here go to the widget's IAttributeSink, if it has one; for a non-container that
// includes vscrollbar, inset, childpadding and columns.
void CLayoutBuilder::ApplyAttributes(QWidget* w, const QXmlStreamReader& xml, bool is_container) {
  const auto attrs = xml.attributes();
  QString text;
  bool resource_text = false;
  bool has_text = false;
  int v[4];
  uint32_t argb;
  QFont font = w->font();
  bool font_changed = false;
  auto* sink = dynamic_cast<IAttributeSink*>(w);
  for (const auto& a : attrs) {
    const QString name = a.name().toString();
    const QString value = a.value().toString();
    if (name == QLatin1String("name")) {
      w->setObjectName(value);
    } else if (name == QLatin1String("text")) {
      text = value;
      has_text = true;
    } else if (name == QLatin1String("resourcetext")) {
      resource_text = value == QLatin1String("true");
    } else if (name == QLatin1String("tooltip")) {
      w->setToolTip(value);
    } else if (name == QLatin1String("userdata")) {
      SetUserData(w, value);
    } else if (name == QLatin1String("visible")) {
      // Hiding is only recorded here. BuildElement applies it at the end, once the widget is
      // placed and its children are built.
      w->setProperty("qor_hidden", value == QLatin1String("false"));
    } else if (name == QLatin1String("enabled")) {
      w->setEnabled(value != QLatin1String("false"));
    } else if (name == QLatin1String("width")) {
      // A width fixes both the minimum and the maximum width. The value is read with toInt, so
      // non-numeric text gives 0.
      w->setFixedWidth(value.toInt());
    } else if (name == QLatin1String("height")) {
      w->setFixedHeight(value.toInt());
    } else if (name == QLatin1String("minwidth")) {
      w->setMinimumWidth(value.toInt());
    } else if (name == QLatin1String("minheight")) {
      w->setMinimumHeight(value.toInt());
    } else if (name == QLatin1String("maxwidth")) {
      w->setMaximumWidth(value.toInt());
    } else if (name == QLatin1String("maxheight")) {
      w->setMaximumHeight(value.toInt());
    } else if (name == QLatin1String("bkcolor")) {
      // The color fills the Window, Button and Base roles, so plain widgets, buttons and edits all
      // use it. Auto-fill makes the widget paint it.
      if (ParseColor(value.toStdString(), &argb)) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, ToQColor(argb));
        pal.setColor(QPalette::Button, ToQColor(argb));
        pal.setColor(QPalette::Base, ToQColor(argb));
        w->setPalette(pal);
        w->setAutoFillBackground(true);
      }
    } else if (name == QLatin1String("textcolor")) {
      if (ParseColor(value.toStdString(), &argb)) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, ToQColor(argb));
        pal.setColor(QPalette::ButtonText, ToQColor(argb));
        pal.setColor(QPalette::Text, ToQColor(argb));
        w->setPalette(pal);
      }
    } else if (name == QLatin1String("fontsize")) {
      font.setPixelSize(value.toInt());
      font_changed = true;
    } else if (name == QLatin1String("bold")) {
      font.setBold(value == QLatin1String("true"));
      font_changed = true;
    } else if (name == QLatin1String("align")) {
      // Only labels take alignment. It is always vertically centered, and any value other than
      // center or right aligns left.
      if (auto* label = qobject_cast<QLabel*>(w)) {
        Qt::Alignment al = Qt::AlignVCenter;
        if (value == QLatin1String("center")) al |= Qt::AlignHCenter;
        else if (value == QLatin1String("right")) al |= Qt::AlignRight;
        else al |= Qt::AlignLeft;
        label->setAlignment(al);
      }
    } else if (name == QLatin1String("mouse")) {
      // A control that takes no mouse input leaves clicks to the control under it.
      w->setAttribute(Qt::WA_TransparentForMouseEvents, value == QLatin1String("false"));
    } else if (is_container && name == QLatin1String("vscrollbar")) {
      w->setProperty("qor_vscroll", value == QLatin1String("true"));
    } else if (name == QLatin1String("float")) {
      // float and pos are only stored here. BuildElement applies them by setting the geometry
      // instead of adding the widget to a layout.
      w->setProperty("qor_float", value == QLatin1String("true"));
    } else if (name == QLatin1String("pos")) {
      // pos gives left, top, right, bottom with right and bottom exclusive, and QRect's corner is
      // inclusive, hence the minus one. For example, "10,20,110,70" gives a 100x50 rectangle at
      // (10,20).
      if (ReadInts(value, v, 4)) w->setProperty("qor_pos", QRect(QPoint(v[0], v[1]), QPoint(v[2] - 1, v[3] - 1)));
    } else if (is_container && name == QLatin1String("inset")) {
      // The four numbers are the layout's left, top, right and bottom margins. The attribute is
      // ignored when the container has no layout.
      if (ReadInts(value, v, 4) && w->layout()) w->layout()->setContentsMargins(v[0], v[1], v[2], v[3]);
    } else if (is_container && name == QLatin1String("childpadding")) {
      if (w->layout()) w->layout()->setSpacing(value.toInt());
    } else if (is_container && name == QLatin1String("columns")) {
      w->setProperty("qor_columns", value.toInt());
    } else if (sink) {
      sink->SetAttribute(name, value);
    }
  }
  if (font_changed) w->setFont(font);
  // A resource text is stored as a text id; otherwise the text is set directly.
  if (has_text) {
    if (resource_text) {
      SetTextId(w, text);
    } else {
      SetControlText(w, text);
    }
  }
}

// Adds one item per ListLabelElement child and skips any other child whole. Each item keeps its
// userdata under kUserDataRole. A resource item gets empty text and keeps its id under
// kTextIdRole. When several items are marked selected, the last one wins.
void CLayoutBuilder::ReadComboItems(QXmlStreamReader& xml, CComboUI* combo) {
  while (xml.readNextStartElement()) {
    if (xml.name() == QLatin1String("ListLabelElement")) {
      const auto attrs = xml.attributes();
      const QString text = attrs.value("text").toString();
      const bool resource = attrs.value("resourcetext") == QLatin1String("true");
      combo->addItem(resource ? QString() : text);
      const int i = combo->count() - 1;
      combo->setItemData(i, attrs.value("userdata").toString(), CComboUI::kUserDataRole);
      if (resource) combo->setItemData(i, text, CComboUI::kTextIdRole);
      if (attrs.value("selected") == QLatin1String("true")) combo->setCurrentIndex(i);
    }
    // Moves to the end of this child, so the next call finds its sibling.
    xml.skipCurrentElement();
  }
}

// Children other than ListHeader become rows inside Body(). A ListHeader applies its attributes to
// the list's header and builds its items into it.
void CLayoutBuilder::ReadListChildren(QXmlStreamReader& xml, CListUI* list) {
  while (xml.readNextStartElement()) {
    if (xml.name() != QLatin1String("ListHeader")) {
      BuildElement(xml, list->Body());
      continue;
    }
    QWidget* header = list->Header();
    ApplyAttributes(header, xml, true);
    while (xml.readNextStartElement()) BuildElement(xml, header);
    // The header is shown only if it gained at least one item.
    header->setVisible(header->layout()->count() > 0);
  }
}

// Called with the reader on the element's start tag. It returns with the reader on that element's
// end tag, which every branch below ensures by consuming or skipping the children.
QWidget* CLayoutBuilder::BuildElement(QXmlStreamReader& xml, QWidget* parent) {
  const QString cls = xml.name().toString();
  bool is_container = false;
  QWidget* w = MakeControl(cls, parent, &is_container);
  ApplyAttributes(w, xml, is_container);
  // The sink is handed over before children are built, so each control that reports events has it.
  if (auto* src = dynamic_cast<INotifySource*>(w)) src->SetNotifySink(sink_);
  // A floating control is placed at its pos rectangle over the parent, raised above its siblings,
  // and kept out of every layout. Without pos it gets an empty rectangle.
  if (w->property("qor_float").toBool()) {
    w->setGeometry(w->property("qor_pos").toRect());
    w->raise();
  } else if (w->property("qor_vscroll").toBool()) {
    // A scrolling container: its children stack from the top of a scroll area that takes
    // the container's place (the container keeps its name and receives the children).
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The size limits move to the scroll area. The container is left unbounded, so it can grow
    // past the viewport and scroll.
    scroll->setMinimumSize(w->minimumSize());
    scroll->setMaximumSize(w->maximumSize());
    // Top alignment keeps a few children stacked at the top instead of spread over the height.
    if (w->layout()) w->layout()->setAlignment(Qt::AlignTop);
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    scroll->setWidget(w);
    AddToLayout(parent, scroll);
  } else {
    AddToLayout(parent, w);
  }
  if (auto* combo = dynamic_cast<CComboUI*>(w)) {
    ReadComboItems(xml, combo);
  } else if (auto* list = dynamic_cast<CListUI*>(w)) {
    ReadListChildren(xml, list);
  } else if (is_container) {
    while (xml.readNextStartElement()) BuildElement(xml, w);
  } else {
    xml.skipCurrentElement();
  }
  // Hiding is applied only after the widget is placed and its children are built.
  if (w->property("qor_hidden").toBool()) w->setVisible(false);
  return w;
}

}  // namespace uikit
