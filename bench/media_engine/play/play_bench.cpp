// Plays 4, 9 and 16 channels of 704x576 H.264 at normal speed, headless, and prints per
// channel count the share of one core the process used, the 95th percentile of how late
// pictures were handed out against the play clock's time line, the largest skew between
// channels showing the same moment, and which picture was the latest. Then runs `ffmpeg -re -threads 1 -i X -f null -` (the
// same stream decoded at real-time pace) for the CPU share of one channel decoded by FFmpeg.
//
//   play_bench [seconds=30] [work folder=/tmp/play_bench] [channel counts...]
//
// Given channel counts, only those are played and FFmpeg is not run.
//
// QOR files hold at most eight channels a handle can open, so channels are spread over
// handles of at most eight players; each handle keeps its own clock.
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/RFile/qor_format.h"
#include "media_engine/play/MulPlay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 704;
constexpr int kHeight = 576;
constexpr int64_t kFrameUs = 40000;
constexpr int64_t kStartSeconds = 1700000000;
constexpr int kChannelsPerFile = 8;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

struct AccessUnit {
  size_t begin, end;
  bool key;
};

// Splits an H.264 Annex-B stream into pictures: a new picture starts at a parameter set,
// an access unit delimiter or SEI after a slice, or at a slice whose first macroblock is 0.
std::vector<AccessUnit> SplitH264(const std::vector<uint8_t>& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      starts.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<AccessUnit> units;
  bool has_slice = false;
  size_t au_begin = 0;
  bool key = false;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t h = starts[k];
    while (s[h] == 0) ++h;
    ++h;  // past the 1
    if (h >= s.size()) break;
    const int type = s[h] & 0x1F;
    const bool slice = type == 1 || type == 5;
    const bool first_mb0 = slice && h + 1 < s.size() && (s[h + 1] & 0x80);
    const bool opens = (type == 6 || type == 7 || type == 8 || type == 9) || first_mb0;
    if (opens && has_slice) {
      units.push_back(AccessUnit{au_begin, starts[k], key});
      au_begin = starts[k];
      has_slice = false;
      key = false;
    }
    if (slice) has_slice = true;
    if (type == 5) key = true;
  }
  if (has_slice) units.push_back(AccessUnit{au_begin, s.size(), key});
  return units;
}

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// A QOR file of `channels` channels of the stream, all starting together.
bool WriteQor(const std::string& path, const std::vector<uint8_t>& stream, const std::vector<AccessUnit>& units,
              int channels) {
  int64_t bytes = kQorFrameOffset;
  for (const AccessUnit& u : units) bytes += (static_cast<int64_t>(u.end - u.begin) + kQorFrameHeaderSize) * channels;
  bytes += 1 << 20;
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
  if (fd < 0 || ::ftruncate(fd, bytes) != 0) return false;
  ::close(fd);
  qor_handle_t* h = nullptr;
  if (qor_open(&h, path.c_str(), kQorModeWrite) != 0) return false;
  uint8_t priv[kQorPrivateSize] = {};
  const uint32_t mask = (1u << channels) - 1u;
  std::memcpy(priv + 12, &mask, 4);  // after the recording type at 8
  bool ok = qor_write_private(h, priv) == 0 && qor_set_times(h, kStartSeconds, kStartSeconds + 60) == 0;
  for (size_t i = 0; ok && i < units.size(); ++i) {
    const uint64_t pts = static_cast<uint64_t>(kStartSeconds) * 1000000u + i * kFrameUs;
    for (int c = 0; ok && c < channels; ++c) {
      ok = qor_write_frame(h, stream.data() + units[i].begin, static_cast<int32_t>(units[i].end - units[i].begin),
                           static_cast<uint32_t>(c), units[i].key ? 0 : 1, pts) == 0;
    }
  }
  return qor_close(h) == 0 && ok;
}

