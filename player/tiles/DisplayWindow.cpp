#include "player/tiles/DisplayWindow.h"

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstring>

#include "player/uikit/Messages.h"

namespace {

// The part of the canvas inside `source`, as a QImage of its own. Null for a format the
// window does not take or an empty rectangle.
QImage CopyCanvas(const QorCanvas& canvas, const QorRect& source) {
  QImage::Format format;
  int bytes_per_pixel;
  switch (canvas.format) {
    case QOR_PIXEL_BGR24:
      format = QImage::Format_BGR888;
      bytes_per_pixel = 3;
      break;
    case QOR_PIXEL_BGRX32:
      format = QImage::Format_RGB32;
      bytes_per_pixel = 4;
      break;
    default:
      return QImage();
  }
  const int left = std::max(0, source.left);
  const int top = std::max(0, source.top);
  const int right = std::min(canvas.width, source.right);
  const int bottom = std::min(canvas.height, source.bottom);
  if (!canvas.pixels || right <= left || bottom <= top || canvas.stride < canvas.width * bytes_per_pixel) return QImage();
  QImage image(right - left, bottom - top, format);
  if (image.isNull()) return image;
  const size_t row_bytes = static_cast<size_t>(right - left) * bytes_per_pixel;
  for (int y = top; y < bottom; ++y) {
    const uint8_t* src = canvas.pixels + static_cast<int64_t>(y) * canvas.stride + left * bytes_per_pixel;
    uint8_t* dst = image.scanLine(y - top);
    std::memcpy(dst, src, row_bytes);
    if (bytes_per_pixel == 4) {
      // The unused byte becomes opaque alpha, as 32-bit RGB images want it.
      for (size_t i = 3; i < row_bytes; i += 4) dst[i] = 0xFF;
    }
  }
  return image;
}

}  // namespace

CDisplayWindow::CDisplayWindow(QWidget* parent) : QWidget(parent) {
  target_.user = this;
  target_.formats = 0;  // the engine scales and presents 24-bit pictures
  target_.present = &CDisplayWindow::Present;
  target_.post_message = nullptr;
  target_.get_size = &CDisplayWindow::GetSize;
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Mouse input goes to the tile beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

CDisplayWindow::~CDisplayWindow() {
  // No repaint is queued for a window on its way out.
  std::lock_guard<std::mutex> hold(mutex_);
  alive_ = false;
}

QImage CDisplayWindow::Picture() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return picture_;
}

int32_t CDisplayWindow::Present(QorWindow* window, const QorCanvas* picture, const QorRect* source) {
  if (!window || !picture || !source) return -1;
  auto* self = static_cast<CDisplayWindow*>(window->user);
  QImage copy = CopyCanvas(*picture, *source);
  if (copy.isNull()) return -1;
  {
    std::lock_guard<std::mutex> hold(self->mutex_);
    if (!self->alive_) return -1;
    self->picture_.swap(copy);
    self->presented_.fetch_add(1);
    self->QueueRepaint();
  }
  return 0;  // the old picture goes here, outside the lock
}

// Under mutex_: at most one repaint waits in the queue, however fast pictures come.
void CDisplayWindow::QueueRepaint() {
  if (repaint_queued_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this]() {
        repaint_queued_.store(false);
        update();
      },
      Qt::QueuedConnection);
}

int32_t CDisplayWindow::GetSize(QorWindow* window, int32_t* width, int32_t* height) {
  if (!window || !width || !height) return -1;
  auto* self = static_cast<CDisplayWindow*>(window->user);
  *width = self->width_.load();
  *height = self->height_.load();
  return 0;
}

void CDisplayWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  width_.store(event->size().width());
  height_.store(event->size().height());
}

void CDisplayWindow::paintEvent(QPaintEvent*) {
  const QImage picture = Picture();
  QPainter p(this);
  if (picture.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  p.setRenderHint(QPainter::SmoothPixmapTransform, picture.size() != size());
  p.drawImage(rect(), picture);
}

CMessageTarget::CMessageTarget(QObject* window) : window_(window) {
  target_.user = this;
  target_.formats = 0;
  target_.present = nullptr;
  target_.post_message = &CMessageTarget::Post;
  target_.get_size = nullptr;
}

int32_t CMessageTarget::Post(QorWindow* window, uint32_t message, WPARAM wparam, LPARAM lparam) {
  if (!window) return -1;
  auto* self = static_cast<CMessageTarget*>(window->user);
  return uikit::PostMessage(self->window_, message, wparam, lparam) ? 0 : -1;
}
