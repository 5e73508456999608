#include "media_engine/decode/FFmpegVideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <utility>

#include "media_engine/base/FFmpegLog.h"

CVDECHis::CVDECHis() : CVDECFFmpeg(AV_CODEC_ID_H264) {}
CVDECHis265::CVDECHis265() : CVDECFFmpeg(AV_CODEC_ID_HEVC) {}

CVDECFFmpeg::~CVDECFFmpeg() { Close(); }

int32_t CVDECFFmpeg::Init() {
  RouteFFmpegLog();
  Close();
  codec_ = avcodec_find_decoder(static_cast<AVCodecID>(codec_id_));
  if (!codec_) return 0;
  context_ = avcodec_alloc_context3(codec_);
  if (!context_) return 0;
  // Frames must come out as they go in: one thread, no frame reordering delay.
  context_->thread_count = 1;
  context_->thread_type = 0;
  context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // A damaged parameter set can announce any size; nothing larger than the biggest
  // picture these codecs define is allocated for.
  context_->max_pixels = 8192 * 4352;
  if (avcodec_open2(context_, codec_, nullptr) < 0) {
    avcodec_free_context(&context_);
    return 0;
  }
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  kept_ = av_frame_alloc();
  if (!packet_ || !frame_ || !kept_) {
    Close();
    return 0;
  }
  return 1;
}

int32_t CVDECFFmpeg::Close() {
  if (context_) avcodec_free_context(&context_);
  if (packet_) av_packet_free(&packet_);
  if (frame_) av_frame_free(&frame_);
  if (kept_) av_frame_free(&kept_);
  kept_valid_ = false;
  draining_ = false;
  if (converted_) av_frame_free(&converted_);
  if (converted_spare_) av_frame_free(&converted_spare_);
  if (convert_) {
    sws_freeContext(convert_);
    convert_ = nullptr;
  }
  return 1;
}

int32_t CVDECFFmpeg::Decode(uint32_t tag, uint8_t* payload, int32_t length, int32_t capacity, uint32_t pts_low,
                            uint32_t pts_high) {
  // A frame of four bytes or fewer carries nothing after its start code.
  if (!payload || length <= 4 || capacity < length) return 0;
  // Recorders store a four-byte length or marker where the start code belongs.
  payload[0] = 0;
  payload[1] = 0;
  payload[2] = 0;
  payload[3] = 1;

  if (tag == last_tag_ && pts_low == last_pts_low_ && pts_high == last_pts_high_) return 0;
  last_tag_ = tag;
  last_pts_low_ = pts_low;
  last_pts_high_ = pts_high;

  if (waiting_for_key_) {
    if ((tag >> 8) != (kKeyFrameTag >> 8)) return 0;
    waiting_for_key_ = 0;
  }
  if (!context_) return 0;
  av_frame_unref(frame_);
  // A frame after the end of the stream was told (a seek or a restart during the drain):
  // the decoder starts afresh.
  if (draining_) {
    avcodec_flush_buffers(context_);
    draining_ = false;
  }

  // The padding FFmpeg's bitstream readers may read past the end must be zero.
  const int64_t pad = static_cast<int64_t>(capacity) - length;
  if (pad > 0) std::memset(payload + length, 0, static_cast<size_t>(pad < AV_INPUT_BUFFER_PADDING_SIZE ? pad : AV_INPUT_BUFFER_PADDING_SIZE));
  // Not reference-counted: FFmpeg copies the payload into a padded buffer of its own.
  packet_->data = payload;
  packet_->size = length;
  packet_->pts = static_cast<int64_t>((static_cast<uint64_t>(pts_high) << 32) | pts_low);
  int ret = avcodec_send_packet(context_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  if (ret < 0) return 0;
  for (;;) {
    ret = avcodec_receive_frame(context_, frame_);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0) return 0;
    if (keep_output_ && kept_) {
      // One picture per frame comes out without output delay; should a second one come,
      // the earlier goes out now rather than be lost.
      ShowDecoded();
      av_frame_move_ref(kept_, frame_);
      kept_valid_ = true;
      kept_tag_ = tag;
      kept_pts_low_ = pts_low;
      kept_pts_high_ = pts_high;
      continue;
    }
    HandOut(frame_, tag, pts_low, pts_high);
    av_frame_unref(frame_);
  }
  return 1;
}

