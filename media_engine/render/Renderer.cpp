/*
 * Shows decoded YV12 pictures on a display target with on-screen text and hands each picture to an
 * optional display callback. Resize sizes the buffers and runs Setup, which picks a primary mode
 * (YV12, UYVY or RGB565) from the formats the target reports; when Setup fails, Resize switches to
 * a software mode instead. Render then uses RenderPrimary, which converts into the picture surface
 * and draws any text straight onto RGB565 or onto a BGRX32 copy, or RenderSoftware, which converts
 * to BGR24, draws text and scales to the window with libswscale. surfaces_lock_ guards surfaces,
 * size and crop, text_lock_ the text lines and watermark, and callback_lock_ the callback.
 */
#include "media_engine/render/Renderer.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <atomic>
#include <cstring>

#include "media_engine/render/ColorConvert.h"
#include "media_engine/render/OsdFont.h"

namespace {

// Read only in Setup, so a change takes effect at the next Resize.
std::atomic<bool> g_force_rgb565{false};

constexpr COLORREF kWatermarkPass = 0xFFFFFF;  // white
constexpr COLORREF kWatermarkFail = 0x0000FF;  // red
constexpr int32_t kWatermarkX = 20;
constexpr int32_t kWatermarkY = 10;

// Copies at most 511 bytes and always terminates; a null source empties the line, which counts as
// no text.
void CopyText(char (&dst)[512], const char* src) {
  if (!src) {
    dst[0] = '\0';
    return;
  }
  std::strncpy(dst, src, sizeof(dst) - 1);
  dst[sizeof(dst) - 1] = '\0';
}

Yv12Planes Planes(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v, int32_t uv_stride,
                  int32_t width, int32_t height) {
  return Yv12Planes{y, u, v, y_stride, uv_stride, width, height};
}

// formats holds one QOR_PIXEL_BIT per format the target can show.
bool Supports(HWND window, QorPixelFormat format) {
  return (window->formats & QOR_PIXEL_BIT(format)) != 0;
}

}  // namespace

CDirectDraw::CDirectDraw() {
  // Zeroed lines have empty text, so nothing is drawn until SetOsdText sets a line.
  std::memset(lines_, 0, sizeof(lines_));
  watermark_[0] = '\0';
  InitRenderTables();
}

CDirectDraw::~CDirectDraw() {
  Release();
  if (stretch_) sws_freeContext(stretch_);
}

void CDirectDraw::SetForceRgb565(bool on) { g_force_rgb565.store(on); }

void CDirectDraw::SetWindow(HWND window) {
  window_ = window;
  UpdateWindowRect();
}

void CDirectDraw::UpdateWindowRect() { ClientRectToScreen(); }

// A display target has no place on a screen of its own: the picture fills the whole
// target, so its rectangle is its size, read anew for every picture.
void CDirectDraw::ClientRectToScreen() {
  int32_t w = 0, h = 0;
  // Any failure or non-positive size stores 0 x 0, which StretchToWindow and RenderSoftware treat
  // as an unknown size.
  if (!window_ || !window_->get_size || window_->get_size(window_, &w, &h) != 0 || w <= 0 || h <= 0) w = h = 0;
  // Both values share one 64-bit atomic so a reader never mixes the width of one reading with the
  // height of another; 1920 x 1080 is stored as (1920 << 32) | 1080.
  window_size_.store((static_cast<uint64_t>(static_cast<uint32_t>(w)) << 32) | static_cast<uint32_t>(h));
}

void CDirectDraw::WindowSize(int32_t* width, int32_t* height) const {
  const uint64_t size = window_size_.load();
  *width = static_cast<int32_t>(static_cast<uint32_t>(size >> 32));
  *height = static_cast<int32_t>(static_cast<uint32_t>(size));
}

