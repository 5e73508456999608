// One channel tile: a button-like control that frames the display window the engine draws
// one channel into, marks the selected tile, switches the sound to its channel when
// pressed, and zooms into its picture with the mouse wheel.
#pragma once
#include <QRect>
#include <cstdint>

#include "media_engine/api/Vorpex.h"
#include "player/tiles/AVPlayer.h"
#include "player/uikit/Controls.h"

class CDisplayWindow;
class CPlayerLayoutUI;

// The zoom rectangle of a tile: `zoom` of the window `window` (its client rectangle) with
// the point under the pointer (mx, my) kept in place, in window coordinates; scaled to
// picture pixels of a video_width x video_height picture when the window has a size.
QorRect TileZoomRect(float zoom, int32_t mx, int32_t my, const QorRect& window, int32_t video_width,
                     int32_t video_height);

class CPlayerUI : public uikit::CButtonUI, public CAVPlayer {
 public:
  static constexpr int32_t kDefaultVideoWidth = 352;
  static constexpr int32_t kDefaultVideoHeight = 288;
  // The square in the tile's centre whose release counts as the button's click.
  static constexpr int kClickSquare = 102;

  explicit CPlayerUI(QWidget* parent = nullptr);

  // Attaches the display window (also CAVPlayer's window); false for none.
  bool SetDisplayWindow(CDisplayWindow* window);
  CDisplayWindow* DisplayWindow() const { return display_; }

  bool IsSelected() const { return selected_; }
  void SetSelected(bool selected);
  bool IsMaximised() const { return maximised_; }
  void SetMaximised(bool on) { maximised_ = on; }

  float Zoom() const { return zoom_; }
  QorRect ZoomRect() const { return zoom_rect_; }
  QorRect WindowRect() const { return window_rect_; }
  int32_t WholePicture() const { return whole_picture_; }
  void SetVideoSize(int32_t width, int32_t height);
  int32_t VideoWidth() const { return video_width_; }
  int32_t VideoHeight() const { return video_height_; }

  // Places the tile (in its parent's coordinates) and its display window 1 pixel inside.
  void SetPos(const QRect& rect);
  void setVisible(bool visible) override;
  // One wheel step at a screen position: away from the user shows a tenth less of the
  // picture, towards the user a tenth more.
  void ZoomStep(bool away, const QPoint& global_pos);

 protected:
  void OnPlayState(bool playing) override;
  bool hitButton(const QPoint& pos) const override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void UpdateDisplayWindow();
  CPlayerLayoutUI* Layout() const;
  // Hands a mouse message to the kit window when the pointer lies over the shown display
  // window, as the window system would route it there.
  void SendToWindow(uint32_t message, const QPoint& pos);

  CDisplayWindow* display_ = nullptr;
  bool selected_ = false;
  bool maximised_ = false;
  float zoom_ = 1.0f;
  QorRect zoom_rect_{0, 0, 0, 0};
  QorRect window_rect_{0, 0, 0, 0};
  int32_t whole_picture_ = 1;
  int32_t video_width_ = kDefaultVideoWidth;
  int32_t video_height_ = kDefaultVideoHeight;
};
