/*
 * Makes a channel tile: a button that paints a play icon and a frame and holds its display window
 * as a child, shown only while its binding plays. Left presses play the channel's sound and select
 * the tile through the parent layout. Presses, releases and double clicks inside a visible display
 * window are dispatched to the top-level kit window. The wheel steps a zoom factor and hands the
 * resulting source rectangle to the engine.
 */
#include "player/tiles/PlayerUI.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include "media_engine/api/Vorpex.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerLayout.h"
#include "player/uikit/GuiThread.h"
#include "player/uikit/XmlWindow.h"

namespace {

constexpr uint32_t kSelectedFrame = 0xFFFF0000u;
constexpr uint32_t kFrame = 0xFF005088u;
constexpr int kIconWidth = 101;
constexpr int kIconHeight = 102;
constexpr double kZoomStep = 0.1;
constexpr double kZoomMin = 0.1;
constexpr double kZoomMax = 1.0;

}  // namespace

// Shrinks the window rectangle by zoom about (mx, my), which keeps its relative place, then scales
// the result to picture pixels. Example: zoom 0.5, point (100, 50), window 0,0,400,300 and picture
// 800x600 give dx -50 and dy -25, then 50,25,250,175, then 100,50,500,350 after scaling by 2. An
// empty window skips the scaling.
QorRect TileZoomRect(float zoom, int32_t mx, int32_t my, const QorRect& window, int32_t video_width,
                     int32_t video_height) {
  const float z = zoom;
  const int32_t dx = static_cast<int32_t>(static_cast<float>(mx) * z) - mx;
  const int32_t dy = static_cast<int32_t>(static_cast<float>(my) * z) - my;
  QorRect r;
  r.left = static_cast<int32_t>(static_cast<float>(window.left) * (z - 1) - static_cast<float>(dx));
  r.top = static_cast<int32_t>(static_cast<float>(window.top) * (z - 1) - static_cast<float>(dy));
  r.right = static_cast<int32_t>(static_cast<float>(window.right) * z - static_cast<float>(dx));
  r.bottom = static_cast<int32_t>(static_cast<float>(window.bottom) * z - static_cast<float>(dy));
  const int32_t width = window.right - window.left;
  const int32_t height = window.bottom - window.top;
  if (width > 0 && height > 0) {
    const double sx = static_cast<double>(video_width) / width;
    const double sy = static_cast<double>(video_height) / height;
    r.left = static_cast<int32_t>(r.left * sx);
    r.right = static_cast<int32_t>(r.right * sx);
    r.top = static_cast<int32_t>(r.top * sy);
    r.bottom = static_cast<int32_t>(r.bottom * sy);
  }
  return r;
}

CPlayerUI::CPlayerUI(QWidget* parent) : uikit::CButtonUI(parent) {
  setObjectName(QStringLiteral("btnPlayer"));
  setMouseTracking(false);
}

CPlayerLayoutUI* CPlayerUI::Layout() const { return dynamic_cast<CPlayerLayoutUI*>(parentWidget()); }

// In Qt, setParent hides a widget, so UpdateDisplayWindow runs afterwards to show it again if the
// tile plays. SetWindow makes the target the value FindByWindow matches.
bool CPlayerUI::SetDisplayWindow(CDisplayWindow* window) {
  if (!window) return false;
  display_ = window;
  SetWindow(window->Target());
  window->setParent(this);
  window->setAttribute(Qt::WA_TransparentForMouseEvents);
  UpdateDisplayWindow();
  return true;
}

void CPlayerUI::SetSelected(bool selected) {
  uikit::CheckGuiThread("CPlayerUI::SetSelected");
  selected_ = selected;
  update();
}

void CPlayerUI::SetVideoSize(int32_t width, int32_t height) {
  video_width_ = width;
  video_height_ = height;
}

void CPlayerUI::SetPos(const QRect& rect) {
  uikit::CheckGuiThread("CPlayerUI::SetPos");
  setGeometry(rect);
  // Setting the window one pixel in on each side keeps the painted frame visible around it; a
  // 200x150 tile gets a 198x148 window at (1, 1).
  if (display_) display_->setGeometry(1, 1, rect.width() - 2, rect.height() - 2);
}

// Qt's show and hide come here too; a tile that is hidden loses its selection without a repaint.
void CPlayerUI::setVisible(bool visible) {
  uikit::CButtonUI::setVisible(visible);
  if (!visible) selected_ = false;
  UpdateDisplayWindow();
}

