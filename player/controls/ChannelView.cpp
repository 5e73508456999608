/*
 * Draws and drives the day timeline slider. The slider's range is the visible window of seconds:
 * Zoom narrows it to a kZoomSpans span around the thumb, and XOfSecond, SecondAtX and BarRect map
 * seconds to pixels through that range and the widget's width. Painting draws the axis with ticks
 * and labels, then one row of bars per channel, then the thumb. A mouse press and drag move the
 * thumb through setValue, while the wheel only zooms.
 */
#include "player/controls/ChannelView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr QRgb kAxisColour = 0xFF064FA4;
constexpr QRgb kLabelColour = 0xFFFFFFFF;
constexpr QRgb kThumbColour = 0xFFFFFFFF;
constexpr int kAxisOffset = 25;  // the axis lies this far below the top
constexpr int kTicks = 24;
constexpr int kEmptyRows = 8;

}  // namespace

// Level 0 is the whole day; Zoom clamps the level into 0 to kZoomLevels - 1.
const int32_t CChannelViewUI::kZoomSpans[kZoomLevels] = {86400, 43200, 21600, 3600, 1800, 600, 300};

CChannelViewUI::CChannelViewUI(QWidget* parent) : uikit::CSliderUI(parent) {
  // Starts on the whole day, 0 to 86400.
  SetMinValue(0);
  SetMaxValue(kDaySeconds);
  setMouseTracking(false);
  // Keeps the accessible name at the thumb's HH:MM:SS after every value change.
  connect(this, &QSlider::valueChanged, this, [this](int) { UpdateAccessibleName(); });
  UpdateAccessibleName();
}

CChannelViewUI* CreateChannelView() { return new CChannelViewUI(); }

QString CChannelViewUI::TimeText(int64_t t) {
  char text[32];
  // Example: 3725 gives "01:02:05"; 86400 gives "24:00:00", since hours are not wrapped.
  std::snprintf(text, sizeof(text), "%02lld:%02lld:%02lld", static_cast<long long>(t / 3600),
                static_cast<long long>(t % 3600 / 60), static_cast<long long>(t % 60));
  return QString::fromLatin1(text);
}

void CChannelViewUI::UpdateAccessibleName() { setAccessibleName(TimeText(value())); }

void CChannelViewUI::ClearSegments() { segments_.clear(); }

void CChannelViewUI::AddSegment(int32_t channel, const ChannelSegment_t& segment) {
  // operator[] makes the key's list on first use.
  segments_[channel].push_back(segment);
}

void CChannelViewUI::Zoom(int step) {
  zoom_level_ += step;
  if (zoom_level_ >= kZoomLevels) zoom_level_ = kZoomLevels - 1;
  int max, min;
  if (zoom_level_ <= 0) {
    zoom_level_ = 0;
    max = kDaySeconds;
    min = 0;
  } else {
    // The window is centred on the thumb and cut at the day's ends, not shifted.
    const int half = kZoomSpans[zoom_level_] / 2;
    const int v = value();
    max = std::min(v + half, kDaySeconds);
    min = std::max(v - half, 0);
  }
  // The value stays inside the new window, which it centres before the cut.
  SetMaxValue(max);
  SetMinValue(min);
  update();
}

void CChannelViewUI::SetThumb(int second) {
  // Values outside the visible window are dropped, not clamped.
  if (second < minimum() || second > maximum()) return;
  SetValue(second);
}

double CChannelViewUI::XOfSecond(double second) const {
  const int span = maximum() - minimum();
  if (span <= 0) return 0;
  // Example: window 0 to 86400, width 864, second 43200 gives 432 + 1 = 433; SecondAtX takes the
  // same 1 px offset back off.
  return (second - minimum()) * width() / span + 1;
}

int CChannelViewUI::SecondAtX(int x) const {
  const int span = maximum() - minimum();
  // A control with no width or an empty window answers the window's start.
  if (width() <= 0 || span <= 0) return minimum();
  const double s = minimum() + static_cast<double>(x - 1) * span / width();
  // Rounding then clamping puts a click past either edge on that end of the window.
  return std::clamp(static_cast<int>(std::lround(s)), minimum(), maximum());
}

QRect CChannelViewUI::BarRect(const ChannelSegment_t& segment, int row_top, int row_bottom) const {
  const double span = maximum() - minimum();
  const double w = width();
  if (span <= 0) return QRect();
  // Example: window 0 to 86400, width 864, segment 3600 to 7200: left 36 + 1 = 37, right 36 + 37 +
  // 1 = 74, so the bar covers x 37 to 73.
  const int left = static_cast<int>((segment.start - minimum()) * w / span + 1);
  const int right = static_cast<int>((segment.end - segment.start) * w / span + left + 1);
  return QRect(QPoint(left, row_top), QPoint(right - 1, row_bottom - 1));
}

