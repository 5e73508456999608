/*
 * Holds and paints the chart's series. SetAttribute takes layout attribute text, and
 * AddSeriesPoint and ClearSeries fill the keyed series after CheckGuiThread. paintEvent paints the
 * container first and then draws the multi-line view, but only when that view type is set.
 * Painting maps each value to a y through ValueY and spaces the points evenly by the longest
 * series. Series that fill the width are trimmed, so the chart scrolls as points arrive between
 * paints.
 */
#include "player/controls/ChartView.h"

#include <QPainter>
#include <cmath>

#include "player/uikit/GuiThread.h"

namespace {

// 10000 units span the 255 steps of the scale; 1000 units make one label step (1 G).
constexpr double kUnitsPerValue = 39.21568627450981;
// A value that reaches kTopUnits lands on the bottom row, and kTopUnits - kSpanUnits, 3000 units,
// lands on the top row.
constexpr double kTopUnits = 7000;
constexpr double kSpanUnits = 4000;
constexpr uint32_t kLabelColour = 0xFFFFFFFFu;

// Only the exact lowercase "true" counts; "True" or "1" read as false.
bool IsTrue(const QString& value) { return value == QLatin1String("true"); }

uint32_t HexValue(QString value) {
  // A leading '#' is dropped; text that is not hex gives 0, and "#FF696969" gives 0xFF696969.
  if (value.startsWith(QLatin1Char('#'))) value.remove(0, 1);
  return value.toUInt(nullptr, 16);
}

}  // namespace

CChartViewUI::CChartViewUI(QWidget* parent) : uikit::CContainerUI(parent) {
  // The scale labels that painting draws, from top to bottom.
  setAccessibleName(QStringLiteral("+2G +1G 0G -1G -2G"));
}

CChartViewUI* CreateChartView() { return new CChartViewUI(); }

void CChartViewUI::SetAttribute(const QString& name, const QString& value) {
  // Names are matched case-sensitively as written here; unknown names are ignored.
  if (name == QLatin1String("view")) {
    // Any other view text leaves the type as it is.
    if (value.compare(QLatin1String("multiLine"), Qt::CaseInsensitive) == 0) view_type_ = kMultiLineView;
  } else if (name == QLatin1String("showhtml")) {
    show_html_ = IsTrue(value);
  } else if (name == QLatin1String("showtext")) {
    show_text_ = IsTrue(value);
  } else if (name == QLatin1String("grid")) {
    grid_ = IsTrue(value);
  } else if (name == QLatin1String("font")) {
    // toInt gives 0 for text that is not a number, and this and the numeric attributes below store
    // that 0.
    font_ = value.toInt();
  } else if (name == QLatin1String("verticalMaxValue")) {
    vertical_max_ = value.toInt();
  } else if (name == QLatin1String("verticalSpace")) {
    vertical_space_ = value.toInt();
  } else if (name == QLatin1String("horizontalMaxValue")) {
    horizontal_max_ = value.toInt();
  } else if (name == QLatin1String("horizontalSpace")) {
    horizontal_space_ = value.toInt();
  } else if (name == QLatin1String("gridColor")) {
    grid_colour_ = HexValue(value);
  } else if (name == QLatin1String("ScaleColor")) {
    scale_colour_ = HexValue(value);
  }
}

void CChartViewUI::AddSeriesPoint(const QString& label, double value, uint32_t colour, int32_t key) {
  uikit::CheckGuiThread("CChartViewUI::AddSeriesPoint");
  series_[key].push_back(ChartPoint_t{label, value, colour});
}

void CChartViewUI::ClearSeries(int32_t key) {
  uikit::CheckGuiThread("CChartViewUI::ClearSeries");
  series_[key].clear();
  update();
}

void CChartViewUI::AddPoint(const QString& label, double value) {
  uikit::CheckGuiThread("CChartViewUI::AddPoint");
  points_.push_back(ChartPoint_t{label, value, 0});
  update();
}

bool CChartViewUI::InsertPoint(const QString& label, double value, int index) {
  uikit::CheckGuiThread("CChartViewUI::InsertPoint");
  // An index equal to the size appends: on 3 points, 3 appends and 4 fails. No repaint is asked
  // for.
  if (index < 0 || static_cast<size_t>(index) > points_.size()) return false;
  points_.insert(points_.begin() + index, ChartPoint_t{label, value, 0});
  return true;
}

