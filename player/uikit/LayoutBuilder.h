// Builds a window's controls from an XML layout of the skin. Elements name the kit class
// ("VerticalLayout", "Button", ...); classes the kit does not know are asked of the
// window's factory. Common attributes: name, text (with resourcetext="true" a text id),
// tooltip, userdata, visible, enabled, width, height, min/max sizes, bkcolor, textcolor,
// fontsize, bold, align; containers add inset and childpadding; float="true" with
// pos="left,top,right,bottom" places a control over its parent instead of in its row;
// mouse="false" lets clicks through to the control beneath; a container with
// vscrollbar="true" stacks its children from the top and scrolls. Kit classes: the layouts
// (Vertical, Horizontal, Tile), Container, Control, Button, Option, CheckBox, Label, Text,
// Combo (ListLabelElement items), Slider, Edit, RichEdit, Progress, List (ListHeader with
// ListHeaderItem titles; see List.h), ListContainerElement (a list row) and WebBrowser.
#pragma once
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>

#include "player/uikit/Controls.h"

class QXmlStreamReader;

namespace uikit {

class CListUI;

class CLayoutBuilder {
 public:
  using Factory = std::function<QWidget*(const QString& class_name)>;

  CLayoutBuilder(Factory factory, NotifySink sink) : factory_(std::move(factory)), sink_(std::move(sink)) {}

  // Builds into host (the window); false with a reason when the text is not a layout.
  bool Build(const QByteArray& xml, QWidget* host, QString* error);
  // Builds a layout fragment (its root is a control, not a window) and appends it to
  // parent; the root control, or null with a reason.
  QWidget* BuildControl(const QByteArray& xml, QWidget* parent, QString* error);

 private:
  QWidget* BuildElement(QXmlStreamReader& xml, QWidget* parent);
  QWidget* MakeControl(const QString& cls, QWidget* parent, bool* is_container);
  void ReadComboItems(QXmlStreamReader& xml, CComboUI* combo);
  void ReadListChildren(QXmlStreamReader& xml, CListUI* list);
  void ApplyAttributes(QWidget* w, const QXmlStreamReader& xml, bool is_container);

  Factory factory_;
  NotifySink sink_;
};

// Moves a control to another container: appended, or inserted at `index`.
void MoveToContainer(QWidget* control, QWidget* container, int index = -1);

}  // namespace uikit