void CChannelViewUI::PaintTimeline(QPainter& p) {
  const int width = this->width();
  const int bottom = height();
  const int y = kAxisOffset;
  QPen axis_pen(QColor::fromRgba(kAxisColour));
  axis_pen.setWidth(1);
  p.setPen(axis_pen);
  p.drawLine(0, y, width, y);

  // Ticks every 1/24 of the visible span, a label on every other one.
  const int tick_width = width / kTicks;
  const int tick_seconds = (maximum() - minimum()) / kTicks;
  QFont small = font();
  small.setPixelSize(10);
  p.setFont(small);
  for (int i = 1; i <= kTicks; ++i) {
    const int x = i * tick_width;
    p.setPen(axis_pen);
    // Odd ticks are 5 px high with no label, even ones 10 px with a label above, so 24 ticks carry
    // 12 labels.
    p.drawLine(x, (i % 2) ? y - 5 : y - 10, x, y);
    if (i % 2) continue;
    const int64_t t = minimum() + static_cast<int64_t>(i) * tick_seconds;
    // The last label's box ends 20 px past its tick instead of 30, keeping it nearer the right
    // edge.
    const QRect box = i == kTicks ? QRect(QPoint(x - 40, y - 20), QPoint(x + 20 - 1, y - 10 - 1))
                                  : QRect(QPoint(x - 30, y - 20), QPoint(x + 30 - 1, y - 10 - 1));
    p.setPen(QColor::fromRgba(kLabelColour));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, TimeText(t));
  }

  // One row per channel (eight empty rows before any bars), dashed lines between them.
  const int rows = segments_.empty() ? kEmptyRows : static_cast<int>(segments_.size());
  // The rows share the height below the axis: 3 channels in a height of 205 give 60 px rows.
  const int row_height = (bottom - y) / rows;
  QPen dash(QColor::fromRgba(kAxisColour));
  dash.setStyle(Qt::DashLine);
  for (int m = 1; m <= rows; ++m) {
    const int top = y + (m - 1) * row_height;
    const int end = y + m * row_height;
    if (m < rows) {
      p.setPen(dash);
      p.drawLine(0, end, width, end);
    }
    // A row's key is looked up (and so made) even when it has no bars.
    for (const ChannelSegment_t& s : segments_[m - 1]) {
      p.fillRect(BarRect(s, top, end), QColor::fromRgba(s.colour));
    }
  }
}

void CChannelViewUI::PaintThumb(QPainter& p) {
  // Uses the same mapping as the bars, so the line sits on the second the thumb holds.
  const double x = XOfSecond(value());
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor::fromRgba(kThumbColour), 1));
  p.drawLine(QPointF(x, 0), QPointF(x, height()));
  QPainterPath marker;
  // A 10 px wide triangle above the axis, its point on the axis line.
  marker.moveTo(x - 5, kAxisOffset - 8);
  marker.lineTo(x + 5, kAxisOffset - 8);
  marker.lineTo(x, kAxisOffset);
  marker.closeSubpath();
  p.fillPath(marker, QColor::fromRgba(kThumbColour));
}

void CChannelViewUI::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintTimeline(p);
  // The thumb on top of the bars.
  PaintThumb(p);
}

void CChannelViewUI::wheelEvent(QWheelEvent* event) {
  // A disabled control passes the wheel on to its parent.
  if (!isEnabled()) {
    event->ignore();
    return;
  }
  // A purely horizontal wheel zooms too; only the sign counts, so each event moves one level.
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  if (delta != 0) Zoom(delta > 0 ? 1 : -1);
  event->accept();
}

void CChannelViewUI::MoveThumbTo(int x) {
  // The user's move: a change reports "valuechanged".
  setValue(SecondAtX(x));
}

void CChannelViewUI::mousePressEvent(QMouseEvent* event) {
  // Other buttons, and any press on a disabled control, are passed on.
  if (event->button() != Qt::LeftButton || !isEnabled()) {
    event->ignore();
    return;
  }
  dragging_ = true;
  MoveThumbTo(static_cast<int>(event->position().x()));
  event->accept();
}

void CChannelViewUI::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking is off, so moves arrive only while a button is held; the flag limits them to a
  // drag begun by a left press.
  if (!dragging_) {
    event->ignore();
    return;
  }
  MoveThumbTo(static_cast<int>(event->position().x()));
  event->accept();
}

void CChannelViewUI::mouseReleaseEvent(QMouseEvent* event) {
  // Any button's release ends the drag.
  dragging_ = false;
  event->accept();
}