// The display window shows while something plays in the tile; as the tile's child it is
// seen only while the tile is.
void CPlayerUI::UpdateDisplayWindow() {
  if (display_) display_->setVisible(IsPlaying());
}

void CPlayerUI::OnPlayState(bool) {
  uikit::CheckGuiThread("CPlayerUI::OnPlayState");
  UpdateDisplayWindow();
}

bool CPlayerUI::hitButton(const QPoint& pos) const {
  QRect square(0, 0, kClickSquare, kClickSquare);
  square.moveCenter(rect().center());
  return square.contains(pos);
}

// The display window, when shown, covers everything but the one-pixel frame, so the icon is seen
// only while nothing plays.
void CPlayerUI::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The play icon, centred.
  QRectF icon(0, 0, kIconWidth, kIconHeight);
  icon.moveCenter(QRectF(rect()).center());
  const QColor glyph = QColor::fromRgba(0xFF3A5F85u);
  p.setPen(QPen(glyph, 3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(icon.adjusted(4, 4, -4, -4));
  QPainterPath triangle;
  const QPointF c = icon.center();
  triangle.moveTo(c.x() - 14, c.y() - 22);
  triangle.lineTo(c.x() + 24, c.y());
  triangle.lineTo(c.x() - 14, c.y() + 22);
  triangle.closeSubpath();
  p.fillPath(triangle, glyph);
  // The frame.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor::fromRgba(selected_ ? kSelectedFrame : kFrame));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CPlayerUI::SendToWindow(uint32_t message, const QPoint& pos) {
  // pos is in tile coordinates, the same space as the child's geometry, so a press on the frame
  // sends nothing.
  if (!display_ || !display_->isVisible() || !display_->geometry().contains(pos)) return;
  if (auto* window = dynamic_cast<uikit::CXMLWnd*>(this->window())) {
    // wparam carries the display target, the value that FindByWindow and SelectByWindow look up.
    window->DispatchMessage(message, reinterpret_cast<WPARAM>(display_->Target()), 0);
  }
}

void CPlayerUI::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    CPlayerLayoutUI* layout = Layout();
    // Only a bound tile plays sound; without a layout parent, the engine is asked directly.
    if (Handle()) {
      if (layout) {
        layout->PlayTileSound(Handle(), Channel());
      } else {
        ASF_PlaySound(Handle(), Channel());
      }
    }
    if (layout) layout->SelectOnly(this);
    SendToWindow(uikit::WM_LBUTTONDOWN, event->position().toPoint());
  }
  uikit::CButtonUI::mousePressEvent(event);
}

void CPlayerUI::mouseReleaseEvent(QMouseEvent* event) {
  uikit::CButtonUI::mouseReleaseEvent(event);
  if (event->button() == Qt::RightButton) SendToWindow(uikit::WM_RBUTTONUP, event->position().toPoint());
}

// A double click selects the tile and goes on to the tile layout, which maximises or
// restores.
void CPlayerUI::mouseDoubleClickEvent(QMouseEvent* event) {
  SendToWindow(uikit::WM_LBUTTONDBLCLK, event->position().toPoint());
  // Ignoring the event lets Qt pass it on to the parent even when no message was sent.
  event->ignore();
}

void CPlayerUI::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) {
    event->ignore();
    return;
  }
  // Turning the wheel forward zooms in, because away lowers the factor.
  ZoomStep(delta > 0, event->globalPosition().toPoint());
  event->accept();
}

void CPlayerUI::ZoomStep(bool away, const QPoint& global_pos) {
  // A zoom of 0 or less counts as 1.0. Example: from 1.0, about nine steps away reach the floor of
  // 0.1, while a step toward from 1.0 stays at 1.0.
  double z = zoom_ > 0 ? zoom_ : 1.0;
  z += away ? -kZoomStep : kZoomStep;
  if (z < kZoomMin) z = kZoomMin;
  if (z > kZoomMax) z = kZoomMax;
  zoom_ = static_cast<float>(z);

  QPoint local = display_ ? display_->mapFromGlobal(global_pos) : mapFromGlobal(global_pos);
  const QSize size = display_ ? display_->size() : this->size();
  window_rect_ = QorRect{0, 0, size.width(), size.height()};
  zoom_rect_ = TileZoomRect(zoom_, local.x(), local.y(), window_rect_, video_width_, video_height_);
  // Without a handle, the zoom is still kept, but only a later step with a handle passes the
  // rectangle to the engine.
  if (Handle()) {
    whole_picture_ = 0;
    ASF_SetPlayRect(Handle(), Channel(), &zoom_rect_);
  }
}
