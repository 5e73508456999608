// Streams and recordings for the playback benchmarks: a recorder-like H.264 or HEVC
// stream made with ffmpeg (kept for later runs), and a QOR file that holds it on several
// channels at once, every channel's pictures at the same times.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media_engine/RFile/qor_format.h"
#include "tests/media_engine/decode/stream_frames.h"

namespace bench {

constexpr int64_t kPictureUs = 40000;  // 25 pictures a second

struct StreamSpec {
  int width = 704;
  int height = 576;
  bool hevc = false;
  int seconds = 30;
};

inline bool ParseSize(const char* text, StreamSpec* spec) {
  return std::sscanf(text, "%dx%d", &spec->width, &spec->height) == 2 && spec->width >= 16 && spec->height >= 16;
}

inline std::string Describe(const StreamSpec& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + (s.hevc ? " HEVC" : " H.264");
}

// Recorder-like: 25 pictures a second, no B-frames, a key frame every second, a bit rate
// that grows with the picture size. Made once into `dir`; the path, empty on failure.
inline std::string MakeRecorderStream(const std::string& dir, const StreamSpec& s) {
  const int pixels = s.width * s.height;
  const char* rate = pixels <= 704 * 576 ? "2M" : pixels <= 1280 * 720 ? "3M" : "4M";
  const std::string path = dir + "/" + (s.hevc ? "hevc_" : "h264_") + std::to_string(s.width) + "x" +
                           std::to_string(s.height) + "_" + std::to_string(s.seconds) + "s" +
                           (s.hevc ? ".265" : ".264");
  const std::string enc = s.hevc ? "-c:v libx265 -preset veryfast -x265-params bframes=0:keyint=25:min-keyint=25:"
                                   "scenecut=0:log-level=error -f hevc"
                                 : "-c:v libx264 -preset veryfast -tune zerolatency -bf 0 -g 25 -keyint_min 25 "
                                   "-sc_threshold 0 -f h264";
  char cmd[1536];
  std::snprintf(cmd, sizeof cmd,
                "mkdir -p '%s' && { [ -s '%s' ] || { ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                "testsrc2=size=%dx%d:rate=25 -t %d %s -b:v %s -pix_fmt yuv420p '%s.tmp' && mv -f '%s.tmp' '%s'; }; }",
                dir.c_str(), path.c_str(), s.width, s.height, s.seconds, enc.c_str(), rate, path.c_str(), path.c_str(),
                path.c_str());
  return std::system(cmd) == 0 ? path : std::string();
}

inline std::vector<uint8_t> ReadFileAll(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

// The stream's pictures, as a recorder stores them (one access unit each).
inline std::vector<qortest::StreamFrame> StreamPictures(const std::string& path, bool hevc) {
  return qortest::SplitAnnexB(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264, ReadFileAll(path));
}

// A QOR file of `channels` channels of the pictures, all from `start_seconds` on.
inline bool WriteQorChannels(const std::string& path, const std::vector<qortest::StreamFrame>& pictures,
                             int channels, int64_t start_seconds) {
  int64_t bytes = kQorFrameOffset + (1 << 20);
  for (const auto& p : pictures) bytes += (static_cast<int64_t>(p.data.size()) + kQorFrameHeaderSize) * channels;
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, bytes) == 0;
  ::close(fd);
  if (!sized) return false;
  qor_handle_t* h = nullptr;
  if (qor_open(&h, path.c_str(), kQorModeWrite) != 0) return false;
  uint8_t priv[kQorPrivateSize] = {};
  const uint32_t mask = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1u;
  std::memcpy(priv + 12, &mask, 4);  // after the recording type at 8
  const int64_t seconds = static_cast<int64_t>(pictures.size()) * kPictureUs / 1000000;
  bool ok = qor_write_private(h, priv) == 0 && qor_set_times(h, start_seconds, start_seconds + seconds) == 0;
  for (size_t i = 0; ok && i < pictures.size(); ++i) {
    const uint64_t pts = static_cast<uint64_t>(start_seconds) * 1000000u + i * kPictureUs;
    for (int c = 0; ok && c < channels; ++c)
      ok = qor_write_frame(h, pictures[i].data.data(), static_cast<int32_t>(pictures[i].data.size()),
                           static_cast<uint32_t>(c), pictures[i].key ? 0 : 1, pts) == 0;
  }
  return qor_close(h) == 0 && ok;
}

}  // namespace bench
