// The snapshot file: a 24-bit BMP of a YV12 picture, rows bottom-up, each row padded to a
// multiple of four bytes (the padding is counted in both size fields).
#pragma once
#include <cstdint>

#include "media_engine/render/ColorConvert.h"

constexpr int32_t kBmpHeaderBytes = 54;

// Bytes of one padded pixel row.
inline int64_t BmpRowBytes(int32_t width) { return (static_cast<int64_t>(width) * 3 + 3) & ~int64_t{3}; }

// True when the whole file was written. Nothing is created for an empty picture; a file
// that cannot be written completely is removed again.
bool WriteSnapshotBmp(const char* path, const Yv12Planes& picture);
