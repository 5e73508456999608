// Multi-channel playback at normal speed, headless, at a recorder's picture size: per
// channel count, the share of one core the process used, how late pictures were handed
// out (against the play clock and against wall time), the skew between channels showing
// the same moment, and how many of the due pictures were shown; then FFmpeg's own
// real-time-paced decode of the same stream (`ffmpeg -re -threads 1`) on the same cores.
//
//   play_bench [--size 704x576|1280x720|1920x1080] [--codec h264|hevc] [--cores N]
//              [--seconds S] [--dir FOLDER] [channel counts...]
//
// Defaults: 704x576 H.264, all usable cores, 30 s, /tmp/play_bench, 4 9 16 channels.
// `--cores N` keeps the whole run (engine and FFmpeg) on the first N usable cores;
// `taskset -c LIST play_bench ...` chooses them.
//
// A QOR file holds eight channels of the stream, all starting together; channels are
// spread over play handles of at most eight players, each with its own clock (lateness
// and skew count against each picture's own handle).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/cpu_share.h"
#include "bench/support/play_options.h"
#include "bench/support/recorder_stream.h"
#include "media_engine/play/MulPlay.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int64_t kFrameUs = bench::kPictureUs;
constexpr int64_t kStartSeconds = 1700000000;
constexpr int64_t kStartUs = kStartSeconds * 1000000;
constexpr int kChannelsPerFile = 8;

// Defaults: 704x576 H.264, 30 s, /tmp/play_bench, 4 9 16 channels.
bool ParseOptions(int argc, char** argv, bench::PlayOptions* o) {
  o->dir = "/tmp/play_bench";
  if (!bench::ParsePlayOptions(argc, argv, o)) return false;
  if (o->counts.empty()) o->counts = {4, 9, 16};
  o->stream.seconds = o->seconds + 5;  // enough pictures for a run and a little more
  return true;
}

bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

int64_t MicrosSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
}

// One play handle and what its display callback saw.
struct Handle {
  std::unique_ptr<CMulPlay> play;
  int first_channel = 0;  // of all channels of the run
  Clock::time_point t0;   // just before Play
  std::atomic<int64_t> clock_start_us{-1};  // when its clock started to run, after t0
  struct Shown {
    int channel;
    int64_t index;
    int64_t wall_us;        // after t0
    int64_t clock_late_us;  // the clock when handed out, less the picture's pts
  };
  std::mutex mutex;
  std::vector<Shown> shown;

  static int32_t OnDisplay(int32_t channel, HDC, int32_t, int32_t, uint32_t lo, uint32_t hi, int32_t, int32_t,
                           void* user) {
    Handle* self = static_cast<Handle*>(user);
    const int64_t pts = static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo);
    if (pts == 0) return 0;  // a redraw
    const int64_t clock_late = static_cast<int64_t>(self->play->Clock()) - pts;
    const int64_t wall = MicrosSince(self->t0);
    std::lock_guard<std::mutex> g(self->mutex);
    self->shown.push_back(Shown{self->first_channel + channel, (pts - kStartUs) / kFrameUs, wall, clock_late});
    return 0;
  }
};

int64_t Percentile(std::vector<int64_t> v, int pct) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * static_cast<size_t>(pct) / 100)];
}

