// The chart and the gauge: their settings, and what they draw, read off rendered images.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

#include "player/controls/ChartView.h"
#include "player/controls/CircleProgress.h"
#include "tests/player/qt_test_env.h"

namespace {

QImage Render(QWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  // Without the window background: what the control itself paints.
  w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The colour on the gauge's ring at an angle in degrees, clockwise from the positive x
// axis (screen y grows downwards).
QColor RingAt(const QImage& image, double degrees) {
  const double r = image.width() / 2.0 - CCircleProgressUI::kRingWidth / 2.0;
  const double a = degrees * M_PI / 180.0;
  const int x = static_cast<int>(std::lround(image.width() / 2.0 + r * std::cos(a)));
  const int y = static_cast<int>(std::lround(image.height() / 2.0 + r * std::sin(a)));
  return image.pixelColor(x, y);
}

TEST(Gauge, PieSweepsClockwiseFrom126Degrees) {
  const QColor back(0x1B, 0x27, 0x35);
  const QColor fore(0x1E, 0x90, 0xFF);
  struct Case {
    int min, max, value;
    int sweep;
    std::vector<double> fore_at, back_at;  // angles on the ring
  };
  const Case cases[] = {
      // Half: 126 to 306 degrees, clockwise (through 180, not through 90).
      {0, 100, 50, 180, {140, 200, 290}, {60, 90, 320}},
      {0, 100, 0, 0, {}, {0, 90, 126 + 5, 200, 300}},
      {0, 100, 100, 360, {0, 90, 180, 270}, {}},
      {0, 100, 25, 90, {130, 180, 210}, {90, 230, 300}},
      // The value is taken against the range's size: 150 of 100..200 is more than a turn.
      {100, 200, 150, 540, {0, 90, 180, 270}, {}},
      // An empty range draws no pie.
      {50, 50, 50, 0, {}, {90, 200}},
  };
  for (const Case& c : cases) {
    CCircleProgressUI gauge;
    gauge.resize(100, 100);
    gauge.SetBkColor(back.rgba());
    gauge.SetMinValue(c.min);
    gauge.SetMaxValue(c.max);
    gauge.SetValue(c.value);
    EXPECT_EQ(gauge.SweepDegrees(), c.sweep) << c.value;
    const QImage image = Render(gauge);
    for (double a : c.fore_at) EXPECT_EQ(RingAt(image, a), fore) << c.value << " at " << a;
    for (double a : c.back_at) EXPECT_EQ(RingAt(image, a), back) << c.value << " at " << a;
    // The centre is white; outside the disc the control draws nothing.
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::black));
  }
  CCircleProgressUI gauge;
  gauge.SetAttribute("value", "42");
  gauge.SetAttribute("forecolor", "#FF112233");
  EXPECT_EQ(gauge.GetValue(), 42);
  EXPECT_EQ(gauge.GetForeColor(), 0xFF112233u);
  EXPECT_EQ(gauge.accessibleName(), "42");
  EXPECT_EQ(gauge.GetClass(), "CircleProgress");
}

TEST(Chart, ValuesOnTheScale) {
  struct Case {
    double value;
    int y;
  };
  // Top row 0, bottom row 100; values off the scale land outside the chart.
  const Case cases[] = {{76.5, 0}, {127.5, 50}, {178.5, 100}, {102, 25}, {0, -75}, {255, 175}};
  for (const Case& c : cases) EXPECT_EQ(CChartViewUI::ValueY(c.value, 0, 100), c.y) << c.value;
}

TEST(Chart, DrawsEachSeriesInItsColourAndTheAxes) {
  CChartViewUI chart;
  chart.resize(201, 101);  // edge rows 0 and 100, edge columns 0 and 200
  // A flat red line through the middle and a green one at the top edge.
  for (int i = 0; i < 4; ++i) chart.AddSeriesPoint("X", 127.5, 0xFFFF0000u, 0);
  for (int i = 0; i < 4; ++i) chart.AddSeriesPoint("Y", 76.5, 0xFF00FF00u, 1);
  const QImage image = Render(chart);
  // Four points: a step of 50 pixels; the lines run from x 0 to 150.
  EXPECT_EQ(image.pixelColor(100, 50), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(140, 0), QColor(Qt::green));
  EXPECT_NE(image.pixelColor(180, 50), QColor(Qt::red));
  // Axes in the scale colour along the bottom and the left edge.
  EXPECT_EQ(image.pixelColor(120, 100), QColor::fromRgba(0xFF696969u));
  EXPECT_EQ(image.pixelColor(0, 70), QColor::fromRgba(0xFF696969u));
  // Cleared series draw nothing.
  chart.ClearSeries(0);
  chart.ClearSeries(1);
  chart.ClearSeries(5);  // a new key is made empty
  EXPECT_EQ(chart.Series().size(), 3u);
  const QImage cleared = Render(chart);
  EXPECT_NE(cleared.pixelColor(100, 50), QColor(Qt::red));
}