QRect CChartViewUI::ScaleRect(const QRect& reference, const QRect& rect, int width, int height) {
  const int ref_width = reference.width();
  const int ref_height = reference.height();
  // Returns the rect unscaled rather than dividing by a zero side.
  if (ref_width == 0 || ref_height == 0) return rect;
  const double sx = static_cast<double>(width) / ref_width;
  const double sy = static_cast<double>(height) / ref_height;
  const int left = static_cast<int>(rect.left() * sx);
  // Far edges are scaled and the size taken as their difference, so rects that touch still touch
  // after scaling: reference 100x100, rect (10,10,20,20) to 250x250 gives left 25, right 75, width
  // 50.
  const int right = static_cast<int>((rect.left() + rect.width()) * sx);
  const int top = static_cast<int>(rect.top() * sy);
  const int bottom = static_cast<int>((rect.top() + rect.height()) * sy);
  return QRect(left, top, right - left, bottom - top);
}

int CChartViewUI::ValueY(double value, int top, int bottom) {
  const int height = bottom - top;
  // Example: top 0, bottom 400, value 127.5 is about 5000 units, so y is about 400 - 2000/4000*400
  // = 200; values outside 76.5 to 178.5 give a y outside top to bottom.
  const int units = static_cast<int>(value * kUnitsPerValue);
  return bottom - static_cast<int>((kTopUnits - units) / kSpanUnits * height);
}

void CChartViewUI::paintEvent(QPaintEvent* event) {
  uikit::CContainerUI::paintEvent(event);
  // Other view types get only the container's painting.
  if (view_type_ != kMultiLineView) return;
  QPainter painter(this);
  PaintMultiLine(painter, rect());
}

void CChartViewUI::PaintMultiLine(QPainter& painter, const QRect& rc) {
  const int left = rc.left();
  const int top = rc.top();
  const int right = rc.right();
  const int bottom = rc.bottom();
  const int width = right - left;
  const int height = bottom - top;

  // One point off the front of every series that fills the width, at each painting.
  size_t longest = 0;
  for (auto& entry : series_) {
    std::vector<ChartPoint_t>& points = entry.second;
    // Only one point goes per paint, so a series several points past the width takes several
    // paints to shrink back.
    if (width > 0 && points.size() >= static_cast<size_t>(width)) points.erase(points.begin());
    longest = std::max(longest, points.size());
  }

  if (longest > 0) {
    // Example: width 300 and a longest series of 100 give step 3; more points than pixels would
    // give 0, which is raised to 1.
    int step = static_cast<int>(std::floor(static_cast<float>(width) / static_cast<float>(longest)));
    if (step == 0) step = 1;
    for (const auto& entry : series_) {
      const std::vector<ChartPoint_t>& points = entry.second;
      QPoint previous;
      for (size_t i = 0; i < points.size(); ++i) {
        const QPoint here(left + static_cast<int>(i) * step, ValueY(points[i].value, top, bottom));
        if (i > 0) {
          // Each segment takes the colour of its end point; the first point only starts the line.
          painter.setPen(QPen(QColor::fromRgba(points[i].colour), 1));
          painter.drawLine(previous, here);
        }
        previous = here;
      }
    }
  }

  // Scale labels +2G at the top to -2G at the bottom.
  const int q = static_cast<int>(std::floor(static_cast<float>(height) / 5.0f));
  painter.setPen(QColor::fromRgba(kLabelColour));
  painter.setFont(font());
  for (int i = -2; i <= 2; ++i) {
    // arg(i) writes the minus sign itself, so only '+' is added, and 0 shows as "0G".
    const QString text = QStringLiteral("%1%2G").arg(i > 0 ? QStringLiteral("+") : QString()).arg(i);
    const int c = bottom - 2 * i - (i + 2) * q;
    painter.drawText(QRect(QPoint(left, c - 19), QPoint(left + 25 - 1, c - 4 - 1)),
                     Qt::AlignCenter | Qt::TextSingleLine, text);
  }

  // Axes along the bottom and the left edge.
  painter.setPen(QPen(QColor::fromRgba(scale_colour_), 1));
  // Drawn after the lines and labels so the axes lie on top of them.
  painter.drawLine(left, bottom, right, bottom);
  painter.drawLine(left, bottom, left, top);
}
