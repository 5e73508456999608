#include "tools/sample/TestPattern.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace qorsample {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kKeyInterval = 25;

// 5 x 7 glyphs, one row per byte, the low five bits from left to right.
struct Glyph {
  char c;
  uint8_t rows[7];
};
const Glyph kGlyphs[] = {
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
};

// Colours of a theme in Y, U, V: sky, ground, moving box.
struct Theme {
  uint8_t sky[3], ground[3], box[3];
};
const Theme kThemes[] = {
    {{150, 160, 110}, {80, 128, 128}, {60, 100, 190}},   // blue sky, grey road, red box
    {{140, 100, 170}, {70, 120, 140}, {180, 60, 110}},   // warm
    {{150, 110, 100}, {75, 110, 115}, {90, 190, 100}},   // green, blue box
    {{130, 170, 160}, {65, 140, 135}, {200, 90, 150}},   // violet
};

struct Planes {
  AVFrame* f;
  void Fill(int x0, int y0, int x1, int y1, const uint8_t yuv[3]) const {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, f->width), y1 = std::min(y1, f->height);
    for (int y = y0; y < y1; ++y) std::fill_n(f->data[0] + y * f->linesize[0] + x0, std::max(x1 - x0, 0), yuv[0]);
    for (int y = y0 / 2; y < (y1 + 1) / 2; ++y) {
      const int cx0 = x0 / 2, n = std::max((x1 + 1) / 2 - cx0, 0);
      std::fill_n(f->data[1] + y * f->linesize[1] + cx0, n, yuv[1]);
      std::fill_n(f->data[2] + y * f->linesize[2] + cx0, n, yuv[2]);
    }
  }
};

void DrawText(const Planes& p, const std::string& text, int x, int y, int scale, const uint8_t yuv[3]) {
  for (char c : text) {
    for (const Glyph& g : kGlyphs) {
      if (g.c != c) continue;
      for (int r = 0; r < 7; ++r)
        for (int b = 0; b < 5; ++b)
          if (g.rows[r] & (0x10 >> b))
            p.Fill(x + b * scale, y + r * scale, x + (b + 1) * scale, y + (r + 1) * scale, yuv);
    }
    x += 6 * scale;
  }
}

// Picture i of a loop of n pictures: everything that moves comes back to where it started.
void DrawPicture(const PatternSpec& spec, int i, AVFrame* f) {
  const Planes p{f};
  const Theme& t = kThemes[spec.theme & 3];
  const int w = spec.width, h = spec.height, horizon = h * 2 / 5;
  // Sky darkening towards the horizon, in bands.
  for (int band = 0; band < 8; ++band) {
    const uint8_t c[3] = {uint8_t(t.sky[0] - band * 4), t.sky[1], t.sky[2]};
    p.Fill(0, horizon * band / 8, w, horizon * (band + 1) / 8, c);
  }
  p.Fill(0, horizon, w, h, t.ground);
  if (spec.moving_stripes) {
    // Sky: light stripes 6 pixels wide every 16, 5 pixels to the right a picture; road:
    // dark bands 5 pixels high every 12, 3 pixels down a picture.
    const uint8_t light[3] = {uint8_t(t.sky[0] + 40), t.sky[1], t.sky[2]};
    for (int x = (i * 5) % 16 - 16; x < w; x += 16) p.Fill(x, 0, x + 6, horizon, light);
    const uint8_t dark[3] = {uint8_t(t.ground[0] - 30), t.ground[1], t.ground[2]};
    for (int y = horizon + (i * 3) % 12 - 12; y < h; y += 12) p.Fill(0, std::max(y, horizon), w, y + 5, dark);
  }
  // Lane marks coming towards the viewer: 4 pixels a picture, 50 pixels apart.
  const uint8_t white[3] = {230, 128, 128}, black[3] = {20, 128, 128};
  const int shift = (i * 4) % 50;
  for (int y = horizon - 50 + shift; y < h; y += 50) p.Fill(w / 2 - 3, std::max(y, horizon), w / 2 + 3, y + 25, white);
  p.Fill(w / 10, horizon, w / 10 + 4, h, white);
  p.Fill(w - w / 10 - 4, horizon, w - w / 10, h, white);
  // A box swinging across the road once a loop, each channel's at its own phase.
  const int bw = w / 6, bh = h / 8;
  const double phase = 2 * kPi * (double(i) / spec.pictures + spec.label * 0.3);
  const int bx = int(w / 2 + (w / 3) * std::sin(phase)) - bw / 2;
  p.Fill(bx, horizon + h / 5, bx + bw, horizon + h / 5 + bh, t.box);
  // The channel's name on a dark plate.
  const int scale = std::max(2, h / 60);
  const std::string name = "CH" + std::to_string(spec.label % 100);
  p.Fill(scale * 2, scale * 2, scale * (4 + 6 * int(name.size())), scale * 11, black);
  DrawText(p, name, scale * 3, scale * 3, scale, white);
  // One cell a picture along the bottom: the picture within its second.
  const int cell = w / kKeyInterval;
  p.Fill(0, h - scale * 2, w, h, black);
  p.Fill((i % kKeyInterval) * cell, h - scale * 2, (i % kKeyInterval + 1) * cell, h, white);
}

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