int32_t CVDECFFmpeg::DecodeAhead(uint32_t tag, uint8_t* payload, int32_t length, int32_t capacity,
                                 uint32_t pts_low, uint32_t pts_high) {
  keep_output_ = true;
  const int32_t result = Decode(tag, payload, length, capacity, pts_low, pts_high);
  keep_output_ = false;
  return result;
}

bool CVDECFFmpeg::ShowDecoded() {
  if (!kept_valid_) return false;
  kept_valid_ = false;
  HandOut(kept_, kept_tag_, kept_pts_low_, kept_pts_high_);
  av_frame_unref(kept_);
  return true;
}

void CVDECFFmpeg::DropDecoded() {
  if (!kept_valid_) return;
  kept_valid_ = false;
  av_frame_unref(kept_);
  // A key frame decoded ahead and dropped unseen is decoded again when it comes again (a
  // seek that lands on it), or its picture would never be shown. Any other frame stays a
  // repeat: its decode has moved the references on, and decoding it again would predict it
  // from itself.
  const bool last_was_kept =
      last_tag_ == kept_tag_ && last_pts_low_ == kept_pts_low_ && last_pts_high_ == kept_pts_high_;
  if (last_was_kept && (kept_tag_ >> 8) == (kKeyFrameTag >> 8)) ForgetLastFrame();
}

bool CVDECFFmpeg::DrainAhead(uint32_t tag, uint32_t pts_low, uint32_t pts_high) {
  if (!context_ || !kept_) return false;
  DropDecoded();
  if (!draining_) {
    // An empty packet tells the decoder the stream has ended: it gives up what it holds.
    // Should it refuse, nothing comes out below and the drain ends there.
    draining_ = true;
    avcodec_send_packet(context_, nullptr);
  }
  if (avcodec_receive_frame(context_, kept_) < 0) {
    // Nothing more: ready for frames again.
    av_frame_unref(kept_);
    avcodec_flush_buffers(context_);
    draining_ = false;
    return false;
  }
  kept_valid_ = true;
  kept_tag_ = tag;
  kept_pts_low_ = pts_low;
  kept_pts_high_ = pts_high;
  return true;
}

void CVDECFFmpeg::ForgetLastFrame() {
  last_tag_ = 0;
  last_pts_low_ = 0;
  last_pts_high_ = 0;
}

namespace {

// A new reference to the frame's buffers, released with the last copy of the pointer: the
// decoder keeps the picture it showed without copying its planes.
std::shared_ptr<const void> FrameOwner(const AVFrame* frame) {
  AVFrame* ref = av_frame_clone(frame);
  if (!ref) return nullptr;
  return std::shared_ptr<const void>(ref, [](const void* p) {
    AVFrame* f = static_cast<AVFrame*>(const_cast<void*>(p));
    av_frame_free(&f);
  });
}

}  // namespace

void CVDECFFmpeg::HandOut(AVFrame* frame, uint32_t tag, uint32_t pts_low, uint32_t pts_high) {
  const int width = frame->width;
  const int height = frame->height;
  if (width <= 0 || height <= 0) return;
  const bool key = frame->key_frame != 0;
  const AVPixelFormat format = static_cast<AVPixelFormat>(frame->format);
  if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
    OnPicture(key, frame->data[0], frame->linesize[0], frame->data[1], frame->data[2], frame->linesize[1], width,
              height, tag, pts_low, pts_high, FrameOwner(frame));
    return;
  }
  // Other layouts would be misread as 4:2:0; convert them.
  convert_ = sws_getCachedContext(convert_, width, height, format, width, height, AV_PIX_FMT_YUV420P,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!convert_) return;
  // A converted picture still kept (shown last) keeps its buffer; the next one goes into
  // the other frame, allocated once.
  if (converted_ && !av_frame_is_writable(converted_)) std::swap(converted_, converted_spare_);
  if (!converted_ || converted_->width != width || converted_->height != height || !av_frame_is_writable(converted_)) {
    if (converted_) av_frame_free(&converted_);
    converted_ = av_frame_alloc();
    if (!converted_) return;
    converted_->format = AV_PIX_FMT_YUV420P;
    converted_->width = width;
    converted_->height = height;
    if (av_frame_get_buffer(converted_, 0) < 0) {
      av_frame_free(&converted_);
      return;
    }
  }
  sws_scale(convert_, frame->data, frame->linesize, 0, height, converted_->data, converted_->linesize);
  OnPicture(key, converted_->data[0], converted_->linesize[0], converted_->data[1], converted_->data[2],
            converted_->linesize[1], width, height, tag, pts_low, pts_high, FrameOwner(converted_));
}
