// "ChannelView": the day timeline. A slider over the seconds of one day that draws a time
// axis and, one row per channel, a coloured bar for each recording of the chosen day. The
// wheel zooms into the day around the thumb (24 h down to 5 min) instead of moving it; a
// click puts the thumb at the clicked second. What the user does reaches the window as
// "valuechanged" (a click or drag) and "dbclick" (through the window's named controls).
#pragma once
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

#include "player/uikit/Controls.h"

// One bar: start and end in seconds of the day, ARGB colour.
struct ChannelSegment_t {
  double start;
  double end;
  uint32_t colour;
};

class CChannelViewUI : public uikit::CSliderUI {
 public:
  static constexpr int kDaySeconds = 86400;
  static constexpr int kZoomLevels = 7;
  // Visible spans of the zoom levels: 24 h, 12 h, 6 h, 1 h, 30 min, 10 min, 5 min.
  static const int32_t kZoomSpans[kZoomLevels];

  explicit CChannelViewUI(QWidget* parent = nullptr);

  // The bars, one row per key (the channel index).
  void ClearSegments();
  void AddSegment(int32_t channel, const ChannelSegment_t& segment);
  const std::map<int32_t, std::vector<ChannelSegment_t>>& Segments() const { return segments_; }

  int ZoomLevel() const { return zoom_level_; }
  // One wheel step: away from the user (+1) zooms in, towards the user (-1) out.
  void Zoom(int step);

  // Puts the thumb at a second of the day without a notification. Outside the visible
  // window the thumb stays where it is, as the kit's sliders ignore values out of range.
  void SetThumb(int second);

  // The second of the day under a position of the control.
  int SecondAtX(int x) const;
  // The position of a second of the day.
  double XOfSecond(double second) const;
  // The bar of a segment as drawn in a row's vertical span.
  QRect BarRect(const ChannelSegment_t& segment, int row_top, int row_bottom) const;

  // "HH:MM:SS" of a second of the day.
  static QString TimeText(int64_t second);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void PaintTimeline(QPainter& p);
  void PaintThumb(QPainter& p);
  void MoveThumbTo(int x);
  void UpdateAccessibleName();

  std::map<int32_t, std::vector<ChannelSegment_t>> segments_;
  int zoom_level_ = 0;
  bool dragging_ = false;
};

// A day timeline with the values of a new layout element: the whole day, no bars.
CChannelViewUI* CreateChannelView();
