// The print window's picture cells: up to sixteen buttons in a grid sized by the number of
// pictures, each showing its picture; a press selects the cell (a red frame) and reports
// "click", as does a release in the cell's 102 x 102 centre.
#pragma once
#include <QPixmap>
#include <QString>
#include <vector>

#include "player/uikit/Controls.h"

class CPicUI : public uikit::CButtonUI {
 public:
  static constexpr int kHitSquare = 102;
  explicit CPicUI(QWidget* parent = nullptr);

  // The cell's own child window, kept hidden and disabled; false for none.
  bool SetWindow(QWidget* window);
  QWidget* Window() const { return window_; }
  bool IsSelected() const { return selected_; }
  void SetSelected(bool selected);
  // The picture the cell shows (a file); empty: none.
  void SetForeImage(const QString& path);
  QString ForeImage() const { return fore_path_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* window_ = nullptr;
  bool selected_ = false;
  QString fore_path_;
  QPixmap fore_;
};

class CPicLayoutUI : public uikit::CContainerUI,
                     public uikit::IAttributeSink,
                     public uikit::IControlInit,
                     public uikit::INotifySource {
 public:
  static constexpr int kCells = 16;
  explicit CPicLayoutUI(QWidget* parent = nullptr);

  // "pl": the number of cells shown.
  void SetAttribute(const QString& name, const QString& value) override;
  // Makes the sixteen cells ("btnPic"), once.
  void DoInit() override;
  void SetNotifySink(uikit::NotifySink sink) override;

  void SetCellCount(int count);
  int GetCellCount() const { return count_; }
  CPicUI* GetCell(int index) const;
  // The first selected cell, -1 for none.
  int GetSelectedIndex() const;
  // Only `cell` is selected.
  void SelectOnly(CPicUI* cell);

  // Columns and rows of the screen's grid for a number of cells.
  static void ScreenGrid(int count, int* columns, int* rows);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceCells();

  std::vector<CPicUI*> cells_;
  int count_ = 4;
  bool visibility_pending_ = true;
  uikit::NotifySink sink_;
};