double CpuSeconds(int who) {
  rusage ru;
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

struct Handle;

// Presentation records of one handle.
struct Handle {
  std::unique_ptr<CMulPlay> play;
  Clock::time_point started;
  int first_channel = 0;  // of all channels of the run
  std::mutex mutex;
  // (global channel, picture index, wall time in us after `started`)
  struct Shown {
    int channel;
    int64_t index;
    int64_t wall_us;
    int64_t clock_late_us;  // the play clock's time line minus the picture's pts
  };
  std::vector<Shown> shown;

  static int32_t OnDisplay(int32_t channel, HDC, int32_t, int32_t, uint32_t lo, uint32_t hi, int32_t, int32_t,
                           void* user) {
    Handle* self = static_cast<Handle*>(user);
    const int64_t pts = static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo);
    if (pts == 0) return 0;  // redraw
    const int64_t wall =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - self->started).count();
    const int64_t index = (pts - kStartSeconds * 1000000) / kFrameUs;
    const int64_t clock_late = static_cast<int64_t>(self->play->Clock()) - pts;
    std::lock_guard<std::mutex> g(self->mutex);
    self->shown.push_back(Shown{self->first_channel + channel, index, wall, clock_late});
    return 0;
  }
};

void PlayRun(int channels, int seconds, const std::string& file8) {
  std::vector<std::unique_ptr<Handle>> handles;
  for (int first = 0; first < channels; first += kChannelsPerFile) {
    const int n = std::min(kChannelsPerFile, channels - first);
    auto h = std::make_unique<Handle>();
    h->play = std::make_unique<CMulPlay>();
    h->first_channel = first;
    std::vector<char[MAX_PATH]> paths(static_cast<size_t>(n));
    for (auto& p : paths) {
      std::memset(p, 0, MAX_PATH);
      std::strncpy(p, file8.c_str(), MAX_PATH - 1);
    }
    if (h->play->Open(paths.data(), nullptr, n, nullptr, 0, 0, 3, 0) != 0) {
      std::printf("open failed\n");
      return;
    }
    h->play->SetDisplayCallBack(h.get(), &Handle::OnDisplay);
    handles.push_back(std::move(h));
  }
  const double cpu0 = CpuSeconds(RUSAGE_SELF);
  const auto wall0 = Clock::now();
  for (auto& h : handles) {
    h->started = Clock::now();
    h->play->Play();
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  for (auto& h : handles) h->play->Stop();

  // Lateness: when a picture was handed out against when its handle's time line reached it.
  // Each channel's first picture goes out before the clock runs and is left out.
  std::vector<int64_t> late, clock_late;
  // Where the latest picture against the play clock went out, to tell a stall of the whole
  // machine (seen by concurrent runs at the same moment) from one of the engine.
  Handle::Shown worst_shown{0, 0, 0, INT64_MIN};
  // The same from the second second on: past the start, when every channel sets up its
  // decoder and shows its first picture at once.
  constexpr int64_t kSettledIndex = 1000000 / kFrameUs;
  int64_t settled_worst = 0;
  // Per picture index, the earliest and latest lateness over the channels.
  const int64_t max_index = static_cast<int64_t>(seconds) * 1000000 / kFrameUs + 50;
  std::vector<int64_t> lo(static_cast<size_t>(max_index), INT64_MAX), hi(static_cast<size_t>(max_index), INT64_MIN);
  std::vector<int> seen(static_cast<size_t>(max_index), 0);
  size_t pictures = 0;
  for (auto& h : handles) {
    for (const Handle::Shown& s : h->shown) {
      ++pictures;
      if (s.index <= 0 || s.index >= max_index) continue;
      const int64_t l = s.wall_us - s.index * kFrameUs;
      late.push_back(l);
      clock_late.push_back(s.clock_late_us);
      if (s.clock_late_us > worst_shown.clock_late_us) worst_shown = s;
      if (s.index >= kSettledIndex) settled_worst = std::max(settled_worst, s.clock_late_us);
      lo[static_cast<size_t>(s.index)] = std::min(lo[static_cast<size_t>(s.index)], l);
      hi[static_cast<size_t>(s.index)] = std::max(hi[static_cast<size_t>(s.index)], l);
      ++seen[static_cast<size_t>(s.index)];
    }
  }
  std::sort(late.begin(), late.end());
  const int64_t p95 = late.empty() ? 0 : late[late.size() * 95 / 100];
  const int64_t worst = late.empty() ? 0 : late.back();
  std::sort(clock_late.begin(), clock_late.end());
  const int64_t clock_p95 = clock_late.empty() ? 0 : clock_late[clock_late.size() * 95 / 100];
  const int64_t clock_worst = clock_late.empty() ? 0 : clock_late.back();
  int64_t skew = 0;
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i] == channels) skew = std::max(skew, hi[i] - lo[i]);
  std::printf("%2d channels: %5.1f%% of one core (%4.1f%% per channel), pictures %zu of %d\n"
              "    lateness against the play clock: p95 %.1f ms, worst %.1f ms\n"
              "    lateness against wall time from Play: p95 %.1f ms, worst %.1f ms; skew max %.1f ms\n"
              "    latest against the play clock: channel %d, picture %" PRId64 ", %.2f s after Play; "
              "worst after the first second %.1f ms\n",
              channels, 100.0 * cpu / wall, 100.0 * cpu / wall / channels, pictures, channels * seconds * 25,
              clock_p95 / 1000.0, clock_worst / 1000.0, p95 / 1000.0, worst / 1000.0, skew / 1000.0,
              worst_shown.channel, worst_shown.index, worst_shown.wall_us / 1e6, settled_worst / 1000.0);
  std::fflush(stdout);
}