bool EncodePattern(const PatternSpec& spec, std::vector<AccessUnit>* units, std::string* error) {
  units->clear();
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (spec.width < 64 || spec.height < 64 || spec.width % 2 || spec.height % 2 || spec.pictures < 1)
    return fail("picture size or count out of range");
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return fail("libavcodec has no libx264 encoder");
  std::unique_ptr<AVCodecContext, CodecDeleter> ctx(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  if (!ctx || !frame || !packet) return fail("out of memory");
  ctx->width = spec.width;
  ctx->height = spec.height;
  ctx->time_base = AVRational{1, 25};
  ctx->framerate = AVRational{25, 1};
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->gop_size = kKeyInterval;
  ctx->max_b_frames = 0;
  ctx->thread_count = 1;  // the same bytes on every run
  av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(ctx->priv_data, "crf", "24", 0);
  // Key pictures exactly every 25, each with its parameter sets (no global header), as
  // recorders write them; only errors are reported.
  av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:min-keyint=25:bframes=0:log=0", 0);
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return fail("libx264 does not open");
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = spec.width;
  frame->height = spec.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return fail("out of memory");

  for (int i = 0; i <= spec.pictures; ++i) {
    int sent;
    if (i < spec.pictures) {
      if (av_frame_make_writable(frame.get()) < 0) return fail("out of memory");
      DrawPicture(spec, i, frame.get());
      frame->pts = i;
      // Loop points need key pictures: every 25th is one.
      frame->pict_type = i % kKeyInterval == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
      sent = avcodec_send_frame(ctx.get(), frame.get());
    } else {
      sent = avcodec_send_frame(ctx.get(), nullptr);
    }
    if (sent < 0) return fail("the encoder refused a picture");
    int got;
    while ((got = avcodec_receive_packet(ctx.get(), packet.get())) == 0) {
      AccessUnit au;
      au.bytes.assign(packet->data, packet->data + packet->size);
      au.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      units->push_back(std::move(au));
      av_packet_unref(packet.get());
    }
    if (got != AVERROR(EAGAIN) && got != AVERROR_EOF) return fail("the encoder failed");
  }
  if (units->size() != size_t(spec.pictures) || !units->front().key) return fail("the encoder lost pictures");
  return true;
}

uint8_t LinearToALaw(int16_t sample) {
  // G.711: 13-bit magnitude, a 3-bit segment and 4 bits within it, even bits inverted.
  int v = sample >> 3;
  uint8_t sign = 0x80;
  if (v < 0) {
    sign = 0;
    v = -v - 1;
  }
  uint8_t code;
  if (v < 32) {
    code = uint8_t(v >> 1);
  } else {
    int segment = 1;
    while (segment < 7 && v >= (32 << segment)) ++segment;
    code = uint8_t((segment << 4) | ((v >> segment) & 0x0F));
  }
  return uint8_t((sign | code) ^ 0x55);
}

std::vector<uint8_t> SampleSound(int64_t start_us, int64_t length_us) {
  const int64_t first = start_us / 125, count = std::max<int64_t>(length_us / 125, 0);  // 8 kHz
  std::vector<uint8_t> out(size_t(count), 0);
  for (int64_t k = 0; k < count; ++k) {
    const int64_t n = first + k;
    const double s = double(n) / 8000.0;
    double v = 900 * std::sin(2 * kPi * 110 * s) + 450 * std::sin(2 * kPi * 220 * s);  // engine hum
    const int64_t in_second = n % 8000;
    if (in_second < 800) v += 5000 * std::sin(2 * kPi * 880 * s) * (1.0 - in_second / 800.0);  // the beep
    out[size_t(k)] = LinearToALaw(int16_t(std::lround(v)));
  }
  return out;
}

}  // namespace qorsample
