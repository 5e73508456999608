// Test and benchmark helpers: an Annex B stream cut into access units the way a recorder
// stores its frames, and FFmpeg's own decode of the same units as the reference.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qortest {

// One access unit as the parser cut it, always beginning with a four-byte start code, with the key
// flag the parser reported for it.
struct StreamFrame {
  std::vector<uint8_t> data;  // starts with 00 00 00 01
  bool key = false;
};

// Feeds the whole stream through FFmpeg's parser and keeps each unit it emits, in stream order. If
// the parser or the codec context cannot be created, the result is empty.
inline std::vector<StreamFrame> SplitAnnexB(AVCodecID codec_id, const std::vector<uint8_t>& stream) {
  std::vector<StreamFrame> frames;
  AVCodecParserContext* parser = av_parser_init(codec_id);
  const AVCodec* codec = avcodec_find_decoder(codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!parser || !ctx) return frames;
  std::vector<uint8_t> input(stream);
  // FFmpeg parsers may read past the end of their input, so the copy gets
  // AV_INPUT_BUFFER_PADDING_SIZE zero bytes that are not counted in `left`.
  input.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  const uint8_t* p = input.data();
  int left = static_cast<int>(stream.size());
  for (;;) {
    uint8_t* out = nullptr;
    int out_size = 0;
    const int used = av_parser_parse2(parser, ctx, &out, &out_size, p, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    p += used;
    left -= used;
    if (out_size > 0) {
      StreamFrame f;
      // A unit opening with a three-byte start code gets a leading zero, so 00 00 01 65 ... is
      // stored as 00 00 00 01 65 ...
      if (out_size >= 3 && out[0] == 0 && out[1] == 0 && out[2] == 1) f.data.push_back(0);
      f.data.insert(f.data.end(), out, out + out_size);
      f.key = parser->key_frame == 1;
      frames.push_back(std::move(f));
    }
    // The loop stops once the input is gone and the parser neither consumed nor produced anything.
    if (left == 0 && used == 0 && out_size == 0) break;
    // With the input consumed, the parser may still hold the last unit; a call with null data and
    // size 0 flushes it, and the loop ends after that call.
    if (left == 0 && out_size == 0) {
      // Flush the last unit.
      av_parser_parse2(parser, ctx, &out, &out_size, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (out_size > 0) {
        StreamFrame f;
        if (out_size >= 3 && out[0] == 0 && out[1] == 0 && out[2] == 1) f.data.push_back(0);
        f.data.insert(f.data.end(), out, out + out_size);
        f.key = parser->key_frame == 1;
        frames.push_back(std::move(f));
      }
      break;
    }
  }
  av_parser_close(parser);
  avcodec_free_context(&ctx);
  return frames;
}

// MD5 of a 4:2:0 picture's visible samples: luma rows, then U rows, then V rows.
inline std::string PlaneSum(const uint8_t* y, int y_stride, const uint8_t* u, const uint8_t* v, int uv_stride,
                            int width, int height) {
  AVMD5* md5 = av_md5_alloc();
  av_md5_init(md5);
  // The row offset is computed in 64 bits so that row times stride cannot overflow int.
  for (int r = 0; r < height; ++r) av_md5_update(md5, y + static_cast<int64_t>(r) * y_stride, width);
  // Chroma planes round up for odd sizes: 330x242 hashes 165x121 chroma samples, and a width of
  // 175 gives 88.
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  for (int r = 0; r < ch; ++r) av_md5_update(md5, u + static_cast<int64_t>(r) * uv_stride, cw);
  for (int r = 0; r < ch; ++r) av_md5_update(md5, v + static_cast<int64_t>(r) * uv_stride, cw);
  uint8_t digest[16];
  av_md5_final(md5, digest);
  av_free(md5);
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  // The size is appended so that equal digests of differently sized pictures still compare
  // unequal.
  return std::string(hex) + "@" + std::to_string(width) + "x" + std::to_string(height);
}

// FFmpeg's own decode of the units, one sum per picture; other pixel formats are brought
// to 8-bit 4:2:0 with libswscale's bicubic scaler.
inline std::vector<std::string> ReferenceSums(AVCodecID codec_id, const std::vector<StreamFrame>& frames,
                                              size_t first = 0) {
  std::vector<std::string> sums;
  const AVCodec* codec = avcodec_find_decoder(codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->thread_count = 1;
  if (avcodec_open2(ctx, codec, nullptr) < 0) return sums;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* conv = av_frame_alloc();
  SwsContext* sws = nullptr;
  // Takes every picture the decoder has ready; it runs after each accepted packet and once more
  // after the flush.
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      const AVFrame* pic = frame;
      // Formats such as 10-bit or 4:2:2 are converted first; YUVJ420P shares the 4:2:0 layout and
      // is hashed as it stands.
      if (frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) {
        sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   frame->width, frame->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                   nullptr);
        av_frame_unref(conv);
        conv->format = AV_PIX_FMT_YUV420P;
        conv->width = frame->width;
        conv->height = frame->height;
        av_frame_get_buffer(conv, 0);
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, conv->data, conv->linesize);
        pic = conv;
      }
      sums.push_back(PlaneSum(pic->data[0], pic->linesize[0], pic->data[1], pic->data[2], pic->linesize[1],
                              pic->width, pic->height));
      av_frame_unref(frame);
    }
  };
  // `first` lets the reference start at a key frame in mid-stream, matching a decoder that dropped
  // the frames before it.
  for (size_t i = first; i < frames.size(); ++i) {
    pkt->data = const_cast<uint8_t*>(frames[i].data.data());
    pkt->size = static_cast<int>(frames[i].data.size());
    // A packet the decoder refuses is skipped, and no drain follows it.
    if (avcodec_send_packet(ctx, pkt) == 0) drain();
  }
  // A null packet starts the decoder's drain, so pictures held back for reordering come out in the
  // following drain().
  avcodec_send_packet(ctx, nullptr);
  drain();
  sws_freeContext(sws);
  av_frame_free(&conv);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return sums;
}

}  // namespace qortest
