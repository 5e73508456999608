/*
 * Converts YV12 pictures (full-size luma plus U and V planes at half width and half height) into
 * RGB565, BGR24, BGRX32, packed UYVY or a contiguous YV12 surface. The RGB565 routines run each
 * pixel through ConvertRow over integer tables built once behind std::call_once, and the adjusted
 * variant first remaps samples through per-call lookup tables. The 24- and 32-bit routines share
 * VideoRangeRows, which uses a second table set in 1/256 units and hands each pixel to a writer
 * lambda. The UYVY and surface routines only repack samples and use no tables.
 */
#include "media_engine/render/ColorConvert.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Chroma contributions, truncated to integers, and a clamp over every sum they can form
// with an unscaled luma value (-256 .. 511).
struct Tables {
  // Red offset per V sample, truncated toward zero: V=0 gives -179 and V=255 gives 177.
  int r_v[256];
  int g_v[256];
  int g_u[256];
  int b_u[256];
  // Indexed by sum + 256, so sums -256..-1 give 0 and 256..511 give 255; luma 0..255 plus any of
  // these table terms (at most -227..226 for blue) stays inside.
  uint8_t clip[768];
};

Tables g_tables;
std::once_flag g_tables_once;

void BuildTables() {
  for (int c = 0; c < 256; ++c) {
    g_tables.r_v[c] = static_cast<int>((c - 128) * 1.4013377926421404);
    g_tables.g_v[c] = static_cast<int>((c - 128) * -0.7136038186157518);
    g_tables.g_u[c] = static_cast<int>((c - 128) * -0.34441087613293053);
    g_tables.b_u[c] = static_cast<int>((c - 128) * 1.7734138972809665);
  }
  for (int i = 0; i < 768; ++i) {
    const int v = i - 256;
    g_tables.clip[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// Calls InitRenderTables on every use; std::call_once fills the tables exactly once and makes them
// visible to every thread before they are read.
inline const Tables& T() {
  InitRenderTables();
  return g_tables;
}

// BT.601 for pictures coded with luma in 16-235 and chroma in 16-240, as H.264 and HEVC
// pictures are: each term in 1/256 units, rounded.
struct VideoRangeTables {
  int y[256];
  int r_v[256];
  int g_v[256];
  int g_u[256];
  int b_u[256];
};

VideoRangeTables g_video_range;
std::once_flag g_video_range_once;

void BuildVideoRangeTables() {
  const auto term = [](int c, int zero, double factor) {
    // Example for luma: c=235 gives lround(219 * 1.164 * 256) = lround(65258.496) = 65258.
    return static_cast<int>(std::lround((c - zero) * factor * 256));
  };
  for (int c = 0; c < 256; ++c) {
    // Measured from 16, so coded black adds 0 and coded white (235) adds 65258, which
    // VideoRangeClip turns into 255.
    g_video_range.y[c] = term(c, 16, 1.164);
    g_video_range.r_v[c] = term(c, 128, 1.596);
    g_video_range.g_v[c] = term(c, 128, -0.813);
    g_video_range.g_u[c] = term(c, 128, -0.391);
    g_video_range.b_u[c] = term(c, 128, 2.018);
  }
}

// A sum of terms in 1/256 units as one 8-bit value.
inline uint8_t VideoRangeClip(int sum) {
  if (sum < 0) return 0;
  // Half a unit is added before the shift to round to nearest: 65258 + 128 = 65386, and 65386 >> 8
  // = 255. Negative sums are caught first, so the shift never sees them.
  const int v = (sum + 128) >> 8;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

// Calls pixel(x, y, u, v) for every pixel of row `row`.
template <typename Pixel>
inline void ForEachPixel(const Yv12Planes& in, int row, Pixel pixel) {
  const uint8_t* yr = in.y + static_cast<int64_t>(row) * in.y_stride;
  const uint8_t* ur = in.u + static_cast<int64_t>(row / 2) * in.uv_stride;
  const uint8_t* vr = in.v + static_cast<int64_t>(row / 2) * in.uv_stride;
  // For an odd width w the last pixel reads chroma column (w - 1) / 2, the last of ChromaWidth(w)
  // columns; row / 2 likewise stays below ChromaHeight.
  for (int x = 0; x < in.width; ++x) pixel(x, yr[x], ur[x / 2], vr[x / 2]);
}

// Calls put(x, r, g, b) for every pixel of row `row`, the samples taken through map_y and
// map_c (sample -> sample).
template <typename Put, typename MapY, typename MapC>
inline void ConvertRow(const Tables& t, const Yv12Planes& in, int row, Put put, MapY map_y, MapC map_c) {
  // Shifted so a signed sum indexes directly: clip[-5] reads t.clip[251], which is 0.
  const uint8_t* clip = t.clip + 256;
  ForEachPixel(in, row, [&](int x, uint8_t y, uint8_t u, uint8_t v) {
    const int yy = map_y(y);
    const int cu = map_c(u);
    const int cv = map_c(v);
    put(x, clip[yy + t.r_v[cv]], clip[yy + t.g_u[cu] + t.g_v[cv]], clip[yy + t.b_u[cu]]);
  });
}

template <typename Put>
inline void ConvertRow(const Tables& t, const Yv12Planes& in, int row, Put put) {
  // Identity maps keep the plain conversion on the same code as the adjusted one, which is why the
  // default adjustment gives identical pixels.
  const auto same = [](uint8_t sample) { return sample; };
  ConvertRow(t, in, row, put, same, same);
}

inline uint16_t Pack565(int r, int g, int b) {
  // Keeps the top 5, 6 and 5 bits: r=255, g=128, b=0 gives 0xF800 | 0x400 | 0 = 0xFC00.
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

uint8_t Clamp255(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void InitRenderTables() { std::call_once(g_tables_once, BuildTables); }

void YV12ToRGB565(const Yv12Planes& in, uint8_t* dst, int dst_stride) {
  const Tables& t = T();
  for (int row = 0; row < in.height; ++row) {
    uint16_t* out = reinterpret_cast<uint16_t*>(dst + static_cast<int64_t>(row) * dst_stride);
    ConvertRow(t, in, row, [out](int x, int r, int g, int b) { out[x] = Pack565(r, g, b); });
  }
}

void YV12ToRGB565Adjusted(const Yv12Planes& in, uint8_t* dst, int dst_stride, const PictureAdjust& adjust) {
  const Tables& t = T();
  // The adjustment depends on the sample alone: one look-up per sample. 64-bit sums, since
  // the values are whatever the caller set.
  uint8_t luma[256];
  uint8_t chroma[256];
  for (int s = 0; s < 256; ++s) {
    // With contrast and brightness at 128 this reduces to s; contrast 256 doubles the distance
    // from 128, so s=200 gives 272, clamped to 255. The division truncates toward zero.
    luma[s] = Clamp255((s - 128) * int64_t{adjust.contrast} / 128 + 128 + (int64_t{adjust.brightness} - 128));
    chroma[s] = Clamp255((s - 128) * int64_t{adjust.saturation} / 128 + 128 + int64_t{adjust.chroma_offset});
  }
  for (int row = 0; row < in.height; ++row) {
    uint16_t* out = reinterpret_cast<uint16_t*>(dst + static_cast<int64_t>(row) * dst_stride);
    ConvertRow(
        t, in, row, [out](int x, int r, int g, int b) { out[x] = Pack565(r, g, b); },
        [&luma](uint8_t s) { return luma[s]; }, [&chroma](uint8_t s) { return chroma[s]; });
  }
}

// The 24- and 32-bit pictures (the software path's, the one text is drawn over, snapshots):
// every picture of every channel goes through here, so the chroma terms are looked up once
// per pixel pair.
template <typename Put>
inline void VideoRangeRows(const Yv12Planes& in, Put put) {
  // These tables are built on first use here, independently of InitRenderTables.
  std::call_once(g_video_range_once, BuildVideoRangeTables);
  const VideoRangeTables& t = g_video_range;
  for (int row = 0; row < in.height; ++row) {
    const uint8_t* yr = in.y + static_cast<int64_t>(row) * in.y_stride;
    const uint8_t* ur = in.u + static_cast<int64_t>(row / 2) * in.uv_stride;
    const uint8_t* vr = in.v + static_cast<int64_t>(row / 2) * in.uv_stride;
    // Each chroma sample covers two pixels, so its terms are computed once and shared by x and x +
    // 1.
    for (int x = 0; x < in.width; x += 2) {
      const int u = ur[x / 2];
      const int v = vr[x / 2];
      const int r = t.r_v[v];
      const int g = t.g_u[u] + t.g_v[v];
      const int b = t.b_u[u];
      int luma = t.y[yr[x]];
      put(row, x, VideoRangeClip(luma + r), VideoRangeClip(luma + g), VideoRangeClip(luma + b));
      // With an odd width the last pair has one pixel; stopping here keeps yr[x + 1] and the
      // second put inside the row.
      if (x + 1 == in.width) break;
      luma = t.y[yr[x + 1]];
      put(row, x + 1, VideoRangeClip(luma + r), VideoRangeClip(luma + g), VideoRangeClip(luma + b));
    }
  }
}

void YV12ToBGR24(const Yv12Planes& in, uint8_t* dst, int dst_stride) {
  VideoRangeRows(in, [dst, dst_stride](int row, int x, uint8_t r, uint8_t g, uint8_t b) {
    // Rows are addressed as row * dst_stride, so a negative stride with dst at the last row fills
    // the picture bottom-up.
    uint8_t* out = dst + static_cast<int64_t>(row) * dst_stride + 3 * x;
    out[0] = b;
    out[1] = g;
    out[2] = r;
  });
}

void YV12ToBGRX32(const Yv12Planes& in, uint8_t* dst, int dst_stride) {
  VideoRangeRows(in, [dst, dst_stride](int row, int x, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* out = dst + static_cast<int64_t>(row) * dst_stride + 4 * x;
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = 0;
  });
}

void YV12ToUYVY(const Yv12Planes& in, uint8_t* dst, int dst_stride) {
  // Four output bytes per pixel pair: width 5 gives 3 groups.
  const int pairs = ChromaWidth(in.width);
  for (int row = 0; row < in.height; ++row) {
    const uint8_t* yr = in.y + static_cast<int64_t>(row) * in.y_stride;
    const uint8_t* ur = in.u + static_cast<int64_t>(row / 2) * in.uv_stride;
    const uint8_t* vr = in.v + static_cast<int64_t>(row / 2) * in.uv_stride;
    uint8_t* out = dst + static_cast<int64_t>(row) * dst_stride;
    for (int p = 0; p < pairs; ++p) {
      const int x0 = 2 * p;
      const int x1 = x0 + 1 < in.width ? x0 + 1 : x0;
      out[4 * p] = ur[p];
      out[4 * p + 1] = yr[x0];
      out[4 * p + 2] = vr[p];
      out[4 * p + 3] = yr[x1];
    }
  }
}

void YV12ToSurface(const Yv12Planes& in, uint8_t* dst, int pitch) {
  const int cw = ChromaWidth(in.width);
  const int ch = ChromaHeight(in.height);
  const int cpitch = pitch / 2;
  for (int row = 0; row < in.height; ++row)
    std::memcpy(dst + static_cast<int64_t>(row) * pitch, in.y + static_cast<int64_t>(row) * in.y_stride,
                in.width);
  // Only width bytes of each luma row are copied; bytes between width and pitch keep what the
  // destination held.
  uint8_t* vdst = dst + static_cast<int64_t>(pitch) * in.height;
  uint8_t* udst = vdst + static_cast<int64_t>(cpitch) * ch;
  for (int row = 0; row < ch; ++row) {
    std::memcpy(vdst + static_cast<int64_t>(row) * cpitch, in.v + static_cast<int64_t>(row) * in.uv_stride, cw);
    std::memcpy(udst + static_cast<int64_t>(row) * cpitch, in.u + static_cast<int64_t>(row) * in.uv_stride, cw);
  }
}

int64_t YV12SurfaceBytes(int pitch, int height) {
  // Example: pitch 736, height 481 gives 736 * 481 + 2 * 368 * 241 = 354016 + 177376 = 531392
  // bytes.
  return static_cast<int64_t>(pitch) * height + 2 * static_cast<int64_t>(pitch / 2) * ChromaHeight(height);
}
