// A player's video decoder: takes the frames the player presents, drops repeats, waits for
// a first key frame, decodes, announces the picture size when a key frame brings a new
// one, renders each picture and keeps the last one (YV12 planes, by reference where the
// decoder's pictures can outlive the call) for redraws and snapshots. CVDECHis and
// CVDECHis265 (FFmpegVideoDecoder.h) do the decoding itself.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media_engine/base/MutexLock.h"
#include "media_engine/render/ColorConvert.h"

class CDirectDraw;

// Per decoded picture, when registered: planes, strides, size, pts and the frame's tag.
using DecodeCallBack = void (*)(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                                int32_t uv_stride, int32_t width, int32_t height, uint32_t pts_low,
                                uint32_t pts_high, uint32_t tag, void* user);
// The picture-size notice: the player's handle posts its window message from it.
using PictureSizeNotice = void (*)(void* user, int32_t width, int32_t height);

class CVDEC {
 public:
  // Frames whose tag shares its top three bytes with this one are key frames.
  static constexpr uint32_t kKeyFrameTag = 0x63643000u;

  CVDEC();
  CVDEC(const CVDEC&) = delete;
  CVDEC& operator=(const CVDEC&) = delete;
  virtual ~CVDEC();

  // 1 ready, 0 failure (every decode then fails).
  virtual int32_t Init() = 0;
  // Decodes one frame of `length` bytes lying in a buffer of `capacity` bytes, which is
  // modified in place (its first four bytes become an Annex B start code). 1 when the frame
  // went into the decoder, 0 when it was dropped or the decoder failed.
  virtual int32_t Decode(uint32_t tag, uint8_t* payload, int32_t length, int32_t capacity, uint32_t pts_low,
                         uint32_t pts_high) = 0;
  virtual int32_t Close() { return 1; }

  // Decoding ahead of time: like Decode, but the picture is kept instead of shown, so a
  // player can decode before a picture is due and show it when it is. A decoder that
  // cannot keep a picture shows it at once.
  virtual int32_t DecodeAhead(uint32_t tag, uint8_t* payload, int32_t length, int32_t capacity, uint32_t pts_low,
                              uint32_t pts_high) {
    return Decode(tag, payload, length, capacity, pts_low, pts_high);
  }
  // Shows the picture kept by DecodeAhead; false when none is kept.
  virtual bool ShowDecoded() { return false; }
  // Forgets a kept picture (after a seek it belongs to the old position). A key frame's
  // picture dropped so no longer counts as decoded last: handed in again, it is decoded.
  virtual void DropDecoded() {}
  // At the end of the stream: keeps the next picture the decoder still holds (it holds
  // pictures back while earlier ones in display order may yet come) as DecodeAhead does,
  // to be shown by ShowDecoded with this tag and pts. False once it holds none; the next
  // frame then starts it afresh.
  virtual bool DrainAhead(uint32_t /*tag*/, uint32_t /*pts_low*/, uint32_t /*pts_high*/) { return false; }
  // Forgets which frame came last, so that the key frame a seek lands on is decoded even
  // when it is the frame decoded last (not dropped as a repeat).
  virtual void ForgetLastFrame() {}

  // Renders the kept picture again (pts 0).
  void Redraw();
  // Writes the kept picture as a 24-bit BMP file. 0 when written; 1 when nothing was
  // written (no picture yet, or the file could not be written).
  int32_t Snapshot(const char* path);

  void SetRenderer(CDirectDraw* renderer) { renderer_ = renderer; }
  void SetSizeNotice(PictureSizeNotice notice, void* user) {
    size_notice_ = notice;
    size_notice_user_ = user;
  }
  void SetDecodeCallBack(DecodeCallBack callback, void* user) {
    decode_callback_ = callback;
    decode_callback_user_ = user;
  }
  // The picture size, 0 x 0 before the first picture. Any thread may ask while the
  // channel thread decodes: width and height come from the same picture.
  void GetSize(int32_t* width, int32_t* height) const {
    CAutoLock hold(&lock_);
    *width = width_;
    *height = height_;
  }
  bool size_set() const { return size_set_ != 0; }

  // The kept picture, under the decoder's lock: fn (y, u, v, y_stride, uv_stride, width,
  // height) runs while the planes cannot change. False when no picture is kept.
  template <class Fn>
  bool WithKeptPicture(Fn&& fn) const {
    CAutoLock hold(&lock_);
    const Yv12Planes& k = last_shown_.planes;
    if (!k.y) return false;
    fn(k.y, k.u, k.v, k.y_stride, k.uv_stride, k.width, k.height);
    return true;
  }

 protected:
  // Steps shared by the decoders once a picture is out: size bookkeeping, callback,
  // rendering, keeping the picture. A decoder whose pictures can outlive the call passes
  // `owner`, which keeps the planes alive: the picture is then kept without a copy.
  void OnPicture(bool key_frame, const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v,
                 int32_t uv_stride, int32_t width, int32_t height, uint32_t tag, uint32_t pts_low,
                 uint32_t pts_high, std::shared_ptr<const void> owner = nullptr);
  void SetSize(bool key_frame, int32_t width, int32_t height);
  // Keeps the picture last rendered: by reference with an owner, else as a copy.
  void KeepPicture(const uint8_t* y, int32_t y_stride, const uint8_t* u, const uint8_t* v, int32_t uv_stride,
                   int32_t width, int32_t height, std::shared_ptr<const void> owner);

  CDirectDraw* renderer_ = nullptr;
  int32_t render_key_ = 1;
  int32_t size_set_ = 0;
  int32_t waiting_for_key_ = 1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  DecodeCallBack decode_callback_ = nullptr;
  void* decode_callback_user_ = nullptr;
  PictureSizeNotice size_notice_ = nullptr;
  void* size_notice_user_ = nullptr;

  // Guards the kept picture and the picture size (written by the decoding thread only, so
  // that thread reads the size without it).
  mutable CMutexLock lock_;
  struct Kept {
    Yv12Planes planes{};                // y null: nothing kept
    std::shared_ptr<const void> owner;  // keeps the planes alive; null for the copy below
  };
  Kept last_shown_;
  std::vector<uint8_t> copy_;  // the planes of a picture kept as a copy
};