void FfmpegRun(const std::string& stream, int seconds) {
  const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
  const auto wall0 = Clock::now();
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd, "ffmpeg -hide_banner -loglevel error -re -threads 1 -i %s -t %d -f null -",
                stream.c_str(), seconds);
  Run(cmd);
  const double cpu = CpuSeconds(RUSAGE_CHILDREN) - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  std::printf("ffmpeg -re -threads 1 (1 channel): %4.1f%% of one core over %.1f s\n", 100.0 * cpu / wall, wall);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 30;
  const std::string dir = argc > 2 ? argv[2] : "/tmp/play_bench";
  Run("mkdir -p " + dir);
  const std::string stream = dir + "/h264_704x576_" + std::to_string(seconds + 5) + "s.264";
  // Enough pictures for the run and a little more.
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd,
                "[ -s %s ] || ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=%dx%d:rate=25 "
                "-t %d -c:v libx264 -preset veryfast -tune zerolatency -bf 0 -g 25 -b:v 2M -pix_fmt yuv420p "
                "-f h264 %s",
                stream.c_str(), kWidth, kHeight, seconds + 5, stream.c_str());
  if (!Run(cmd)) {
    std::printf("could not make the stream\n");
    return 1;
  }
  const std::vector<uint8_t> bytes = ReadAll(stream);
  const std::vector<AccessUnit> units = SplitH264(bytes);
  const std::string file8 = dir + "/eight.qor";
  if (units.size() < static_cast<size_t>(seconds) * 25 || !WriteQor(file8, bytes, units, kChannelsPerFile)) {
    std::printf("could not write the QOR file (%zu pictures)\n", units.size());
    return 1;
  }
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int usable = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf("704x576 H.264 at 25 fps, %d s per run, %d cores usable\n", seconds, usable);
  std::vector<int> counts;
  for (int i = 3; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
  const bool all = counts.empty();
  if (all) counts = {4, 9, 16};
  for (int channels : counts) PlayRun(channels, seconds, file8);
  // The FFmpeg comparison belongs to the full run.
  if (all) FfmpegRun(stream, seconds);
  return 0;
}