void CDirectDraw::Release() {
  CAutoLock hold(&surfaces_lock_);
  picture_surface_.clear();
  // shrink_to_fit returns the memory instead of keeping the old capacity.
  picture_surface_.shrink_to_fit();
  text_surface_.clear();
  text_surface_.shrink_to_fit();
  picture_format_ = 0;
  picture_pitch_ = 0;
}

// The primary path needs a target that shows one of the picture formats and, for text over
// YUV pictures, 32-bit pixels. Any shortfall falls back to the software path. Without a
// window only a display callback sees the pictures: it gets them as YV12, converted for
// nobody.
int32_t CDirectDraw::Setup(int32_t width, int32_t height) {
  Release();
  adjust_ = PictureAdjust();
  mode_ = kModeUYVY;
  if (!window_) {
    mode_ = kModeYV12;
  } else if (!window_->present) {
    return -2;
  } else if (!Supports(window_, QOR_PIXEL_BGRX32)) {
    return -2;  // no text surface
  } else if (g_force_rgb565.load()) {
    mode_ = kModeRGB565;
  } else if (Supports(window_, QOR_PIXEL_YV12)) {
    mode_ = kModeYV12;
  } else if (Supports(window_, QOR_PIXEL_UYVY)) {
    mode_ = kModeUYVY;
  } else if (Supports(window_, QOR_PIXEL_RGB565)) {
    mode_ = kModeRGB565;
  } else {
    // The target shows none of the three picture formats.
    return -21;
  }
  // Reached with a window only when RGB565 was forced; without a window mode_ is YV12, so window_
  // is not read.
  if (mode_ == kModeRGB565 && !Supports(window_, QOR_PIXEL_RGB565)) return -4;

  CAutoLock hold(&surfaces_lock_);
  // Resize turns any nonzero result here into the software mode.
  if (CreatePictureSurface(width, height) != 0) return -4;
  if (window_) {
    // The picture in the target's 32-bit format, for text over YUV pictures.
    try {
      // Width * 4 bytes per row, matching the stride RenderPrimary gives the text canvas.
      text_surface_.assign(static_cast<size_t>(width) * height * 4, 0);
    } catch (...) {
      return -2;
    }
  }
  return 0;
}

// The picture surface in the mode's format, black. 0, or -4 when memory runs out.
int32_t CDirectDraw::CreatePictureSurface(int32_t width, int32_t height) {
  int64_t bytes = 0;
  switch (mode_) {
    case kModeYV12:
      picture_format_ = QOR_PIXEL_YV12;
      // Rounded up to a multiple of 16: width 720 stays 720, 721 becomes 736.
      picture_pitch_ = (width + 15) & ~15;
      bytes = YV12SurfaceBytes(picture_pitch_, height);
      break;
    case kModeUYVY:
      picture_format_ = QOR_PIXEL_UYVY;
      // Four bytes per pixel pair: width 721 gives 361 pairs, 1444 bytes.
      picture_pitch_ = ChromaWidth(width) * 4;
      bytes = static_cast<int64_t>(picture_pitch_) * height;
      break;
    default:
      picture_format_ = QOR_PIXEL_RGB565;
      picture_pitch_ = width * 2;
      bytes = static_cast<int64_t>(picture_pitch_) * height;
      break;
  }
  try {
    picture_surface_.assign(static_cast<size_t>(bytes), 0);
  } catch (...) {
    return -4;
  }
  if (picture_format_ == QOR_PIXEL_YV12) {
    // Black: luma 0, chroma at its neutral value.
    std::memset(picture_surface_.data() + static_cast<int64_t>(picture_pitch_) * height, 128,
                picture_surface_.size() - static_cast<size_t>(picture_pitch_) * height);
  } else if (picture_format_ == QOR_PIXEL_UYVY) {
    // Even bytes hold U or V and become 128; odd luma bytes stay 0.
    for (size_t i = 0; i + 1 < picture_surface_.size(); i += 2) picture_surface_[i] = 128;
  }
  return 0;
}

