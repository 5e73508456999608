// The day timeline drawn on its own: rows and bars on rendered images, the wheel's zoom,
// clicks that put the thumb at the clicked second.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include "player/controls/ChannelView.h"
#include "tests/player/qt_test_env.h"

namespace {

constexpr int kWidth = 960;  // 90 s of the whole day per pixel
constexpr int kHeight = 110;

std::unique_ptr<CChannelViewUI> MakeView() {
  std::unique_ptr<CChannelViewUI> view(CreateChannelView());
  view->resize(kWidth, kHeight);
  QPalette pal = view->palette();
  pal.setColor(QPalette::Window, Qt::black);
  view->setPalette(pal);
  view->setAutoFillBackground(true);
  return view;
}

QImage Render(CChannelViewUI* view) {
  QImage image(view->size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  view->render(&image);
  return image;
}

void Wheel(QWidget* w, int delta) {
  QWheelEvent e(QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, delta), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
}

TEST(ChannelViewTest, EmptyTimelineDrawsEightRows) {
  auto view = MakeView();
  EXPECT_TRUE(view->Segments().empty());
  const QImage image = Render(view.get());
  // Eight empty keys once painted; dashed row lines every (110 - 25) / 8 = 10 pixels.
  EXPECT_EQ(view->Segments().size(), 8u);
  for (const auto& row : view->Segments()) EXPECT_TRUE(row.second.empty());
  const QRgb axis = 0xFF064FA4;
  EXPECT_EQ(image.pixel(500, 25), axis);  // the axis
  int dashed_rows = 0;
  for (int m = 1; m < 8; ++m) {
    int on = 0;
    for (int x = 0; x < 40; ++x) on += image.pixel(x, 25 + m * 10) == axis;
    dashed_rows += on > 5 && on < 40;  // dashed: partly drawn
  }
  EXPECT_EQ(dashed_rows, 7);
}

TEST(ChannelViewTest, BarsOnTheirRowsInTheirColours) {
  auto view = MakeView();
  view->SetThumb(0);
  // A four-channel alarm recording from 08:00:00 to 08:10:00.
  for (int c = 0; c < 4; ++c) view->AddSegment(c, ChannelSegment_t{28800, 29400, 0xFFFF0000});
  // A normal one on channel 0 only, 12:00:00 to 13:00:00.
  view->AddSegment(0, ChannelSegment_t{43200, 46800, 0xFF00FF57});
  const QImage image = Render(view.get());
  ASSERT_EQ(view->Segments().size(), 4u);
  const int row_height = (kHeight - 25) / 4;
  // Bar edges: int(28800 * 960 / 86400 + 1) = 321 to int(600 * 960 / 86400 + 321 + 1) = 328.
  const QRect bar = view->BarRect(ChannelSegment_t{28800, 29400, 0}, 0, 10);
  EXPECT_EQ(bar.left(), 321);
  EXPECT_EQ(bar.right(), 327);
  for (int m = 0; m < 4; ++m) {
    const int y = 25 + m * row_height + row_height / 2;
    EXPECT_EQ(image.pixel(324, y), 0xFFFF0000u) << "row " << m;
    EXPECT_EQ(image.pixel(340, y), 0xFF000000u) << "row " << m;
    EXPECT_EQ(image.pixel(500, y), m == 0 ? 0xFF00FF57u : 0xFF000000u) << "row " << m;
  }
}

TEST(ChannelViewTest, WheelZoomsAroundTheThumb) {
  auto view = MakeView();
  struct Step {
    int thumb;  // -1: keep
    int delta;
    int level, min, max;
  } steps[] = {
      {100, 120, 1, 0, 21700},        // 12 h: starts at 0, ends 21600 s after the thumb
      {-1, -120, 0, 0, 86400},        // back out: the whole day
      {-1, -120, 0, 0, 86400},        // below 0: still the whole day
      {86300, 120, 1, 64700, 86400},
      {-1, 120, 2, 75500, 86400},
      {-1, 120, 3, 84500, 86400},
      {-1, 120, 4, 85400, 86400},
      {-1, 120, 5, 86000, 86400},
      {-1, 120, 6, 86150, 86400},     // 5 min: 150 s before the thumb to the day's end
      {-1, 120, 6, 86150, 86400},     // no deeper than 5 min
      {-1, -120, 5, 86000, 86400},
  };
  for (const Step& s : steps) {
    if (s.thumb >= 0) view->SetThumb(s.thumb);
    const int before = view->value();
    Wheel(view.get(), s.delta);
    EXPECT_EQ(view->ZoomLevel(), s.level);
    EXPECT_EQ(view->minimum(), s.min);
    EXPECT_EQ(view->maximum(), s.max);
    EXPECT_EQ(view->value(), before);  // the wheel never moves the thumb
  }
  // Outside the visible window the thumb stays.
  view->SetThumb(1000);
  EXPECT_EQ(view->value(), 86300);
}

TEST(ChannelViewTest, ClickPutsTheThumbThereAndReports) {
  auto view = MakeView();
  int reports = 0;
  view->SetNotifySink([&reports](const char* type, QWidget*) { reports += std::string(type) == "valuechanged"; });
  view->SetThumb(0);
  EXPECT_EQ(reports, 0);  // set by code: no report
  const QPointF at(481, 60);  // the middle of the day
  QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(view.get(), &press);
  EXPECT_EQ(view->value(), 43200);
  EXPECT_EQ(reports, 1);
  const QPointF to(721, 60);
  QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &move);
  EXPECT_EQ(view->value(), 64800);
  EXPECT_EQ(reports, 2);
  QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(view.get(), &release);
  // Assistive tools read the thumb's time.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view.get());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("18:00:00"));
}

}  // namespace
