/*
 * Lays out the print window's picture grid. CPicLayoutUI owns sixteen CPicUI cells, which DoInit
 * makes once. PlaceCells sets the geometry of the first columns x rows cells over the contents
 * area on every resize and count change. Visibility is reset only while a flag is pending, set by
 * DoInit or by a changed count, so a plain resize leaves it alone. A press in a cell calls back
 * into its parent layout to clear every other cell's selection, then reports through the sink the
 * layout handed to each cell.
 */
#include "player/printer/PicLayout.h"

#include <QMouseEvent>
#include <QPainter>

#include "player/uikit/GuiThread.h"

CPicUI::CPicUI(QWidget* parent) : uikit::CButtonUI(parent) { setObjectName(QStringLiteral("btnPic")); }

// Null is refused and leaves any earlier window in place.
bool CPicUI::SetWindow(QWidget* window) {
  if (!window) return false;
  window_ = window;
  window_->setEnabled(false);
  window_->hide();
  return true;
}

void CPicUI::SetSelected(bool selected) {
  // Repaints only on a real change, so SelectOnly redraws just the cells whose state flips.
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void CPicUI::SetForeImage(const QString& path) {
  uikit::CheckGuiThread("CPicUI::SetForeImage");
  fore_path_ = path;
  // An unreadable file gives a null pixmap, which paintEvent skips, while fore_path_ still keeps
  // the path.
  fore_ = path.isEmpty() ? QPixmap() : QPixmap(path);
  update();
}

void CPicUI::mousePressEvent(QMouseEvent* event) {
  // Only a cell whose parent is a CPicLayoutUI selects itself and reports; the press then goes on
  // to the button so its own click handling still runs.
  if (auto* layout = dynamic_cast<CPicLayoutUI*>(parentWidget())) {
    layout->SelectOnly(this);
    if (sink_) sink_("click", this);
  }
  uikit::CButtonUI::mousePressEvent(event);
}

bool CPicUI::hitButton(const QPoint& pos) const {
  // A release outside this centred square is no button click, although the press has already
  // selected the cell.
  QRect centre(0, 0, kHitSquare, kHitSquare);
  centre.moveCenter(rect().center());
  return centre.contains(pos);
}

void CPicUI::resizeEvent(QResizeEvent* event) {
  uikit::CButtonUI::resizeEvent(event);
  // The cell's own window goes one pixel inside it.
  if (window_) window_->setGeometry(1, 1, std::max(width() - 2, 0), std::max(height() - 2, 0));
}

void CPicUI::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  // The picture is stretched to fit inside the one-pixel frame drawn below.
  if (!fore_.isNull()) p.drawPixmap(rect().adjusted(1, 1, -1, -1), fore_);
  // Red marks the selected cell and dark blue the others; the rectangle is shrunk by one on the
  // right and bottom so the outline stays inside the widget.
  p.setPen(QColor::fromRgba(selected_ ? 0xFFFF0000u : 0xFF005088u));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

CPicLayoutUI::CPicLayoutUI(QWidget* parent) : uikit::CContainerUI(parent) {}

void CPicLayoutUI::SetAttribute(const QString& name, const QString& value) {
  if (name == QLatin1String("pl")) SetCellCount(value.toInt());
}

void CPicLayoutUI::SetNotifySink(uikit::NotifySink sink) {
  sink_ = std::move(sink);
  for (CPicUI* cell : cells_) cell->SetNotifySink(sink_);
}

void CPicLayoutUI::DoInit() {
  // A second call keeps the existing cells, with their pictures and windows.
  if (!cells_.empty()) return;
  for (int i = 0; i < kCells; ++i) {
    auto* cell = new CPicUI(this);
    auto* window = new QWidget(cell);
    window->setObjectName(QStringLiteral("WndPicDisplay"));
    cell->SetWindow(window);
    cell->SetNotifySink(sink_);
    cells_.push_back(cell);
  }
  visibility_pending_ = true;
  PlaceCells();
}

void CPicLayoutUI::SetCellCount(int count) {
  // Only a changed count marks visibility for reset; geometry is refreshed either way.
  if (count != count_) visibility_pending_ = true;
  count_ = count;
  PlaceCells();
}

CPicUI* CPicLayoutUI::GetCell(int index) const {
  return index >= 0 && index < static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(index)] : nullptr;
}

int CPicLayoutUI::GetSelectedIndex() const {
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i]->IsSelected()) return static_cast<int>(i);
  }
  return -1;
}

void CPicLayoutUI::SelectOnly(CPicUI* cell) {
  for (CPicUI* c : cells_) c->SetSelected(c == cell);
}

// Counts 3, 5 and 6 all use 3 x 2; a count of 1, zero or less gives 1 x 1, and anything above 12
// stays at 4 x 4.
void CPicLayoutUI::ScreenGrid(int count, int* columns, int* rows) {
  int c = 1, r = 1;
  if (count == 2) {
    c = 2;
  } else if (count == 3 || count == 5 || count == 6) {
    c = 3;
    r = 2;
  } else if (count == 4) {
    c = r = 2;
  } else if (count >= 7 && count <= 9) {
    c = r = 3;
  } else if (count >= 10 && count <= 12) {
    c = 4;
    r = 3;
  } else if (count > 12) {
    c = r = 4;
  }
  *columns = c;
  *rows = r;
}

void CPicLayoutUI::resizeEvent(QResizeEvent* event) {
  uikit::CContainerUI::resizeEvent(event);
  PlaceCells();
}

void CPicLayoutUI::PlaceCells() {
  if (cells_.empty()) return;
  int columns = 1, rows = 1;
  ScreenGrid(count_, &columns, &rows);
  const QMargins inset = contentsMargins();
  // Integer division: a 1000-pixel-wide area over 3 columns gives 333-pixel cells and leaves a
  // 1-pixel strip on the right.
  const int w = (width() - inset.left() - inset.right()) / columns;
  const int h = (height() - inset.top() - inset.bottom()) / rows;
  const int placed = std::min(columns * rows, static_cast<int>(cells_.size()));
  for (int i = 0; i < placed; ++i) {
    cells_[static_cast<size_t>(i)]->setGeometry(inset.left() + w * (i % columns), inset.top() + h * (i / columns), w, h);
  }
  if (visibility_pending_) {
    // With a count of 5 the grid is 3 x 2, so six cells get geometry but only the first five are
    // shown.
    for (int i = 0; i < static_cast<int>(cells_.size()); ++i) cells_[static_cast<size_t>(i)]->setVisible(i < count_ && i < placed);
    visibility_pending_ = false;
  }
}
