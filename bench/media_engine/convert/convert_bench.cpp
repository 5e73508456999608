// Clip conversion speed beside ffmpeg, both pinned to the same two cores:
//
//   stream copy   a 5-minute 1920x1080 H.264 channel with sound (a QOR recording) into
//                 AVI, as a multiple of real time; beside `ffmpeg -c copy` of the same
//                 stream into AVI
//   re-encoding   4 channels of 704x576 H.264, 60 s, no sound, tiled 2 x 2 and encoded as
//                 MPEG-4 at quantiser 3; beside ffmpeg's xstack of the same streams and
//                 libxvid at -qscale:v 3 -bf 0 -g 250
//
// Wall and CPU time (user + system of every thread or child), the ratio peer / ours (above
// 1: ours faster). The two sides run by turns, several rounds; each keeps its fastest
// round (the machine's other load only ever slows a round down). Streams are made with
// ffmpeg into the folder given (default ./bench-media) and kept for later runs.
//
//   convert_bench [folder] [copy|reencode]   (both by default)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "media_engine/RFile/qor_format.h"
#include "media_engine/convert/AVConvert.h"
#include "tests/media_engine/decode/stream_frames.h"

namespace {

constexpr int64_t kStart = 1700000000;
constexpr uint64_t kPts0 = static_cast<uint64_t>(kStart) * 1000000u;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool MakeStream(const std::string& path, const char* size, int frames, int seed) {
  if (Exists(path)) return true;
  std::printf("making %s ...\n", path.c_str());
  std::fflush(stdout);
  const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i \"testsrc2=size=" + std::string(size) +
                          ":rate=25,noise=alls=8:allf=t,hue=h=" + std::to_string(seed * 60) + "\" -frames:v " +
                          std::to_string(frames) +
                          " -c:v libx264 -preset veryfast -bf 0 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p "
                          "-b:v 2M -f h264 '" + path + ".tmp' && mv '" + path + ".tmp' '" + path + "'";
  return std::system(cmd.c_str()) == 0;
}

// A QOR recording of the streams as channels 0.., 40 ms apart; with sound, 104-byte G.726
// frames every 20 ms on channel 0.
bool MakeQor(const std::string& path, const std::vector<std::string>& streams, bool sound) {
  if (Exists(path)) return true;
  std::vector<std::vector<qortest::StreamFrame>> units;
  uint64_t bytes = 0;
  size_t pictures = 0;
  for (const std::string& s : streams) {
    units.push_back(qortest::SplitAnnexB(AV_CODEC_ID_H264, ReadBytes(s)));
    for (const auto& f : units.back()) bytes += f.data.size() + kQorFrameHeaderSize;
    pictures = units.back().size();
  }
  if (sound) bytes += pictures * 2 * (104 + kQorFrameHeaderSize);
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, static_cast<off_t>(kQorFrameOffset + bytes + (1 << 20))) == 0;
  ::close(fd);
  if (!sized) return false;
  qor_handle_t* h = nullptr;
  if (qor_open(&h, path.c_str(), kQorModeWrite) != 0) return false;
  bool ok = qor_set_times(h, kStart, kStart) == 0;
  uint8_t priv[kQorPrivateSize] = {0};
  priv[12] = static_cast<uint8_t>((1u << streams.size()) - 1);
  ok = ok && qor_write_private(h, priv) == 0;
  std::vector<uint8_t> audio(104, 0x5A);
  audio[0] = 0;
  audio[1] = 1;
  audio[2] = 50;
  audio[3] = 0;
  for (size_t i = 0; ok && i < pictures; ++i) {
    const uint64_t pts = kPts0 + i * 40000u;
    for (size_t c = 0; ok && c < units.size(); ++c) {
      if (i >= units[c].size()) continue;
      const qortest::StreamFrame& f = units[c][i];
      ok = qor_write_frame(h, f.data.data(), static_cast<int32_t>(f.data.size()), static_cast<uint32_t>(c),
                           f.key ? 0 : 1, pts) == 0;
    }
    for (int a = 0; sound && ok && a < 2; ++a)
      ok = qor_write_frame(h, audio.data(), 104, 0, 2, pts + static_cast<uint64_t>(a) * 20000u) == 0;
  }
  ok = qor_close(h) == 0 && ok;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

struct Cost {
  double wall = 0;
  double cpu = 0;
};

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Cost Peer(const std::string& cmd) {
  const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
  const auto t0 = std::chrono::steady_clock::now();
  const int r = std::system(cmd.c_str());
  Cost c;
  c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  c.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
  if (r != 0) std::fprintf(stderr, "peer failed: %s\n", cmd.c_str());
  return c;
}

struct Done {
  std::mutex m;
  std::condition_variable cv;
  int kind = -1;
  static int32_t CallBack(int32_t kind, int32_t, void* user) {
    Done* d = static_cast<Done*>(user);
    if (kind == 0) return 0;
    std::lock_guard<std::mutex> g(d->m);
    d->kind = kind;
    d->cv.notify_all();
    return 0;
  }
};

Cost Ours(const std::string& qor, int channels, int reencode, int32_t end_ms, const std::string& out, int* kind) {
  std::vector<char> table(16 * MAX_PATH, 0);
  for (int c = 0; c < channels; ++c) std::snprintf(&table[static_cast<size_t>(c) * MAX_PATH], MAX_PATH, "%s", qor.c_str());
  const auto paths = reinterpret_cast<const char(*)[MAX_PATH]>(table.data());
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  const auto t0 = std::chrono::steady_clock::now();
  CAVConvert convert;
  int32_t w[10], h[10];
  Cost c;
  if (convert.Open(paths, channels, reencode, 0, nullptr, 0, w, h, (1u << channels) - 1) != 0) {
    std::fprintf(stderr, "open failed\n");
    return c;
  }
  Done done;
  convert.SetCallBack(&Done::CallBack, &done);
  convert.SetMaxGap(5000);
  if (convert.Start(0, end_ms, out.c_str()) != 0) {
    std::fprintf(stderr, "start failed\n");
    return c;
  }
  {
    std::unique_lock<std::mutex> g(done.m);
    done.cv.wait(g, [&] { return done.kind > 0; });
  }
  convert.Close();
  c.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  c.cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  *kind = done.kind;
  return c;
}

int32_t DurationMs(const std::string& qor) {
  // The end that means "to the end of the recording": the reader's duration.
  CSrcFile probe;
  if (probe.Open(0, qor.c_str(), 0, nullptr, 0) != 0) return 0;
  RecFileInfo_t info{};
  probe.GetInfo(&info);
  return info.duration;
}

void Best(Cost* best, const Cost& c) {
  if (c.wall < best->wall) *best = c;
}

void Row(const char* what, const Cost& c) { std::printf("  %-34s wall %7.2f s   cpu %7.2f s\n", what, c.wall, c.cpu); }

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "bench-media";
  const std::string only = argc > 2 ? argv[2] : "";
  std::system(("mkdir -p '" + dir + "'").c_str());
  // Both sides on the same two cores; ffmpeg inherits the mask.
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(0, &set);
  CPU_SET(1, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::fprintf(stderr, "could not pin to cores 0 and 1\n");

  const std::string hd = dir + "/conv_1920x1080_5min.264";
  std::vector<std::string> sd;
  for (int c = 0; c < 4; ++c) sd.push_back(dir + "/conv_704x576_60s_" + std::to_string(c) + ".264");
  bool ok = MakeStream(hd, "1920x1080", 7500, 0);
  for (int c = 0; c < 4; ++c) ok = ok && MakeStream(sd[static_cast<size_t>(c)], "704x576", 1500, c + 1);
  const std::string hd_qor = dir + "/conv_1920x1080_5min.qor";
  const std::string sd_qor = dir + "/conv_704x576_4ch.qor";
  ok = ok && MakeQor(hd_qor, {hd}, true) && MakeQor(sd_qor, sd, false);
  if (!ok) {
    std::fprintf(stderr, "could not make the streams\n");
    return 1;
  }

  const std::string out = dir + "/conv_out.avi";
  int kind = 0;
  if (only != "reencode") {
  // Warm the page cache for both sides.
  ReadBytes(hd_qor);
  ReadBytes(hd);
  Cost copy{1e30, 0}, copy_peer{1e30, 0};
  int copy_kind = 0;
  for (int round = 0; round < 5; ++round) {
    Best(&copy, Ours(hd_qor, 1, 0, DurationMs(hd_qor), out, &kind));
    copy_kind = kind;
    Best(&copy_peer, Peer("ffmpeg -hide_banner -loglevel error -y -framerate 25 -f h264 -i '" + hd + "' -c copy '" +
                          dir + "/conv_peer.avi'"));
  }
  std::printf("stream copy, 5 min 1920x1080 H.264 with sound (cores 0-1)\n");
  Row("ours (QOR -> AVI)", copy);
  Row("ffmpeg -c copy (.264 -> AVI)", copy_peer);
  std::printf("  ours: %.0fx real time (goal >= 100x); ffmpeg %.0fx; wall ratio ffmpeg/ours %.2f; end report %d\n",
              300.0 / copy.wall, 300.0 / copy_peer.wall, copy_peer.wall / copy.wall, copy_kind);
  }
  if (only != "copy") {

  ReadBytes(sd_qor);
  std::string inputs;
  for (const std::string& s : sd) inputs += " -framerate 25 -f h264 -i '" + s + "'";
  const std::string xstack = " -filter_complex '[0:v][1:v][2:v][3:v]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0'";
  const std::string xvid = " -c:v libxvid -qscale:v 3 -bf 0 -g 250 -an";
  Cost tiled{1e30, 0}, tiled_peer{1e30, 0}, tiled_peer_4mv{1e30, 0};
  int tiled_kind = 0;
  for (int round = 0; round < 3; ++round) {
    Best(&tiled, Ours(sd_qor, 4, 1, DurationMs(sd_qor), out, &kind));
    tiled_kind = kind;
    Best(&tiled_peer, Peer("ffmpeg -hide_banner -loglevel error -y" + inputs + xstack + xvid + " '" + dir +
                           "/conv_peer.avi'"));
    // The same coding tools as ours: four motion vectors per macroblock (XVID_VOP_INTER4V),
    // which ffmpeg's libxvid leaves off by default.
    Best(&tiled_peer_4mv, Peer("ffmpeg -hide_banner -loglevel error -y" + inputs + xstack + xvid +
                               " -flags +mv4 '" + dir + "/conv_peer.avi'"));
  }
  std::printf("re-encoding, 4 x 704x576 H.264, 60 s, tiled 2 x 2, MPEG-4 q3 (cores 0-1)\n");
  Row("ours", tiled);
  Row("ffmpeg xstack + libxvid", tiled_peer);
  Row("ffmpeg xstack + libxvid -flags +mv4", tiled_peer_4mv);
  std::printf("  wall ratio ffmpeg/ours %.2f, cpu ratio ffmpeg/ours %.2f (goal: above 1); end report %d\n",
              tiled_peer.wall / tiled.wall, tiled_peer.cpu / tiled.cpu, tiled_kind);
  std::printf("  with four motion vectors on both sides: wall ratio %.2f, cpu ratio %.2f\n",
              tiled_peer_4mv.wall / tiled.wall, tiled_peer_4mv.cpu / tiled.cpu);
  }
  ::unlink(out.c_str());
  ::unlink((dir + "/conv_peer.avi").c_str());
  return 0;
}