int32_t CDirectDraw::Resize(int32_t width, int32_t height) {
  // A zero or negative size leaves the renderer not ready, so Render returns -1, while Resize
  // still reports 0.
  if (width <= 0 || height <= 0) {
    ready_ = false;
    return 0;
  }
  if (Setup(width, height) != 0) {
    Release();
    // Any Setup failure falls back to the software path; the resize still returns 0.
    mode_ = kModeSoftware;
  }
  {
    CAutoLock hold(&surfaces_lock_);
    width_ = width;
    height_ = height;
    // A crop taken for another size may no longer lie inside the picture.
    if (crop_on_ && (crop_.right > width || crop_.bottom > height)) crop_on_ = false;
  }
  try {
    // Four bytes per pixel although the software path uses three; on failure the buffer stays
    // empty and RenderSoftware returns -9.
    conversion_.assign(static_cast<size_t>(width) * height * 4, 0);
  } catch (...) {
    conversion_.clear();
  }
  UpdateWindowRect();
  ready_ = true;
  return 0;
}

void CDirectDraw::SetCropRect(const QorRect* rect) {
  CAutoLock hold(&surfaces_lock_);
  // Every edge must lie strictly inside the picture with left < right and top < bottom: at width
  // 1920 a right of 1919 is accepted and 1920 is not. A rejected or null rect turns the crop off,
  // showing the whole picture.
  crop_on_ = rect && rect->left >= 0 && rect->left < width_ && rect->right >= 0 && rect->right < width_ &&
             rect->top >= 0 && rect->top < height_ && rect->bottom >= 0 && rect->bottom < height_ &&
             rect->left < rect->right && rect->top < rect->bottom;
  if (crop_on_) crop_ = *rect;
}

// Takes no lock; its callers hold surfaces_lock_.
QorRect CDirectDraw::SourceRect() {
  if (crop_on_) return crop_;
  return QorRect{0, 0, width_, height_};
}

void CDirectDraw::SetOsdText(int32_t line, const char* text, int32_t x, int32_t y, int32_t from_bottom,
                             COLORREF colour) {
  if (line < 0 || line >= kOsdLines) return;
  CAutoLock hold(&text_lock_);
  OsdText_t& l = lines_[line];
  CopyText(l.text, text);
  l.x = x;
  l.y = y;
  l.from_bottom = from_bottom;
  l.colour = colour;
}

void CDirectDraw::SetWaterMarkText(const char* text, int32_t pass) {
  CAutoLock hold(&text_lock_);
  CopyText(watermark_, text);
  watermark_pass_ = pass;
}

bool CDirectDraw::HasText() {
  CAutoLock hold(&text_lock_);
  if (watermark_[0]) return true;
  for (const OsdText_t& l : lines_)
    if (l.text[0]) return true;
  return false;
}

void CDirectDraw::SetDisplayCallBack(void* user, DisplayCallBack callback) {
  CAutoLock hold(&callback_lock_);
  callback_user_ = user;
  callback_ = callback;
}

// Callers hold text_lock_; osd::DrawText takes the font's lock inside it, in the order the font
// requires.
void CDirectDraw::DrawOsd(const QorCanvas& canvas, int32_t /*width*/, int32_t height) {
  int row = -1;
  for (const OsdText_t& l : lines_) {
    if (!l.text[0]) continue;
    // Fetched once per call and only when some line has text, so text-free pictures never load the
    // font.
    if (row < 0) row = osd::RowHeight();
    // With from_bottom == 1 the y is counted from the bottom: height 1080 and y 100 give top 980.
    int32_t top = l.from_bottom == 1 ? height - l.y : l.y;
    const char* segment = l.text;
    for (;;) {
      const char* nl = std::strchr(segment, '\n');
      const size_t len = nl ? static_cast<size_t>(nl - segment) : std::strlen(segment);
      osd::DrawText(canvas, l.x, top, segment, len, l.colour);
      // Each newline starts the next part one text row lower at the same x.
      top += row;
      if (!nl) break;
      segment = nl + 1;
    }
  }
  if (watermark_[0])
    osd::DrawText(canvas, kWatermarkX, kWatermarkY, watermark_, std::strlen(watermark_),
                  watermark_pass_ ? kWatermarkPass : kWatermarkFail);
}