TEST(Chart, ASeriesAsLongAsTheChartIsWideLosesItsOldestPointAtEachPainting) {
  CChartViewUI chart;
  chart.resize(241, 60);  // 240 pixels from edge to edge
  for (int i = 0; i < 240; ++i) chart.AddSeriesPoint("Z", i, 0xFF33FF33u, 2);
  for (int i = 0; i < 10; ++i) chart.AddSeriesPoint("X", i, 0xFFFFFFFFu, 0);
  Render(chart);
  ASSERT_EQ(chart.Series().at(2).size(), 239u);
  EXPECT_EQ(chart.Series().at(2).front().value, 1);
  EXPECT_EQ(chart.Series().at(0).size(), 10u);
  Render(chart);
  EXPECT_EQ(chart.Series().at(2).size(), 239u);  // shorter than the width now
}

TEST(Chart, AttributesSettersAndItsOwnPointList) {
  std::unique_ptr<CChartViewUI> made(CreateChartView());
  EXPECT_EQ(made->ViewType(), 2);
  EXPECT_TRUE(made->Series().empty());
  EXPECT_TRUE(made->Points().empty());
  CChartViewUI chart;
  EXPECT_EQ(chart.ViewType(), 2);
  EXPECT_FALSE(chart.ShowHtml());
  EXPECT_TRUE(chart.ShowText());
  EXPECT_EQ(chart.FontIndex(), -1);
  EXPECT_EQ(chart.VerticalMaxValue(), 200);
  EXPECT_EQ(chart.LineColor(), 0xFF00FFFFu);
  EXPECT_EQ(chart.GridColor(), 0xFF333333u);
  chart.SetAttribute("showhtml", "true");
  chart.SetAttribute("showtext", "yes");  // only "true" is true
  chart.SetAttribute("grid", "false");
  chart.SetAttribute("font", "3");
  chart.SetAttribute("verticalMaxValue", "255");
  chart.SetAttribute("horizontalSpace", "12");
  chart.SetAttribute("gridColor", "#FF101010");
  chart.SetAttribute("ScaleColor", "FF202020");
  chart.SetAttribute("scalecolor", "FF303030");  // names are compared exactly
  chart.SetAttribute("view", "MULTILINE");
  EXPECT_TRUE(chart.ShowHtml());
  EXPECT_FALSE(chart.ShowText());
  EXPECT_FALSE(chart.Grid());
  EXPECT_EQ(chart.FontIndex(), 3);
  EXPECT_EQ(chart.VerticalMaxValue(), 255);
  EXPECT_EQ(chart.HorizontalSpace(), 12);
  EXPECT_EQ(chart.GridColor(), 0xFF101010u);
  EXPECT_EQ(chart.ScaleColor(), 0xFF202020u);
  EXPECT_EQ(chart.ViewType(), 2);
  chart.SetHorizontalMaxValue(7);
  chart.SetVerticalSpace(8);
  chart.SetGrid(true);
  chart.SetScaleColor(0xFF00FF00u);
  EXPECT_EQ(chart.HorizontalMaxValue(), 7);
  EXPECT_EQ(chart.VerticalSpace(), 8);
  EXPECT_TRUE(chart.Grid());
  EXPECT_EQ(chart.ScaleColor(), 0xFF00FF00u);

  chart.AddPoint("a", 1);
  EXPECT_TRUE(chart.InsertPoint("b", 2, 0));
  EXPECT_TRUE(chart.InsertPoint("c", 3, 2));
  EXPECT_FALSE(chart.InsertPoint("d", 4, 4));
  EXPECT_FALSE(chart.InsertPoint("e", 5, -1));
  ASSERT_EQ(chart.Points().size(), 3u);
  EXPECT_EQ(chart.Points()[0].label, "b");
  EXPECT_EQ(chart.Points()[2].label, "c");
}

TEST(Chart, ScaleRect) {
  struct Case {
    QRect reference, rect;
    int width, height;
    QRect expected;
  };
  const Case cases[] = {
      {QRect(0, 0, 100, 50), QRect(10, 10, 20, 10), 200, 100, QRect(20, 20, 40, 20)},
      {QRect(0, 0, 3, 3), QRect(1, 1, 1, 1), 10, 10, QRect(3, 3, 3, 3)},  // 3.33 and 6.66 truncate
      {QRect(0, 0, 0, 50), QRect(10, 10, 20, 10), 200, 100, QRect(10, 10, 20, 10)},
      {QRect(0, 0, 100, 0), QRect(10, 10, 20, 10), 200, 100, QRect(10, 10, 20, 10)},
  };
  for (const Case& c : cases) EXPECT_EQ(CChartViewUI::ScaleRect(c.reference, c.rect, c.width, c.height), c.expected);
}

}  // namespace
