/*
 * Shared handling of decoded pictures: OnPicture tracks the size, calls the decode callback,
 * renders the picture and keeps it. Redraw and Snapshot later reuse the kept picture under the
 * same lock that guards the size.
 */
#include "media_engine/decode/VideoDecoder.h"

#include <cstring>

#include "media_engine/decode/Snapshot.h"
#include "media_engine/render/ColorConvert.h"
#include "media_engine/render/Renderer.h"

CVDEC::CVDEC() = default;
CVDEC::~CVDEC() = default;

void CVDEC::SetSize(bool key_frame, int32_t width, int32_t height) {
  {
    // Width and height change together under the lock, so GetSize on another thread never sees a
    // mixed pair; the notice and resize below do not run under it.
    CAutoLock hold(&lock_);
    width_ = width;
    height_ = height;
  }
  // Only a key frame announces the size and sets size_set_. A frame of a new size that is not a
  // key frame leaves size_set_ as OnPicture cleared it, so nothing is rendered until a key frame
  // arrives.
  if (!key_frame) return;
  if (size_notice_) size_notice_(size_notice_user_, width, height);
  if (renderer_) renderer_->Resize(width, height);
  size_set_ = 1;
}

void CVDEC::KeepPicture(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v, int32_t uv_stride,
                        int32_t width, int32_t height, std::shared_ptr<const void> owner) {
  CAutoLock hold(&lock_);
  if (owner) {
    last_shown_ = Kept{Yv12Planes{y, u, v, y_stride, uv_stride, width, height}, std::move(owner)};
    return;
  }
  // Without an owner the planes may not outlive the call, so they are copied tightly packed, and
  // the kept strides become the width and the chroma width. If the buffer cannot grow, nothing is
  // kept.
  const int32_t cw = ChromaWidth(width);
  const int32_t ch = ChromaHeight(height);
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(cw) * ch;
  last_shown_ = Kept();
  try {
    copy_.resize(luma + 2 * chroma);
  } catch (...) {
    copy_.clear();
    return;
  }
  uint8_t* ky = copy_.data();
  uint8_t* ku = ky + luma;
  uint8_t* kv = ku + chroma;
  for (int32_t row = 0; row < height; ++row)
    std::memcpy(ky + static_cast<size_t>(row) * width, y + static_cast<int64_t>(row) * y_stride, width);
  for (int32_t row = 0; row < ch; ++row) {
    std::memcpy(ku + static_cast<size_t>(row) * cw, u + static_cast<int64_t>(row) * uv_stride, cw);
    std::memcpy(kv + static_cast<size_t>(row) * cw, v + static_cast<int64_t>(row) * uv_stride, cw);
  }
  last_shown_.planes = Yv12Planes{ky, ku, kv, width, cw, width, height};
}

void CVDEC::OnPicture(bool key_frame, const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                      int32_t uv_stride, int32_t width, int32_t height, uint32_t tag, uint32_t pts_low,
                      uint32_t pts_high, std::shared_ptr<const void> owner) {
  bool kept = false;
  // Example: with 640×480 set, a 1280×720 picture that is not a key frame releases the renderer
  // and reaches the callback, but is neither rendered nor kept. The next 1280×720 key frame is
  // kept, announced, resizes the renderer and is rendered.
  if (!size_set_ || width != width_ || height != height_) {
    if (size_set_ && renderer_) renderer_->Release();
    size_set_ = 0;
    // A key frame's picture is kept before its size is announced: whoever asks for a
    // snapshot on the notice gets it.
    if (key_frame) {
      KeepPicture(y, y_stride, u, v, uv_stride, width, height, owner);
      kept = true;
    }
    SetSize(key_frame, width, height);
  }
  if (decode_callback_)
    decode_callback_(y, y_stride, u, v, uv_stride, width, height, pts_low, pts_high, tag, decode_callback_user_);
  if (size_set_) {
    if (renderer_) renderer_->Render(y, y_stride, u, v, uv_stride, render_key_, pts_low, pts_high);
    if (!kept) KeepPicture(y, y_stride, u, v, uv_stride, width, height, std::move(owner));
  }
}

void CVDEC::Redraw() {
  CAutoLock hold(&lock_);
  const Yv12Planes& k = last_shown_.planes;
  // A picture of the former size waits for the first one of the new size.
  if (!size_set_ || !k.y || !renderer_ || k.width != width_ || k.height != height_) return;
  renderer_->Render(k.y, k.y_stride, k.u, k.v, k.uv_stride, 1, 0, 0);
}

int32_t CVDEC::Snapshot(const char* path) {
  CAutoLock hold(&lock_);
  if (!last_shown_.planes.y) return 1;
  return WriteSnapshotBmp(path, last_shown_.planes) ? 0 : 1;
}
