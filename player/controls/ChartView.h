// "ChartView": a multi-series line chart on a fixed scale of 0 to 255 (the main window
// shows the G-sensor's three axes in it). Each series is a list of points under a key;
// painting joins the points of each series in its colour, a point per step across the
// width, with the scale labels -2G to +2G and two axes.
#pragma once
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "player/uikit/Controls.h"

// One point of the chart.
struct ChartPoint_t {
  QString label;
  double value = 0;      // on the chart's scale of 0 to 255
  uint32_t colour = 0;   // ARGB of the line segment that ends at this point
};

class CChartViewUI : public uikit::CContainerUI, public uikit::IAttributeSink {
 public:
  static constexpr int32_t kMultiLineView = 2;

  explicit CChartViewUI(QWidget* parent = nullptr);

  void SetAttribute(const QString& name, const QString& value) override;

  // Appends a point to the series of the key (made when new); no repaint.
  void AddSeriesPoint(const QString& label, double value, uint32_t colour, int32_t key);
  // Removes every point of the series (made empty when new) and repaints.
  void ClearSeries(int32_t key);
  const std::map<int32_t, std::vector<ChartPoint_t>>& Series() const { return series_; }

  // The chart's own point list, which painting does not show.
  void AddPoint(const QString& label, double value);
  // Inserts at the index; false for an index below 0 or above the list's length.
  bool InsertPoint(const QString& label, double value, int index);
  const std::vector<ChartPoint_t>& Points() const { return points_; }

  void SetHorizontalMaxValue(int32_t value) { horizontal_max_ = value; }
  void SetHorizontalSpace(int32_t value) { horizontal_space_ = value; }
  void SetGrid(bool grid) { grid_ = grid; }
  void SetGridColor(uint32_t colour) { grid_colour_ = colour; }
  void SetScaleColor(uint32_t colour) { scale_colour_ = colour; }
  void SetVerticalMaxValue(int32_t value) { vertical_max_ = value; }
  void SetVerticalSpace(int32_t value) { vertical_space_ = value; }

  int32_t ViewType() const { return view_type_; }
  bool ShowHtml() const { return show_html_; }
  bool ShowText() const { return show_text_; }
  int32_t FontIndex() const { return font_; }
  bool Grid() const { return grid_; }
  int32_t VerticalMaxValue() const { return vertical_max_; }
  int32_t VerticalSpace() const { return vertical_space_; }
  int32_t HorizontalMaxValue() const { return horizontal_max_; }
  int32_t HorizontalSpace() const { return horizontal_space_; }
  uint32_t LineColor() const { return line_colour_; }
  uint32_t GridColor() const { return grid_colour_; }
  uint32_t ScaleColor() const { return scale_colour_; }

  // `rect` scaled from a reference rectangle's size to width x height: its edges' x by
  // width / reference width, y by height / reference height (truncated); `rect` itself
  // when the reference has no width or height. Right and bottom edges are exclusive.
  static QRect ScaleRect(const QRect& reference, const QRect& rect, int width, int height);

  // The y of a value in a chart whose edge rows are `top` and `bottom`: 76.5 on the top
  // edge, 127.5 in the middle, 178.5 on the bottom edge.
  static int ValueY(double value, int top, int bottom);

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Draws the series into the rectangle (left, top, right, bottom: the edge pixels, so the
  // axes on them show). Drops the oldest point of every series that has grown as long as
  // the chart is wide.
  virtual void PaintMultiLine(QPainter& painter, const QRect& rect);

 private:
  std::vector<ChartPoint_t> points_;
  int32_t view_type_ = kMultiLineView;
  int32_t reserved_[2] = {0, 0};
  bool show_html_ = false;
  bool show_text_ = true;
  int32_t font_ = -1;
  bool grid_ = true;
  int32_t vertical_max_ = 200;
  int32_t vertical_space_ = 10;
  int32_t horizontal_max_ = 100;
  int32_t horizontal_space_ = 10;
  uint32_t line_colour_ = 0xFF00FFFFu;
  uint32_t grid_colour_ = 0xFF333333u;
  uint32_t scale_colour_ = 0xFF696969u;
  std::map<int32_t, std::vector<ChartPoint_t>> series_;
};

// A chart with the values of a new layout element: the multi-line view, no points.
CChartViewUI* CreateChartView();
