/*
 * Lays out the list as a header container, hidden at first, above a scroll area. Inside the scroll
 * area a body container holds the rows in a top-aligned column. Row order is the body layout's
 * item order, which GetCount, GetItemAt and GetItemIndex read. Add and RemoveAll change that
 * order, and both first check that they run on the GUI thread.
 */
#include "player/uikit/List.h"

#include <QBoxLayout>
#include <QMouseEvent>

#include "player/uikit/GuiThread.h"

namespace uikit {

CListUI::CListUI(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new CContainerUI(this);
  header_->setObjectName(QString());
  auto* header_layout = new QHBoxLayout(header_);
  header_layout->setContentsMargins(0, 0, 0, 0);
  header_layout->setSpacing(0);
  header_->hide();
  layout->addWidget(header_);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The body is created without a parent; setWidget makes it the scroll area's widget.
  body_ = new CContainerUI();
  auto* body_layout = new QVBoxLayout(body_);
  body_layout->setContentsMargins(0, 0, 0, 0);
  body_layout->setSpacing(0);
  body_layout->setAlignment(Qt::AlignTop);
  scroll_->setWidget(body_);
  // Stretch 1 gives the scroll area all the height the header leaves.
  layout->addWidget(scroll_, 1);
}

int CListUI::GetCount() const { return body_->layout()->count(); }

QWidget* CListUI::GetItemAt(int index) const {
  QLayoutItem* item = index >= 0 ? body_->layout()->itemAt(index) : nullptr;
  return item ? item->widget() : nullptr;
}

int CListUI::GetItemIndex(const QWidget* row) const {
  // A linear scan; -1 when row is not in the body.
  for (int i = 0; i < GetCount(); ++i) {
    if (GetItemAt(i) == row) return i;
  }
  return -1;
}

void CListUI::Add(QWidget* row) {
  CheckGuiThread("CListUI::Add");
  // Null rows and rows already present are ignored, so no row is listed twice.
  if (!row || GetItemIndex(row) >= 0) return;
  row->setParent(body_);
  body_->layout()->addWidget(row);
  row->show();
}

void CListUI::RemoveAll() {
  CheckGuiThread("CListUI::RemoveAll");
  // takeAt(0) repeats until the layout is empty. Deleting each widget frees the row along with its
  // children.
  while (QLayoutItem* item = body_->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

CListContainerElementUI::CListContainerElementUI(QWidget* parent) : CContainerUI(parent) {}

void CListContainerElementUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && sink_) sink_("itemclick", this);
  CContainerUI::mousePressEvent(event);
}

}  // namespace uikit
