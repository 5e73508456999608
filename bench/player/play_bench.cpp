// The player's own playback path: a recording of N channels of one stream (1920x1080
// H.264 unless told otherwise) is found with "Browse Folder" and played in the real main
// window's tiles for a while; the share of one core the program used per tile is printed
// beside the headless engine's per channel for the same recording (no windows, a display
// callback only) in the same run, with the pictures shown of those due and, with an X
// server, the server's own share.
//
//   player_play_bench [--size WxH] [--codec h264|hevc] [--cores N] [--seconds S]
//                     [--dir FOLDER] [channel counts...]
//
// Defaults: 1920x1080 H.264, all usable cores, 20 s, <build>/testdata/bench-play, 4 and 8
// channels (a QOR recording holds at most eight). With DISPLAY set the window uses that
// X server (for example under xvfb-run); otherwise Qt's offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/player/bench_settings.h"
#include "bench/support/cpu_share.h"
#include "bench/support/play_options.h"
#include "bench/support/recorder_stream.h"
#include "common/utility.h"
#include "media_engine/api/Vorpex.h"
#include "player/app/BrowserRuntime.h"
#include "player/mainframe/MainFrame.h"
#include "player/settings/AppSettings.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerLayout.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/ResourceManager.h"
#include "tests/player/window_driver.h"
#include "tests/support/process_tree.h"
#include "tests/support/system_time.h"

