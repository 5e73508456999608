// Comparing the pictures the engine shows or snapshots with ffmpeg's decode of the same file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qortest {

// ffmpeg's decode of `input_args` (its input options and input, e.g. "-i 'x.avi'") as raw
// pictures of `pix_fmt` (ffmpeg's default conversion: BT.601, luma in 16-235), each
// `bytes` long, in decode order; empty when ffmpeg fails.
std::vector<std::vector<uint8_t>> FfmpegPictures(const std::string& input_args, const std::string& pix_fmt,
                                                 size_t bytes);

// The pixels of a 24-bit BMP file (rows bottom-up, each padded to 4 bytes or not) as bgr24
// with the rows top-down, as ffmpeg writes it; empty when it is no such file. `width` and
// `height` (optional) receive its size.
std::vector<uint8_t> ReadBmpAsBgr24(const std::string& path, int* width = nullptr, int* height = nullptr);

// The mean absolute difference of two pictures of the same size; a huge value when the
// sizes differ or both are empty.
double MeanAbsoluteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace qortest
