#include "player/tiles/DisplayWindow.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QMetaObject>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstring>

#include "player/uikit/Messages.h"

namespace {

// The source rectangle clipped to the canvas; false when nothing is left.
bool Clip(const QorCanvas& canvas, const QorRect& source, QorRect* out) {
  out->left = std::max(0, source.left);
  out->top = std::max(0, source.top);
  out->right = std::min(canvas.width, source.right);
  out->bottom = std::min(canvas.height, source.bottom);
  return canvas.pixels && out->right > out->left && out->bottom > out->top;
}

// The part of a 24-bit canvas inside `source`, as a QImage of its own (the engine scaled
// it already). Null for an empty rectangle.
QImage CopyCanvas(const QorCanvas& canvas, const QorRect& source) {
  QorRect r;
  if (!Clip(canvas, source, &r) || canvas.stride < canvas.width * 3) return QImage();
  QImage image(r.right - r.left, r.bottom - r.top, QImage::Format_BGR888);
  if (image.isNull()) return image;
  const size_t row_bytes = static_cast<size_t>(r.right - r.left) * 3;
  for (int y = r.top; y < r.bottom; ++y)
    std::memcpy(image.scanLine(y - r.top), canvas.pixels + static_cast<int64_t>(y) * canvas.stride + r.left * 3,
                row_bytes);
  return image;
}

}  // namespace

QImage CDisplayWindow::Scaled(const QorCanvas& canvas, const QorRect& source, int width, int height) {
  QorRect r;
  if (!Clip(canvas, source, &r) || width <= 0 || height <= 0) return QImage();
  const int sw = r.right - r.left;
  const int sh = r.bottom - r.top;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  AVPixelFormat format;
  if (canvas.format == QOR_PIXEL_YV12) {
    // Y, then V, then U (docs/display-target.md); a crop starts its chroma at the sample
    // that covers its first pixel.
    const int64_t chroma_rows = (canvas.height + 1) / 2;
    const int chroma_stride = canvas.stride / 2;
    if (canvas.stride < canvas.width) return QImage();
    const uint8_t* v = canvas.pixels + static_cast<int64_t>(canvas.stride) * canvas.height;
    const uint8_t* u = v + chroma_rows * chroma_stride;
    const int64_t chroma_at = static_cast<int64_t>(r.top / 2) * chroma_stride + r.left / 2;
    planes[0] = canvas.pixels + static_cast<int64_t>(r.top) * canvas.stride + r.left;
    planes[1] = u + chroma_at;
    planes[2] = v + chroma_at;
    strides[0] = canvas.stride;
    strides[1] = strides[2] = chroma_stride;
    format = AV_PIX_FMT_YUV420P;
  } else if (canvas.format == QOR_PIXEL_BGRX32) {
    if (canvas.stride < canvas.width * 4) return QImage();
    planes[0] = canvas.pixels + static_cast<int64_t>(r.top) * canvas.stride + r.left * 4;
    strides[0] = canvas.stride;
    format = AV_PIX_FMT_BGR0;
  } else {
    return QImage();
  }
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  if (sw < 2 || sh < 2) {
    // A picture of a pixel or a line (the black one before the first picture): its first
    // pixel fills the window.
    if (canvas.format == QOR_PIXEL_YV12) {
      image.fill(Qt::black);
    } else {
      image.fill(QColor(planes[0][2], planes[0][1], planes[0][0]));
    }
    return image;
  }
  std::lock_guard<std::mutex> hold(scale_mutex_);
  // Fast bilinear: a tile is usually a fraction of the picture, and this pass is most of
  // what showing a picture costs beyond decoding it.
  scaler_ = sws_getCachedContext(scaler_, sw, sh, format, width, height, AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR,
                                 nullptr, nullptr, nullptr);
  if (!scaler_) return QImage();
  uint8_t* const dst[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int dst_strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  sws_scale(scaler_, planes, strides, 0, sh, dst, dst_strides);
  return image;
}

CDisplayWindow::CDisplayWindow(QWidget* parent) : QWidget(parent) {
  target_.user = this;
  // YV12 pictures, and 32-bit ones for text over them, are scaled here; everything else
  // comes scaled by the engine as 24-bit pictures.
  target_.formats = QOR_PIXEL_BIT(QOR_PIXEL_YV12) | QOR_PIXEL_BIT(QOR_PIXEL_BGRX32);
  target_.present = &CDisplayWindow::Present;
  target_.post_message = nullptr;
  target_.get_size = &CDisplayWindow::GetSize;
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Mouse input goes to the tile beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

CDisplayWindow::~CDisplayWindow() {
  {
    // No repaint is queued for a window on its way out.
    std::lock_guard<std::mutex> hold(mutex_);
    alive_ = false;
  }
  sws_freeContext(scaler_);
}

QImage CDisplayWindow::Picture() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return picture_;
}

int32_t CDisplayWindow::Present(QorWindow* window, const QorCanvas* picture, const QorRect* source) {
  if (!window || !picture || !source) return -1;
  auto* self = static_cast<CDisplayWindow*>(window->user);
  QImage copy;
  if (picture->format == QOR_PIXEL_BGR24) {
    copy = CopyCanvas(*picture, *source);
  } else {
    // Before the first resize the window has no size: the picture keeps its own.
    int width = self->width_.load(), height = self->height_.load();
    if (width <= 0 || height <= 0) {
      width = source->right - source->left;
      height = source->bottom - source->top;
    }
    copy = self->Scaled(*picture, *source, width, height);
  }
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
  if (picture.size() == size()) {
    p.drawImage(0, 0, picture);
    return;
  }
  // A picture made for the former size, until the next one comes.
  p.setRenderHint(QPainter::SmoothPixmapTransform);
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
