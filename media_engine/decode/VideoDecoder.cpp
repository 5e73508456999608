#include "media_engine/decode/VideoDecoder.h"

#include <cstring>

#include "media_engine/decode/Snapshot.h"
#include "media_engine/render/ColorConvert.h"
#include "media_engine/render/Renderer.h"

CVDEC::CVDEC() = default;
CVDEC::~CVDEC() = default;

void CVDEC::SetSize(bool key_frame, int32_t width, int32_t height) {
  {
    CAutoLock hold(&lock_);
    width_ = width;
    height_ = height;
  }
  if (!key_frame) return;
  if (size_notice_) size_notice_(size_notice_user_, width, height);
  if (renderer_) renderer_->Resize(width, height);
  size_set_ = 1;
}

void CVDEC::AllocPlanes(int32_t width, int32_t height) {
  CAutoLock hold(&lock_);
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(ChromaWidth(width)) * ChromaHeight(height);
  try {
    y_plane_.assign(luma, 0);
    u_plane_.assign(chroma, 128);
    v_plane_.assign(chroma, 128);
    kept_width_ = width;
    kept_height_ = height;
  } catch (...) {
    y_plane_.clear();
    u_plane_.clear();
    v_plane_.clear();
    kept_width_ = kept_height_ = 0;
  }
}

void CVDEC::CopyPlanes(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                       int32_t uv_stride) {
  CAutoLock hold(&lock_);
  if (y_plane_.empty() || kept_width_ != width_ || kept_height_ != height_) return;
  const int32_t cw = ChromaWidth(width_);
  const int32_t ch = ChromaHeight(height_);
  for (int32_t row = 0; row < height_; ++row)
    std::memcpy(&y_plane_[static_cast<size_t>(row) * width_], y + static_cast<int64_t>(row) * y_stride, width_);
  for (int32_t row = 0; row < ch; ++row) {
    std::memcpy(&u_plane_[static_cast<size_t>(row) * cw], u + static_cast<int64_t>(row) * uv_stride, cw);
    std::memcpy(&v_plane_[static_cast<size_t>(row) * cw], v + static_cast<int64_t>(row) * uv_stride, cw);
  }
}

void CVDEC::OnPicture(bool key_frame, const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                      int32_t uv_stride, int32_t width, int32_t height, uint32_t tag, uint32_t pts_low,
                      uint32_t pts_high) {
  if (!size_set_) {
    SetSize(key_frame, width, height);
    AllocPlanes(width, height);
  } else if (width != width_ || height != height_) {
    if (renderer_) renderer_->Release();
    size_set_ = 0;
    SetSize(key_frame, width, height);
    AllocPlanes(width, height);
  }
  if (decode_callback_)
    decode_callback_(y, y_stride, u, v, uv_stride, width, height, pts_low, pts_high, tag, decode_callback_user_);
  if (size_set_) {
    if (renderer_) renderer_->Render(y, y_stride, u, v, uv_stride, render_key_, pts_low, pts_high);
    CopyPlanes(y, y_stride, u, v, uv_stride);
  }
}

void CVDEC::Redraw() {
  CAutoLock hold(&lock_);
  if (!size_set_ || y_plane_.empty() || !renderer_) return;
  renderer_->Render(y_plane_.data(), kept_width_, u_plane_.data(), v_plane_.data(), ChromaWidth(kept_width_), 1,
                    0, 0);
}

int32_t CVDEC::Snapshot(const char* path) {
  CAutoLock hold(&lock_);
  if (y_plane_.empty() || u_plane_.empty() || v_plane_.empty()) return 1;
  const Yv12Planes planes{y_plane_.data(), u_plane_.data(), v_plane_.data(), kept_width_,
                          ChromaWidth(kept_width_), kept_width_, kept_height_};
  return WriteSnapshotBmp(path, planes) ? 0 : 1;
}