void CDirectDraw::CallDisplay(QorCanvas* canvas, int32_t drawn_width, int32_t drawn_height, uint32_t pts_low,
                              uint32_t pts_high) {
  CAutoLock hold(&callback_lock_);
  if (callback_)
    callback_(channel_, canvas, width_, height_, pts_low, pts_high, drawn_width, drawn_height, callback_user_);
}

int32_t CDirectDraw::Render(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                            int32_t uv_stride, int32_t render_key, uint32_t pts_low, uint32_t pts_high) {
  // Not yet resized, resized to a zero size, or missing a plane: -1.
  if (!ready_ || !y || !u || !v) return -1;
  if (!window_) {
    // No window: only a display callback wants the picture.
    CAutoLock hold(&callback_lock_);
    if (!callback_) return -1;
  }
  if (mode_ == kModeSoftware) return RenderSoftware(y, y_stride, u, v, uv_stride, pts_low, pts_high);
  // Only the primary path clears the window when the key changes.
  if (render_key != last_render_key_) {
    // A new picture source: the window goes black once before its first picture.
    last_render_key_ = render_key;
    ClearWindow();
  }
  return RenderPrimary(y, y_stride, u, v, uv_stride, pts_low, pts_high);
}

void CDirectDraw::ClearWindow() {
  if (!window_ || !window_->present) return;
  uint8_t black[4] = {0, 0, 0, 0};
  // A single black pixel, presented with a 1 x 1 source rectangle.
  const QorCanvas canvas{black, QOR_PIXEL_BGRX32, 1, 1, 4};
  const QorRect whole{0, 0, 1, 1};
  // Held so the clear does not interleave with a present from RenderPrimary or StretchToWindow.
  CAutoLock hold(&surfaces_lock_);
  window_->present(window_, &canvas, &whole);
}

int32_t CDirectDraw::RenderPrimary(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                                   int32_t uv_stride, uint32_t pts_low, uint32_t pts_high) {
  // -9 when Setup did not leave the surfaces this path needs.
  if (picture_surface_.empty() || (window_ && text_surface_.empty())) return -9;
  const Yv12Planes in = Planes(y, y_stride, u, v, uv_stride, width_, height_);
  uint8_t* surface = picture_surface_.data();
  switch (mode_) {
    case kModeYV12:
      YV12ToSurface(in, surface, picture_pitch_);
      break;
    case kModeUYVY:
      YV12ToUYVY(in, surface, picture_pitch_);
      break;
    default:
      YV12ToRGB565(in, surface, picture_pitch_);
      break;
  }
  QorCanvas picture{surface, picture_format_, width_, height_, picture_pitch_};
  QorCanvas text_canvas{text_surface_.data(), QOR_PIXEL_BGRX32, width_, height_, width_ * 4};
  const QorCanvas* shown = &picture;

  ClientRectToScreen();
  if (window_) {
    CAutoLock hold(&text_lock_);
    bool has_text = watermark_[0] != '\0';
    for (const OsdText_t& l : lines_) has_text = has_text || l.text[0] != '\0';
    if (has_text) {
      // RGB565 surfaces take the text directly, so both the shown picture and the callback's
      // picture carry it.
      if (mode_ == kModeRGB565) {
        DrawOsd(picture, width_, height_);
      } else {
        // The picture in the screen's format, so the text can be drawn over it.
        YV12ToBGRX32(in, text_canvas.pixels, text_canvas.stride);
        DrawOsd(text_canvas, width_, height_);
        shown = &text_canvas;
      }
    }
  }
  // Without a window mode_ is YV12 and no text was drawn, so the callback gets the plain YV12
  // surface.
  CallDisplay(&picture, width_, height_, pts_low, pts_high);
  if (!window_) return 0;
  CAutoLock hold(&surfaces_lock_);
  // A set crop selects the part of the shown canvas that the target presents.
  const QorRect source = SourceRect();
  window_->present(window_, shown, &source);
  return 0;
}