void PlayRun(int channels, const bench::PlayOptions& o, const std::string& file8) {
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
    if (h->play->Open(paths.data(), nullptr, n, nullptr, 0, 0, 3, o.stream.hevc ? 1 : 0) != 0) {
      std::printf("open failed\n");
      return;
    }
    h->play->SetDisplayCallBack(h.get(), &Handle::OnDisplay);
    handles.push_back(std::move(h));
  }
  const double cpu0 = bench::CpuSeconds(RUSAGE_SELF);
  const double busy0 = bench::UsableCoresBusySeconds();
  const auto wall0 = Clock::now();
  for (auto& h : handles) {
    h->t0 = Clock::now();
    h->play->Play();
  }
  // Notes when each handle's clock started to run: at its first step after the first
  // look, the moment less how far it has run.
  std::atomic<bool> watching{true};
  std::thread watch([&] {
    std::vector<uint64_t> first(handles.size());
    for (size_t k = 0; k < handles.size(); ++k) first[k] = handles[k]->play->Clock();
    for (bool all = false; !all && watching.load();) {
      all = true;
      for (size_t k = 0; k < handles.size(); ++k) {
        Handle& h = *handles[k];
        if (h.clock_start_us.load() >= 0) continue;
        const uint64_t clock = h.play->Clock();
        if (clock != first[k])
          h.clock_start_us.store(MicrosSince(h.t0) - static_cast<int64_t>(clock - kStartUs));
        else
          all = false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // The machine's own stalls beside the engine's lateness: a thread outside the engine
  // that sleeps 1 ms at a time and notes how late it wakes (a virtual machine whose host
  // stops its cores, other programs on the same cores).
  std::vector<int64_t> wake_late;
  std::thread sleeper([&] {
    const auto end = Clock::now() + std::chrono::seconds(o.seconds);
    for (auto t = Clock::now(); t < end; t = Clock::now()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      wake_late.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t).count() - 1000);
    }
  });
  sleeper.join();
  const double cpu = bench::CpuSeconds(RUSAGE_SELF) - cpu0;
  const double others = std::max(0.0, bench::UsableCoresBusySeconds() - busy0 - cpu);
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  std::vector<int64_t> due_pictures;  // per handle: pictures per channel due by the end
  for (auto& h : handles) due_pictures.push_back((static_cast<int64_t>(h->play->Clock()) - kStartUs) / kFrameUs + 1);
  for (auto& h : handles) h->play->Stop();
  watching.store(false);
  watch.join();

  // Each channel's first picture goes out before its clock runs and is left out of the
  // lateness. Wall lateness counts from the moment the handle's clock started.
  std::vector<int64_t> wall_late, clock_late;
  Handle::Shown latest{0, 0, 0, INT64_MIN};
  constexpr int64_t kSettledIndex = 1000000 / kFrameUs;  // past the first second
  int64_t settled_worst = 0, start_worst = 0;
  const int64_t max_index = static_cast<int64_t>(o.seconds + 5) * 1000000 / kFrameUs;
  std::vector<int64_t> lo(static_cast<size_t>(max_index), INT64_MAX), hi(static_cast<size_t>(max_index), INT64_MIN);
  std::vector<int> seen(static_cast<size_t>(max_index), 0);
  int64_t shown = 0, due = 0, start_delay = 0;
  for (size_t k = 0; k < handles.size(); ++k) {
    Handle& h = *handles[k];
    const int n = std::min(kChannelsPerFile, channels - h.first_channel);
    due += due_pictures[k] * n;
    const int64_t clock_start = std::max<int64_t>(0, h.clock_start_us.load());
    start_delay = std::max(start_delay, clock_start);
    std::vector<std::vector<bool>> got(static_cast<size_t>(n), std::vector<bool>(static_cast<size_t>(max_index)));
    for (const Handle::Shown& s : h.shown) {
      if (s.index < 0 || s.index >= max_index) continue;
      const int local = s.channel - h.first_channel;
      if (!got[static_cast<size_t>(local)][static_cast<size_t>(s.index)] && s.index < due_pictures[k]) ++shown;
      got[static_cast<size_t>(local)][static_cast<size_t>(s.index)] = true;
      if (s.index == 0) continue;
      const int64_t l = s.wall_us - clock_start - s.index * kFrameUs;
      wall_late.push_back(l);
      clock_late.push_back(s.clock_late_us);
      if (s.clock_late_us > latest.clock_late_us) latest = s;
      if (s.index >= kSettledIndex)
        settled_worst = std::max(settled_worst, s.clock_late_us);
      else
        start_worst = std::max(start_worst, s.clock_late_us);
      lo[static_cast<size_t>(s.index)] = std::min(lo[static_cast<size_t>(s.index)], l);
      hi[static_cast<size_t>(s.index)] = std::max(hi[static_cast<size_t>(s.index)], l);
      ++seen[static_cast<size_t>(s.index)];
    }
  }
  int64_t skew = 0;
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i] == channels) skew = std::max(skew, hi[i] - lo[i]);
  const int64_t worst_clock = clock_late.empty() ? 0 : *std::max_element(clock_late.begin(), clock_late.end());
  const int64_t worst_wall = wall_late.empty() ? 0 : *std::max_element(wall_late.begin(), wall_late.end());
  std::printf("%2d channels: %5.1f%% of one core (%4.1f%% per channel); pictures shown %" PRId64 " of %" PRId64
              " due, %" PRId64 " dropped; clock ran %.0f ms after Play; other programs took %.0f%% of one core\n"
              "    lateness against the play clock: median %.1f ms, p95 %.1f ms, worst %.1f ms (in the first second "
              "%.1f ms, after it %.1f ms)\n"
              "    lateness against wall time from the clock's start: p95 %.1f ms, worst %.1f ms; skew max %.1f ms\n"
              "    latest against the play clock: channel %d, picture %" PRId64 ", %.2f s after Play\n"
              "    the machine: a 1 ms sleep outside the engine woke late by p95 %.1f ms, worst %.1f ms\n",
              channels, 100.0 * cpu / wall, 100.0 * cpu / wall / channels, shown, due, due - shown,
              start_delay / 1000.0, 100.0 * others / wall, Percentile(clock_late, 50) / 1000.0,
              Percentile(clock_late, 95) / 1000.0, worst_clock / 1000.0, start_worst / 1000.0, settled_worst / 1000.0,
              Percentile(wall_late, 95) / 1000.0, worst_wall / 1000.0, skew / 1000.0, latest.channel, latest.index,
              latest.wall_us / 1e6, Percentile(wake_late, 95) / 1000.0,
              wake_late.empty() ? 0.0 : *std::max_element(wake_late.begin(), wake_late.end()) / 1000.0);
  std::fflush(stdout);
}

