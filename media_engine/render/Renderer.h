// A player's video renderer. Pictures go to the player's display target on one of two
// paths chosen when the picture size is set up:
//  - the primary path: the picture is copied into a picture surface in the best format the
//    target shows and scales itself (YV12, else UYVY, else RGB565); text over a YUV
//    picture goes through a second, 32-bit text surface;
//  - the software fallback: the picture is converted to 24-bit colour, the text drawn into
//    it, and the result stretched to the window less two pixels each way.
// Either way the on-screen text is drawn, the display callback sees a canvas of the
// picture, and the crop rectangle selects what is shown.
#pragma once
#include <atomic>
#include <cstdint>
#include <vector>

#include "media_engine/api/display_target.h"
#include "media_engine/base/MutexLock.h"
#include "media_engine/render/ColorConvert.h"

struct SwsContext;

// One on-screen text line.
struct OsdText_t {
  char text[512];       // empty: not drawn
  int32_t from_bottom;  // 1: y counts from the bottom of the picture
  int32_t x;
  int32_t y;
  COLORREF colour;
};

class CDirectDraw {
 public:
  enum Mode : int32_t { kModeYV12 = 0, kModeUYVY = 1, kModeRGB565 = 2, kModeSoftware = 3 };
  static constexpr int kOsdLines = 4;

  CDirectDraw();
  CDirectDraw(const CDirectDraw&) = delete;
  CDirectDraw& operator=(const CDirectDraw&) = delete;
  virtual ~CDirectDraw();

  // Process-wide switch: renderers set up afterwards use RGB565 pictures on the primary path.
  static void SetForceRgb565(bool on);

  void SetWindow(HWND window);
  void SetChannelIndex(int32_t channel) { channel_ = channel; }
  // Reads the window's size again.
  void UpdateWindowRect();
  // Sets the renderer up for a picture size (the decoder calls it for the first key-frame
  // picture of each size). 0.
  int32_t Resize(int32_t width, int32_t height);
  // Drops the surfaces; the next Resize sets up anew.
  void Release();
  // -1 without a window (and no display callback) or before Resize; else 0, or a negative
  // code when the picture was skipped.
  int32_t Render(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                 int32_t uv_stride, int32_t render_key, uint32_t pts_low, uint32_t pts_high);
  // Crop in picture pixels (right and bottom exclusive); null, an empty or inverted
  // rectangle, or one reaching outside the picture shows the whole picture.
  void SetCropRect(const QorRect* rect);

  // Line 0..3; other numbers change nothing; a null text is empty.
  void SetOsdText(int32_t line, const char* text, int32_t x, int32_t y, int32_t from_bottom,
                  COLORREF colour);
  void SetWaterMarkText(const char* text, int32_t pass);
  bool HasText();
  void SetDisplayCallBack(void* user, DisplayCallBack callback);

  int32_t mode() const { return mode_; }
  bool ready() const { return ready_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // The adjustment of YV12ToRGB565Adjusted, which no mode renders with; back to the
  // defaults at every set-up.
  const PictureAdjust& picture_adjust() const { return adjust_; }

 private:
  int32_t Setup(int32_t width, int32_t height);
  int32_t CreatePictureSurface(int32_t width, int32_t height);
  // Takes the target's current size as the rectangle the picture goes to.
  void ClientRectToScreen();
  int32_t RenderPrimary(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                        int32_t uv_stride, uint32_t pts_low, uint32_t pts_high);
  int32_t RenderSoftware(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                         int32_t uv_stride, uint32_t pts_low, uint32_t pts_high);
  void StretchToWindow(const QorCanvas& picture);
  // Shows a black picture (the primary path's clear before a new source's first picture).
  void ClearWindow();
  // Under the text lock.
  void DrawOsd(const QorCanvas& canvas, int32_t width, int32_t height);
  void CallDisplay(QorCanvas* canvas, int32_t drawn_width, int32_t drawn_height, uint32_t pts_low,
                   uint32_t pts_high);
  QorRect SourceRect();

  // The window's size as one value (width in the high half, height in the low half): the
  // host's thread updates it while the channel thread renders, and a picture must see a
  // width and a height from the same update.
  void WindowSize(int32_t* width, int32_t* height) const;

  HWND window_ = nullptr;
  std::atomic<uint64_t> window_size_{0};
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool ready_ = false;
  int32_t mode_ = kModeSoftware;
  int32_t last_render_key_ = 0;

  // Primary path surfaces.
  std::vector<uint8_t> picture_surface_;
  int32_t picture_format_ = 0;
  int32_t picture_pitch_ = 0;
  std::vector<uint8_t> text_surface_;  // BGRX32
  PictureAdjust adjust_;

  // On-screen text.
  CMutexLock text_lock_;
  OsdText_t lines_[kOsdLines];
  char watermark_[512];
  int32_t watermark_pass_ = 0;

  // Display callback.
  CMutexLock callback_lock_;
  DisplayCallBack callback_ = nullptr;
  void* callback_user_ = nullptr;
  int32_t channel_ = 0;

  // Software path: the 24-bit picture and the window-sized copy.
  std::vector<uint8_t> conversion_;
  std::vector<uint8_t> stretched_;
  SwsContext* stretch_ = nullptr;

  CMutexLock surfaces_lock_;
  bool crop_on_ = false;
  QorRect crop_{0, 0, 0, 0};
};
