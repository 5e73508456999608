// Decode speed of one channel (decoder, picture copy and renderer hand-off without a
// window) beside `ffmpeg -threads 1 -i X -f null -` on the same stream, as a ratio of
// frames per second. Streams are made with ffmpeg into the folder given (default
// ./bench-media) and kept for later runs.
//
//   decode_bench [folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/decode/FFmpegVideoDecoder.h"
#include "media_engine/render/Renderer.h"
#include "tests/media_engine/decode/stream_frames.h"

namespace {

struct Stream {
  const char* name;
  const char* size;
  bool hevc;
  int frames;
};

const Stream kStreams[] = {
    {"h264_704x576.264", "704x576", false, 500},
    {"hevc_704x576.265", "704x576", true, 500},
    {"h264_1920x1080.264", "1920x1080", false, 200},
    {"hevc_1920x1080.265", "1920x1080", true, 200},
};

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

bool MakeStream(const std::string& dir, const Stream& s) {
  const std::string path = dir + "/" + s.name;
  if (Exists(path)) return true;
  // Recorder-like streams: no B-frames, a key frame every 25 pictures, moving content.
  const std::string enc = s.hevc ? "-c:v libx265 -preset veryfast -x265-params bframes=0:keyint=25:min-keyint=25:"
                                   "scenecut=0:log-level=error -pix_fmt yuv420p -b:v 2M -f hevc"
                                 : "-c:v libx264 -preset veryfast -bf 0 -g 25 -keyint_min 25 -sc_threshold 0 "
                                   "-pix_fmt yuv420p -b:v 2M -f h264";
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i \"testsrc2=size=" +
                          std::string(s.size) + ":rate=25,noise=alls=12:allf=t\" -frames:v " +
                          std::to_string(s.frames) + " " + enc + " '" + path + ".tmp' && mv '" + path + ".tmp' '" +
                          path + "'";
  return std::system(cmd.c_str()) == 0;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

constexpr int kRuns = 5;

// One run of the engine's decoder over the frames, each presented in a buffer the size of
// the player's presentation buffer.
double EngineSeconds(const std::vector<qortest::StreamFrame>& frames, bool hevc) {
  const int32_t capacity = 409600 + AV_INPUT_BUFFER_PADDING_SIZE;
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  CDirectDraw renderer;
  std::unique_ptr<CVDEC> dec(hevc ? static_cast<CVDEC*>(new CVDECHis265) : static_cast<CVDEC*>(new CVDECHis));
  dec->Init();
  dec->SetRenderer(&renderer);
  const auto start = std::chrono::steady_clock::now();
  uint32_t pts = 0;
  for (const qortest::StreamFrame& f : frames) {
    if (f.data.size() > 409600) continue;
    std::copy(f.data.begin(), f.data.end(), buffer.begin());
    dec->Decode(f.key ? 0x63643000u : 0x63643100u, buffer.data(), static_cast<int32_t>(f.data.size()), capacity,
                pts += 40000, 0);
  }
  return Seconds(start, std::chrono::steady_clock::now());
}

// One run of FFmpeg's command-line decode; a large value when it fails.
double FFmpegSeconds(const std::string& path) {
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -threads 1 -i '" + path + "' -f null -";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return 1e9;
  return Seconds(start, std::chrono::steady_clock::now());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "bench-media";
  std::system(("mkdir -p '" + dir + "'").c_str());
  std::printf("%-22s %7s %12s %12s %7s\n", "stream", "frames", "engine fps", "ffmpeg fps", "ratio");
  for (const Stream& s : kStreams) {
    if (!MakeStream(dir, s)) {
      std::printf("%-22s cannot be made (ffmpeg)\n", s.name);
      continue;
    }
    const std::vector<uint8_t> bytes = ReadBytes(dir + "/" + s.name);
    const auto frames = qortest::SplitAnnexB(s.hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264, bytes);
    // Runs alternate so both sides see the same machine load; the best of each counts.
    double engine = 1e9, ffmpeg = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      engine = std::min(engine, EngineSeconds(frames, s.hevc));
      ffmpeg = std::min(ffmpeg, FFmpegSeconds(dir + "/" + s.name));
    }
    const double engine_fps = frames.size() / engine;
    const double ffmpeg_fps = ffmpeg < 1e9 ? frames.size() / ffmpeg : 0;
    std::printf("%-22s %7zu %12.1f %12.1f %7.2f\n", s.name, frames.size(), engine_fps, ffmpeg_fps,
                ffmpeg_fps > 0 ? engine_fps / ffmpeg_fps : 0.0);
  }
  return 0;
}