void FfmpegRun(const std::string& stream, int seconds) {
  const double cpu0 = bench::CpuSeconds(RUSAGE_CHILDREN);
  const auto wall0 = Clock::now();
  char cmd[1024];
  std::snprintf(cmd, sizeof cmd, "ffmpeg -hide_banner -loglevel error -re -threads 1 -i %s -t %d -f null -",
                stream.c_str(), seconds);
  Run(cmd);
  const double cpu = bench::CpuSeconds(RUSAGE_CHILDREN) - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  std::printf("ffmpeg -re -threads 1 (1 channel): %4.1f%% of one core over %.1f s\n", 100.0 * cpu / wall, wall);
}

}  // namespace

int main(int argc, char** argv) {
  bench::PlayOptions o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: play_bench [--size WxH] [--codec h264|hevc] [--cores N] [--seconds S] [--dir FOLDER] "
                 "[channel counts...]\n");
    return 2;
  }
  const int cores = bench::LimitCores(o.cores);
  const std::string stream = bench::MakeRecorderStream(o.dir, o.stream);
  if (stream.empty()) {
    std::printf("could not make the stream\n");
    return 1;
  }
  const auto pictures = bench::StreamPictures(stream, o.stream.hevc);
  const std::string file8 = stream + ".qor";
  if (pictures.size() < static_cast<size_t>(o.seconds) * 25 ||
      !bench::WriteQorChannels(file8, pictures, kChannelsPerFile, kStartSeconds)) {
    std::printf("could not write the QOR file (%zu pictures)\n", pictures.size());
    return 1;
  }
  std::printf("%s at 25 fps, %d s per run, %d cores usable\n", bench::Describe(o.stream).c_str(), o.seconds, cores);
  for (int channels : o.counts) PlayRun(channels, o, file8);
  FfmpegRun(stream, o.seconds);
  return 0;
}
