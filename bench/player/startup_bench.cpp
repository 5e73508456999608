// Starts the player several times and measures, per run, the time from the process start
// to the main window's first paint (the trace line it writes when QOR_TRACE is set) and
// the proportional set size (PSS) of the player and every process it started, after it
// has sat idle for a while. Prints each run and the medians.
//
//   player_startup_bench [runs] [idle-seconds] [player-path]
//
// With DISPLAY set the player uses that X server (for example under xvfb-run); otherwise
// Qt's offscreen platform.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long ReadPssKb(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/smaps_rollup").c_str(), "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof(line), f)) {
    if (std::strncmp(line, "Pss:", 4) == 0) {
      kb = std::strtol(line + 4, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kb;
}

pid_t ParentOf(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return -1;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* close = std::strrchr(buf, ')');  // the name may hold blanks
  if (!close) return -1;
  char state;
  int ppid = -1;
  if (std::sscanf(close + 1, " %c %d", &state, &ppid) != 2) return -1;
  return ppid;
}

// The process and all its descendants.
std::vector<pid_t> ProcessTree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
      if (pid > 0) parent[pid] = ParentOf(pid);
    }
    closedir(d);
  }
  std::vector<pid_t> tree = {root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (const auto& pp : parent) {
      if (pp.second == tree[i]) tree.push_back(pp.first);
    }
  }
  return tree;
}

struct Run {
  double first_paint_ms = -1;
  long pss_kb = 0;
  size_t helpers = 0;
};

bool MeasureOnce(const std::string& player, int idle_seconds, const std::string& runtime_dir, Run* out) {
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<std::string> env_text;
  for (char** e = environ; *e; ++e) env_text.push_back(*e);
  env_text.push_back("QOR_TRACE=1");
  env_text.push_back("XDG_RUNTIME_DIR=" + runtime_dir);
  if (!std::getenv("DISPLAY")) env_text.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> env;
  for (std::string& s : env_text) env.push_back(&s[0]);
  env.push_back(nullptr);
  char* argv[] = {const_cast<char*>(player.c_str()), nullptr};

  const auto start = Clock::now();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, player.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  close(err_pipe[1]);
  if (rc != 0) {
    close(err_pipe[0]);
    return false;
  }
  std::string text;
  bool painted = false;
  const auto deadline = start + std::chrono::seconds(30);
  while (!painted && Clock::now() < deadline) {
    pollfd p = {err_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(err_pipe[0], buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.find("main window: first paint") != std::string::npos) {
      painted = true;
      out->first_paint_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
  }
  if (painted) {
    // Idle: keep the trace pipe drained so the player never blocks on it.
    const auto idle_end = Clock::now() + std::chrono::seconds(idle_seconds);
    while (Clock::now() < idle_end) {
      pollfd p = {err_pipe[0], POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[4096];
        if (read(err_pipe[0], buf, sizeof(buf)) <= 0) break;
      }
    }
    const std::vector<pid_t> tree = ProcessTree(pid);
    out->helpers = tree.size() - 1;
    for (pid_t p : tree) out->pss_kb += ReadPssKb(p);
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(err_pipe[0]);
  return painted;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int idle = argc > 2 ? std::max(0, std::atoi(argv[2])) : 3;
  const std::string player = argc > 3 ? argv[3] : QOR_PLAYER_PATH;
  char runtime_dir[] = "/tmp/qor-bench-XXXXXX";
  if (!mkdtemp(runtime_dir)) return 1;
  std::printf("player: %s\nplatform: %s\n", player.c_str(), std::getenv("DISPLAY") ? "X server" : "offscreen");
  std::vector<double> paint, pss;
  for (int i = 0; i < runs; ++i) {
    Run r;
    if (!MeasureOnce(player, idle, runtime_dir, &r)) {
      std::printf("run %d: no first paint\n", i + 1);
      continue;
    }
    std::printf("run %d: first paint %.1f ms, PSS %.1f MiB (%zu helper processes)\n", i + 1, r.first_paint_ms,
                r.pss_kb / 1024.0, r.helpers);
    paint.push_back(r.first_paint_ms);
    pss.push_back(r.pss_kb / 1024.0);
  }
  rmdir(runtime_dir);
  if (paint.empty()) return 1;
  std::printf("median of %zu runs: first paint %.1f ms, PSS at idle %.1f MiB\n", paint.size(), Median(paint),
              Median(pss));
  return 0;
}
