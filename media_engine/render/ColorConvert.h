// Conversions of decoded YV12 pictures into the formats the renderer and the snapshot use.
// Every routine accepts any width and height: chroma planes hold (width + 1) / 2 samples
// per row and (height + 1) / 2 rows, and the last odd column or row reuses its chroma
// sample, so nothing is read or written past the planes or the destination.
#pragma once
#include <cstdint>

struct Yv12Planes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int y_stride;
  int uv_stride;
  int width;
  int height;
};

// Chroma plane size of a 4:2:0 picture.
inline int ChromaWidth(int width) { return (width + 1) / 2; }
inline int ChromaHeight(int height) { return (height + 1) / 2; }

// Builds the colour tables once per process; the conversions call it themselves.
void InitRenderTables();

// 16-bit 5-6-5 pixels, rows top-down at dst_stride bytes.
void YV12ToRGB565(const Yv12Planes& in, uint8_t* dst, int dst_stride);

// Picture adjustment for the adjusted RGB565 conversion. The defaults leave the picture as
// decoded; each value works on the samples before the colour tables, clamped to 0..255:
//   luma   := (luma - 128) * contrast / 128 + 128 + (brightness - 128)
//   chroma := (chroma - 128) * saturation / 128 + 128 + chroma_offset   (U and V alike)
struct PictureAdjust {
  int32_t chroma_offset = 0;
  int32_t brightness = 128;
  int32_t saturation = 128;
  int32_t contrast = 128;
};
// YV12ToRGB565 with the picture adjusted first; with the defaults the pixels are the same.
void YV12ToRGB565Adjusted(const Yv12Planes& in, uint8_t* dst, int dst_stride, const PictureAdjust& adjust);
// The pictures shown or saved in RGB are converted as a display converts video: BT.601 with
// luma coded in 16-235 and chroma in 16-240 (as decoders give H.264 and HEVC pictures), so
// black is 0 and white 255, the same colours a YV12 picture gets where the host or the
// display converts it.
// Bytes blue, green, red; rows top-down, or bottom-up with a negative stride given as dst
// pointing at the last row.
void YV12ToBGR24(const Yv12Planes& in, uint8_t* dst, int dst_stride);
// Bytes blue, green, red, 0.
void YV12ToBGRX32(const Yv12Planes& in, uint8_t* dst, int dst_stride);
// Packed U Y0 V Y1; an odd last pixel repeats its luma.
void YV12ToUYVY(const Yv12Planes& in, uint8_t* dst, int dst_stride);
// Planar copy in YV12 surface order: luma rows at pitch, then V and U rows at pitch / 2.
void YV12ToSurface(const Yv12Planes& in, uint8_t* dst, int pitch);
// Bytes of a YV12 surface of this size and pitch.
int64_t YV12SurfaceBytes(int pitch, int height);