int32_t CDirectDraw::RenderSoftware(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                                    int32_t uv_stride, uint32_t pts_low, uint32_t pts_high) {
  const int32_t stride = width_ * 3;
  if (conversion_.size() < static_cast<size_t>(stride) * height_) return -9;
  YV12ToBGR24(Planes(y, y_stride, u, v, uv_stride, width_, height_), conversion_.data(), stride);
  QorCanvas picture{conversion_.data(), QOR_PIXEL_BGR24, width_, height_, stride};
  {
    CAutoLock hold(&text_lock_);
    // DrawOsd draws nothing when no line or watermark is set, so no separate text check is needed.
    DrawOsd(picture, width_, height_);
  }
  ClientRectToScreen();
  int32_t window_width = 0, window_height = 0;
  WindowSize(&window_width, &window_height);
  const bool sized = window_width > 0 && window_height > 0;
  // The callback is given the window's size when it is known, otherwise the picture's.
  CallDisplay(&picture, sized ? window_width : width_, sized ? window_height : height_, pts_low, pts_high);
  if (!window_ || !window_->present) return 0;
  StretchToWindow(picture);
  return 0;
}

// The picture (or its crop) scaled to the window less two pixels each way.
void CDirectDraw::StretchToWindow(const QorCanvas& picture) {
  CAutoLock hold(&surfaces_lock_);
  const QorRect src = SourceRect();
  const int32_t sw = src.right - src.left;
  const int32_t sh = src.bottom - src.top;
  int32_t dw = 0, dh = 0;
  WindowSize(&dw, &dh);
  // Two pixels less each way: a 1282 x 722 window gives 1280 x 720.
  dw -= 2;
  dh -= 2;
  // An unknown window, or one of two pixels or less, gets the source at its own size.
  if (dw <= 0 || dh <= 0) {
    dw = sw;
    dh = sh;
  }
  const uint8_t* src_pixels = picture.pixels + static_cast<int64_t>(src.top) * picture.stride + src.left * 3;
  const int32_t dst_stride = dw * 3;
  // A picture that needs neither scaling nor cropping is presented as is, skipping libswscale:
  // 1280 x 720 in a 1282 x 722 window.
  if (dw == picture.width && dh == picture.height && sw == dw && sh == dh) {
    const QorRect whole{0, 0, dw, dh};
    window_->present(window_, &picture, &whole);
    return;
  }
  // sws_getCachedContext returns the existing context when sizes and formats are unchanged,
  // otherwise it frees it and builds a new one.
  stretch_ = sws_getCachedContext(stretch_, sw, sh, AV_PIX_FMT_BGR24, dw, dh, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                                  nullptr, nullptr, nullptr);
  // Without a scaling context, or when the buffer cannot be sized, nothing is presented for this
  // picture.
  if (!stretch_) return;
  try {
    stretched_.resize(static_cast<size_t>(dst_stride) * dh);
  } catch (...) {
    return;
  }
  const uint8_t* const src_planes[4] = {src_pixels, nullptr, nullptr, nullptr};
  const int src_strides[4] = {picture.stride, 0, 0, 0};
  uint8_t* const dst_planes[4] = {stretched_.data(), nullptr, nullptr, nullptr};
  const int dst_strides[4] = {dst_stride, 0, 0, 0};
  // Packed BGR24 uses only plane 0; the other plane pointers stay null.
  sws_scale(stretch_, src_planes, src_strides, 0, sh, dst_planes, dst_strides);
  QorCanvas out{stretched_.data(), QOR_PIXEL_BGR24, dw, dh, dst_stride};
  const QorRect whole{0, 0, dw, dh};
  window_->present(window_, &out, &whole);
}
