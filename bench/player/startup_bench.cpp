// Starts the player several times and measures, per run, the time from the process start
// to the main window's first paint and to a ready map (the map page loaded with its bridge
// up: the trace lines the player writes when QOR_TRACE is set), and the proportional set
// size (PSS) of the player with every process it started (the browser runtime's helpers
// included) after it has sat idle for a while. In the same run, alternating with the
// player, it measures a bare QWebEngineView on an empty local page (player_bare_webview)
// the same way, and prints the medians and the player's ratios to that peer.
//
//   player_startup_bench [runs] [idle-seconds] [player-path]
//
// The player runs from a folder of its own (copied with its libraries and map page; the
// map's tile address is a closed local port, so the map shows its plain background and no
// run goes to the network). With DISPLAY set both programs use that X server (for example
// under xvfb-run); otherwise Qt's offscreen platform.
#include <sys/prctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/child_env.h"
#include "tests/support/process_tree.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using qortest::Descendants;
using qortest::ReadPssKb;
using qortest::ReapOrphans;

struct Run {
  double first_paint_ms = -1;
  double ready_ms = -1;
  long pss_kb = 0;
  size_t processes = 0;
};

// One start of a program: its traces on standard error give the times; the PSS of this
// bench's descendants (the program and the helpers its browser runtime detached, which
// this bench, their subreaper, inherited) after the idle time.
bool MeasureOnce(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, int idle_seconds,
                 Run* out) {
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> own = {"QOR_TRACE=1",
                                  std::string("QT_QPA_PLATFORM=") + (std::getenv("DISPLAY") ? "xcb" : "offscreen")};
  own.insert(own.end(), extra_env.begin(), extra_env.end());
  qortest::ChildEnvironment env(own);
  std::vector<std::string> arg_text = args;
  std::vector<char*> argv;
  for (std::string& s : arg_text) argv.push_back(&s[0]);
  argv.push_back(nullptr);

  const auto start = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(err_pipe[1]);
  if (rc != 0) {
    close(err_pipe[0]);
    return false;
  }
  std::string text;
  const auto deadline = start + std::chrono::seconds(60);
  auto since_start = [&start] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };
  while ((out->first_paint_ms < 0 || out->ready_ms < 0) && Clock::now() < deadline) {
    pollfd p = {err_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(err_pipe[0], buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (out->first_paint_ms < 0 && text.find("main window: first paint") != std::string::npos)
      out->first_paint_ms = since_start();
    if (out->ready_ms < 0 && text.find("map browser: page ready") != std::string::npos) out->ready_ms = since_start();
  }
  const bool ok = out->first_paint_ms >= 0 && out->ready_ms >= 0;
  if (ok) {
    // Idle: keep the trace pipe drained so the program never blocks on it.
    const auto idle_end = Clock::now() + std::chrono::seconds(idle_seconds);
    while (Clock::now() < idle_end) {
      pollfd p = {err_pipe[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[4096];
        if (read(err_pipe[0], buf, sizeof(buf)) <= 0) break;
      }
    }
    const std::vector<pid_t> tree = Descendants(getpid());
    out->processes = tree.size();
    for (pid_t p : tree) out->pss_kb += ReadPssKb(p);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(err_pipe[0]);
  // The helpers end with the program; wait for them so the next run starts alone.
  const auto gone = Clock::now() + std::chrono::seconds(10);
  while (!Descendants(getpid()).empty() && Clock::now() < gone) {
    ReapOrphans();
    usleep(20000);
  }
  ReapOrphans();
  return ok;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Series {
  std::vector<double> paint, ready, pss;
  void Add(const Run& r) {
    paint.push_back(r.first_paint_ms);
    ready.push_back(r.ready_ms);
    pss.push_back(r.pss_kb / 1024.0);
  }
};

// The player's own folder: the program, its libraries and its map page, with a tile
// address nobody answers.
bool MakePlayerFolder(const std::string& player, const std::string& folder, std::string* program) {
  std::error_code ec;
  const fs::path bin = fs::path(player).parent_path();
  for (const char* lib : {"libVorpex.so", "libTrevask.so"}) fs::copy_file(bin / lib, fs::path(folder) / lib, ec);
  fs::copy_file(player, fs::path(folder) / "QORPlayer", ec);
  fs::copy(bin / "map", fs::path(folder) / "map", fs::copy_options::recursive, ec);
  std::ofstream tiles(folder + "/map/tiles.js", std::ios::trunc);
  tiles << "var TILE_SOURCES = {\"GMap\": {\"url\": \"http://127.0.0.1:9/{z}/{x}/{y}.png\"},"
           " \"BMap\": {\"url\": \"http://127.0.0.1:9/{z}/{x}/{y}.png\"}};\n";
  std::ofstream(folder + "/ZARIVavade.ini") << "[LANGUAGE]\nLANG=lan_en\n";
  std::ofstream(folder + "/empty.htm") << "<!DOCTYPE html><html><head><title></title></head><body></body></html>\n";
  *program = folder + "/QORPlayer";
  return tiles.good() && fs::exists(*program) && fs::exists(folder + "/map/Import.htm");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int idle = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;
  const std::string player = argc > 3 ? argv[3] : QOR_PLAYER_PATH;
  const std::string peer = QOR_BARE_WEBVIEW_PATH;
  // Helpers the browser runtime detaches become this bench's children, so they are counted
  // and waited for.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  char folder[] = "/tmp/qor-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::string program;
  if (!MakePlayerFolder(player, folder, &program)) {
    std::printf("could not prepare %s\n", folder);
    return 1;
  }
  const std::vector<std::string> env = {std::string("XDG_RUNTIME_DIR=") + folder,
                                        std::string("XDG_CACHE_HOME=") + folder + "/cache"};
  std::printf("player: %s\npeer: %s (bare QWebEngineView, empty local page)\nplatform: %s\n", player.c_str(),
              peer.c_str(), std::getenv("DISPLAY") ? "X server" : "offscreen");
  Series ours, bare;
  for (int i = 0; i < runs; ++i) {
    Run r;
    if (MeasureOnce({program}, env, idle, &r)) {
      std::printf("run %d player: first paint %.1f ms, map ready %.1f ms, PSS %.1f MiB (%zu processes)\n", i + 1,
                  r.first_paint_ms, r.ready_ms, r.pss_kb / 1024.0, r.processes);
      ours.Add(r);
    } else {
      std::printf("run %d player: no ready map\n", i + 1);
    }
    Run b;
    if (MeasureOnce({peer, std::string(folder) + "/empty.htm"}, env, idle, &b)) {
      std::printf("run %d peer:   first paint %.1f ms, page ready %.1f ms, PSS %.1f MiB (%zu processes)\n", i + 1,
                  b.first_paint_ms, b.ready_ms, b.pss_kb / 1024.0, b.processes);
      bare.Add(b);
    } else {
      std::printf("run %d peer: no ready page\n", i + 1);
    }
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ours.ready.empty() || bare.ready.empty()) return 1;
  const double ready = Median(ours.ready), bare_ready = Median(bare.ready);
  const double pss = Median(ours.pss), bare_pss = Median(bare.pss);
  std::printf("median of %zu/%zu runs: player first paint %.1f ms, map ready %.1f ms, PSS %.1f MiB\n", ours.ready.size(),
              bare.ready.size(), Median(ours.paint), ready, pss);
  std::printf("                     peer first paint %.1f ms, page ready %.1f ms, PSS %.1f MiB\n", Median(bare.paint),
              bare_ready, bare_pss);
  std::printf("ratios to the peer: ready %.2fx (goal <= 1.5x), PSS %.2fx (goal <= 1.2x)\n", ready / bare_ready,
              pss / bare_pss);
  return 0;
}
