// The FFmpeg-backed video decoders: CVDECHis for H.264, CVDECHis265 for HEVC. One codec
// context per player, single-threaded and without output delay, so each frame gives its
// picture at once, except where a stream reorders its pictures (B pictures): the pictures
// the decoder holds back for that come out when the end of the stream is told
// (DrainAhead). Pictures that are not 8-bit 4:2:0 (4:2:2, 4:4:4, 10-bit, monochrome) are
// converted to it with libswscale.
#pragma once
#include <cstdint>

#include "media_engine/decode/VideoDecoder.h"

struct AVCodecContext;
struct AVCodec;
struct AVPacket;
struct AVFrame;
struct SwsContext;

class CVDECFFmpeg : public CVDEC {
 public:
  ~CVDECFFmpeg() override;
  int32_t Init() override;
  int32_t Decode(uint32_t tag, uint8_t* payload, int32_t length, int32_t capacity, uint32_t pts_low,
                 uint32_t pts_high) override;
  int32_t Close() override;
  int32_t DecodeAhead(uint32_t tag, uint8_t* payload, int32_t length, int32_t capacity, uint32_t pts_low,
                      uint32_t pts_high) override;
  bool ShowDecoded() override;
  void DropDecoded() override;
  bool DrainAhead(uint32_t tag, uint32_t pts_low, uint32_t pts_high) override;
  void ForgetLastFrame() override;

 protected:
  explicit CVDECFFmpeg(int codec_id) : codec_id_(codec_id) {}

 private:
  void HandOut(AVFrame* frame, uint32_t tag, uint32_t pts_low, uint32_t pts_high);

  int codec_id_;
  AVCodecContext* context_ = nullptr;
  const AVCodec* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  uint32_t last_tag_ = 0;
  uint32_t last_pts_low_ = 0;
  uint32_t last_pts_high_ = 0;

  // Decoding ahead: the picture kept until it is due, with the tag and pts it came with.
  bool keep_output_ = false;
  AVFrame* kept_ = nullptr;
  bool kept_valid_ = false;
  uint32_t kept_tag_ = 0;
  uint32_t kept_pts_low_ = 0;
  uint32_t kept_pts_high_ = 0;
  bool draining_ = false;  // told the stream ended; pictures are being taken out

  // Conversion of pictures in other pixel formats, into two frames in turn: the one shown
  // last may still be kept by reference while the next is converted into the other.
  SwsContext* convert_ = nullptr;
  AVFrame* converted_ = nullptr;
  AVFrame* converted_spare_ = nullptr;
};

class CVDECHis : public CVDECFFmpeg {
 public:
  CVDECHis();
};

class CVDECHis265 : public CVDECFFmpeg {
 public:
  CVDECHis265();
};