namespace {

using Clock = std::chrono::steady_clock;

// Defaults: 1920x1080 H.264, 20 s, 4 and 8 channels; at most eight (a QOR recording's
// channels).
bool ParseOptions(int argc, char** argv, bench::PlayOptions* o) {
  o->stream.width = 1920;
  o->stream.height = 1080;
  o->seconds = 20;
  if (!bench::ParsePlayOptions(argc, argv, o)) return false;
  if (o->counts.empty()) o->counts = {4, 8};
  for (int& n : o->counts) n = std::min(n, 8);
  // The recording outlasts the run: its end would start the next one.
  o->stream.seconds = o->seconds + 10;
  return true;
}

// The X server of DISPLAY among the processes (an Xvfb or Xorg whose arguments name the
// display); 0 when there is none.
int XServerPid() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return 0;
  const std::string wanted = std::string(display).substr(0, std::string(display).find('.'));
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  int found = 0;
  while (const dirent* e = readdir(proc)) {
    const int pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    const std::string cmdline = qortest::ReadProcText("/proc/" + std::string(e->d_name) + "/cmdline");
    std::vector<std::string> args;
    for (size_t at = 0; at < cmdline.size();) {
      const size_t end = cmdline.find('\0', at);
      args.push_back(cmdline.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    if (args.empty() || (args[0].find("Xvfb") == std::string::npos && args[0].find("Xorg") == std::string::npos))
      continue;
    if (std::find(args.begin(), args.end(), wanted) != args.end()) found = pid;
  }
  closedir(proc);
  return found;
}

// Runs the event loop for `ms` without spinning.
void Idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

struct Share {
  double process = 0;  // share of one core, the whole process
  double x_server = 0;
  double others = 0;   // what other programs took of the usable cores
  uint64_t shown = 0;
  uint64_t due = 0;
};

// Plays the folder's only recording in the main window; the process's share of one core
// while `seconds` of it played.
Share PlayInWindow(const std::string& folder, int channels, int seconds, int x_server) {
  Share share;
  CMainFrame frame(QStringLiteral("main.xml"));
  if (!frame.Create(nullptr, QStringLiteral("QORPlayer"))) {
    std::fprintf(stderr, "main window: layout missing\n");
    std::exit(1);
  }
  frame.resize(1280, 800);
  frame.show();
  if (!playertest::BrowseTo(&frame, folder)) {
    std::fprintf(stderr, "the folder search failed\n");
    std::exit(1);
  }
  QAbstractButton* day = playertest::DayCell(&frame, QStringLiteral("1"));
  if (day) day->click();
  const QList<QWidget*> rows = playertest::DayRows(&frame);
  if (rows.isEmpty()) {
    std::fprintf(stderr, "the recording is not listed\n");
    std::exit(1);
  }
  playertest::DoubleClick(rows[0]);
  auto* tiles = frame.FindControl<CPlayerLayoutUI>(QStringLiteral("playerLayout"));
  auto presented = [&] {
    uint64_t n = 0;
    for (int i = 0; i < channels; ++i) n += tiles->GetPlayer(i)->DisplayWindow()->PresentedCount();
    return n;
  };
  // Past the start: every tile shows pictures.
  qttest::WaitFor([&] {
    for (int i = 0; i < channels; ++i)
      if (tiles->GetPlayer(i)->DisplayWindow()->PresentedCount() < 25) return false;
    return true;
  });
  const uint64_t shown0 = presented();
  const double cpu0 = bench::CpuSeconds(RUSAGE_SELF);
  const double x0 = x_server ? bench::ProcessCpuSeconds(x_server) : 0;
  const double busy0 = bench::UsableCoresBusySeconds();
  const auto wall0 = Clock::now();
  Idle(seconds * 1000);
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  const double cpu = bench::CpuSeconds(RUSAGE_SELF) - cpu0;
  share.process = cpu / wall;
  share.x_server = x_server ? (bench::ProcessCpuSeconds(x_server) - x0) / wall : 0;
  share.others = std::max(0.0, bench::UsableCoresBusySeconds() - busy0 - cpu) / wall;
  share.shown = presented() - shown0;
  share.due = static_cast<uint64_t>(wall * 25) * static_cast<uint64_t>(channels);
  frame.StopAll();
  frame.close();
  return share;
}

// The same recording through the engine alone (the same library, its exports): no
// windows, a display callback counting.
Share PlayHeadless(const std::string& path, int channels, bool hevc, int seconds) {
  Share share;
  std::atomic<uint64_t> shown{0};
  struct Count {
    static int32_t OnDisplay(int32_t, HDC, int32_t, int32_t, uint32_t lo, uint32_t hi, int32_t, int32_t, void* user) {
      if (lo || hi) static_cast<std::atomic<uint64_t>*>(user)->fetch_add(1);
      return 0;
    }
  };
  std::vector<char[MAX_PATH]> paths(static_cast<size_t>(channels));
  for (auto& p : paths) {
    std::memset(p, 0, MAX_PATH);
    std::strncpy(p, path.c_str(), MAX_PATH - 1);
  }
  ASF_HANDLE play = nullptr;
  if (ASF_OpenFile(paths.data(), nullptr, channels, nullptr, 0, 0, &play, 3, hevc ? 1 : 0) != 0 || !play) {
    std::fprintf(stderr, "headless open failed\n");
    std::exit(1);
  }
  ASF_SetDisplayCallBack(play, &shown, &Count::OnDisplay);
  ASF_Play(play);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // past the start, as in the window
  const uint64_t shown0 = shown.load();
  const double cpu0 = bench::CpuSeconds(RUSAGE_SELF);
  const double busy0 = bench::UsableCoresBusySeconds();
  const auto wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  const double cpu = bench::CpuSeconds(RUSAGE_SELF) - cpu0;
  share.process = cpu / wall;
  share.others = std::max(0.0, bench::UsableCoresBusySeconds() - busy0 - cpu) / wall;
  share.shown = shown.load() - shown0;
  share.due = static_cast<uint64_t>(wall * 25) * static_cast<uint64_t>(channels);
  ASF_Stop(play);
  ASF_CloseFile(play);
  return share;
}

}  // namespace

int main(int argc, char** argv) {
  bench::PlayOptions o;
  if (!ParseOptions(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: player_play_bench [--size WxH] [--codec h264|hevc] [--cores N] [--seconds S] "
                 "[--dir FOLDER] [channel counts...]\n");
    return 2;
  }
  const int cores = bench::LimitCores(o.cores);
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("QOR_TEST_DATA_DIR", QOR_TEST_DATA_DIR_DEFAULT, 0);
  if (o.dir.empty()) o.dir = std::string(std::getenv("QOR_TEST_DATA_DIR")) + "/bench-play";

  int app_argc = 1;
  // What the program's own entry does before its application object: the main window's
  // map browser needs it (no sandbox as root).
  browser_runtime::PrepareProcess();
  QApplication app(app_argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  ASF_Initialize();

  const std::string stream = bench::MakeRecorderStream(o.dir, o.stream);
  if (stream.empty()) {
    std::fprintf(stderr, "could not make the stream\n");
    return 1;
  }
  const auto pictures = bench::StreamPictures(stream, o.stream.hevc);
  bench::UseBenchSettings(o.dir + "/settings");

  const int x_server = XServerPid();
  std::printf("%s at 25 fps, %d s per run, %d cores usable, platform %s%s\n", bench::Describe(o.stream).c_str(),
              o.seconds, cores, qPrintable(QGuiApplication::platformName()), x_server ? " (X server found)" : "");
  // 1 June 2024 08:00:00, as the folder scan reads the name.
  uint64_t start = 0;
  SystemTimeToUnix(qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0), &start);
  for (int channels : o.counts) {
    const std::string folder = o.dir + "/" + std::to_string(channels) + (o.stream.hevc ? "-hevc" : "-h264") + "-" +
                               std::to_string(o.stream.width) + "x" + std::to_string(o.stream.height);
    const std::string path = folder + "/R20240601_080000.qor";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (!bench::WriteQorChannels(path, pictures, channels, static_cast<int64_t>(start))) {
      std::fprintf(stderr, "could not write %s\n", path.c_str());
      return 1;
    }
    const Share window = PlayInWindow(folder, channels, o.seconds, x_server);
    const Share headless = PlayHeadless(path, channels, o.stream.hevc, o.seconds);
    const double per_tile = 100.0 * window.process / channels;
    const double per_channel = 100.0 * headless.process / channels;
    std::printf("%d channels: player %.1f%% of one core per tile (pictures shown %llu of %llu due)%s; "
                "headless engine %.1f%% per channel (%llu of %llu); ratio %.2f (goal <= 1.20)\n"
                "    other programs took %.0f%% / %.0f%% of one core during the two runs\n",
                channels, per_tile, static_cast<unsigned long long>(window.shown),
                static_cast<unsigned long long>(window.due),
                x_server ? (", X server " + std::to_string(static_cast<int>(100.0 * window.x_server + 0.5)) +
                            "% of one core")
                               .c_str()
                         : "",
                per_channel, static_cast<unsigned long long>(headless.shown),
                static_cast<unsigned long long>(headless.due), per_channel > 0 ? per_tile / per_channel : 0.0,
                100.0 * window.others, 100.0 * headless.others);
    std::fflush(stdout);
  }
  ASF_UnInitialize();
  return 0;
}
