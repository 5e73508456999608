// The kit's list: an optional header row of column titles and a scrolling column of rows.
// Rows are controls, usually built by code from a layout fragment whose root is a
// "ListContainerElement" (CXMLWnd::BuildFromLayout with the list's Body() as parent); a
// press on a row reports "itemclick" with the row as sender.
//
// In a layout:
//   <List name="list_convert">
//     <ListHeader height="24">
//       <ListHeaderItem width="40"/>
//       <ListHeaderItem text="10004" resourcetext="true" width="80"/>
//     </ListHeader>
//   </List>
// Header items are labels, sized like the rows' cells below them.
#pragma once
#include <QScrollArea>
#include <QWidget>

#include "player/uikit/Controls.h"

namespace uikit {

class CListUI : public QWidget, public INotifySource {
 public:
  explicit CListUI(QWidget* parent = nullptr);
  void SetNotifySink(NotifySink sink) override { sink_ = std::move(sink); }

  // The header row (hidden while it has no items) and the container of the rows.
  QWidget* Header() const { return header_; }
  QWidget* Body() const { return body_; }

  // Rows, in order.
  int GetCount() const;
  QWidget* GetItemAt(int index) const;
  int GetItemIndex(const QWidget* row) const;
  // Appends a row made elsewhere (a row built into Body() is appended already).
  void Add(QWidget* row);
  // Removes and deletes every row.
  void RemoveAll();

 private:
  QWidget* header_;
  QWidget* body_;
  QScrollArea* scroll_;
  NotifySink sink_;
};

// A row of a list: its cells side by side; a press reports "itemclick".
class CListContainerElementUI : public CContainerUI, public INotifySource {
 public:
  explicit CListContainerElementUI(QWidget* parent = nullptr);
  void SetNotifySink(NotifySink sink) override { sink_ = std::move(sink); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  NotifySink sink_;
};

}  // namespace uikit
