// The built program as a process on an X server (run under xvfb-run): while the map shows
// it has a renderer process of the browser runtime; a user's close (the window system's
// WM_DELETE_WINDOW) ends it with 0 within seconds, and none of its browser processes is
// left; the same when it is closed while the map page is still loading, and when it runs
// without a session bus (it has none started for the display). A process it leaves behind
// is reported.
//
// The program runs from a folder of its own (the built program and libraries copied there,
// with the map page), so its settings and caches stay in the test's scratch folder, and
// with a D-Bus session bus of the test's own, as a desktop has one. This test is the
// subreaper of everything the program starts, so no process can slip away: whatever of it
// is still running after the close, outside the bus and the services the bus started, is
// the program's leftover.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/player/file_util.h"
#include "tests/player/session_bus.h"
#include "tests/support/child_env.h"
#include "tests/support/process_tree.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each step of a start (the window, the map page) within a minute: beside busy loops, and
// several tests at once, the sanitizer build takes up to three quarters of that; a start
// that hangs does not come either way.
constexpr int kStartSeconds = 60;

using qortest::Descendants;
using qortest::ReapOrphans;

// A renderer of the browser runtime: one of its helper processes that draws pages (it runs
// the page compositor's thread). Its zygote forks it with the zygote's own command line.
bool IsRenderer(pid_t pid) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  if (qortest::ReadProcText("/proc/" + std::to_string(pid) + "/comm").rfind("QtWebEngine", 0) != 0) return false;
  for (const auto& t : fs::directory_iterator(task, ec))
    if (qortest::ReadProcText(t.path().string() + "/comm") == "Compositor\n") return true;
  return false;
}

// A local server that accepts connections and never answers: a page that loads from it
// never finishes loading.
class HangingServer {
 public:
  HangingServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c >= 0) {
          held_.push_back(c);
          ++accepted_;
        }
      }
    });
  }
  ~HangingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int c : held_) close(c);
    if (fd_ >= 0) close(fd_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<int> held_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
};

// The program's window on the X server, found by its process id; the window system's close.
class XServer {
 public:
  XServer() : c_(xcb_connect(nullptr, nullptr)) {}
  ~XServer() { xcb_disconnect(c_); }
  bool ok() const { return c_ && !xcb_connection_has_error(c_); }

  xcb_window_t WindowOf(pid_t pid) {
    const xcb_atom_t pid_atom = Atom("_NET_WM_PID");
    xcb_window_t found = 0;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, screen->root), nullptr);
    if (!tree) return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      xcb_get_property_reply_t* p =
          xcb_get_property_reply(c_, xcb_get_property(c_, 0, children[i], pid_atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      xcb_get_window_attributes_reply_t* attr =
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
      if (p && attr && xcb_get_property_value_length(p) == 4 && attr->map_state == XCB_MAP_STATE_VIEWABLE &&
          *static_cast<uint32_t*>(xcb_get_property_value(p)) == static_cast<uint32_t>(pid))
        found = children[i];
      free(p);
      free(attr);
    }
    free(tree);
    return found;
  }

  void Close(xcb_window_t w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = w;
    e.type = Atom("WM_PROTOCOLS");
    e.data.data32[0] = Atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : 0;
    free(r);
    return atom;
  }
  xcb_connection_t* c_;
};

class ProgramProcess : public ::testing::Test {
 protected:
  ProgramProcess() : dir_("process") {}

  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    bus_ = std::make_unique<playertest::SessionBus>(dir_.path());
    ASSERT_TRUE(bus_->ok()) << bus_->error();
    const fs::path folder(dir_.path());
    for (const char* file : {QOR_PLAYER_PATH, QOR_VORPEX_PATH, QOR_TREVASK_PATH})
      fs::copy_file(file, folder / fs::path(file).filename(), fs::copy_options::overwrite_existing);
    fs::copy(fs::path(QOR_PLAYER_PATH).parent_path() / "map", folder / "map", fs::copy_options::recursive);
    ASSERT_TRUE(playertest::WriteFile(dir_.File("ZARIVavade.ini"), "[LANGUAGE]\nLANG=lan_en\n"));
  }

  // The map page's tile address, and (optionally) a page that loads an image from there.
  void UseTiles(int port, bool page_waits_for_a_tile) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/{z}/{x}/{y}.png";
    ASSERT_TRUE(playertest::WriteFile(dir_.File("map/tiles.js"),
                                      "var TILE_SOURCES = {\"GMap\": {\"url\": \"" + url + "\"}, \"BMap\": {\"url\": \"" +
                                          url + "\"}};\n"));
    if (page_waits_for_a_tile) {
      const std::string page = qortest::ReadProcText(dir_.File("map/Import.htm"));
      const std::string image = "<img src=\"http://127.0.0.1:" + std::to_string(port) + "/1/1/1.png\">";
      ASSERT_TRUE(playertest::WriteFile(dir_.File("map/Import.htm"),
                                        page.substr(0, page.find("</body>")) + image + "</body></html>\n"));
    }
  }

  // The program as a desktop starts it: with the session bus; or as a bare X server's
  // session does, without one.
  void Start(bool with_session_bus = true) {
    int err[2];
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Everything the program's start depends on is set here, in place of the caller's.
    qortest::ChildEnvironment env({
        // A program built with the sanitizers: the browser runtime frees some of its own
        // objects with a sized delete of another type.
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":new_delete_type_mismatch=0",
        "QT_QPA_PLATFORM=xcb",
        "QOR_TRACE=1",
        "QTWEBENGINE_DISABLE_SANDBOX=1",
        "XDG_RUNTIME_DIR=" + dir_.path(),
        "XDG_CACHE_HOME=" + dir_.path() + "/cache",
        // Mesa writes its shader cache from threads of the lowest priority, and the process's
        // exit waits for them: beside busy loops that takes tens of seconds after the
        // program has closed, time that is not the program's.
        "MESA_SHADER_CACHE_DISABLE=true",
        with_session_bus ? "DBUS_SESSION_BUS_ADDRESS=" + bus_->address() : "DBUS_SESSION_BUS_ADDRESS",
    });
    const std::string program = dir_.File(fs::path(QOR_PLAYER_PATH).filename().string());
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    err_ = err[0];
    fcntl(err_, F_SETFL, O_NONBLOCK);
  }

  // Takes what the program traced so far (the pipe must never fill up).
  void DrainTrace(int wait_ms) {
    pollfd p = {err_, POLLIN, 0};
    while (poll(&p, 1, wait_ms) > 0) {
      char buf[4096];
      const ssize_t n = read(err_, buf, sizeof buf);
      if (n <= 0) return;
      trace_.append(buf, static_cast<size_t>(n));
      wait_ms = 0;
    }
  }

  // Reads the program's traces until `line` shows or the time is up.
  bool WaitForTrace(const std::string& line, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (trace_.find(line) == std::string::npos && Clock::now() < end) DrainTrace(50);
    return trace_.find(line) != std::string::npos;
  }

  // Between looks the program's trace is read, so that its pipe never fills.
  ::testing::AssertionResult WaitUntil(const std::function<bool()>& done, int seconds) {
    return qortest::WaitFor(done, qortest::Seconds(seconds), [this] { DrainTrace(20); });
  }

  // Closes the program's window as the window system does for a user; the exit status, or
  // -1 when the program did not end within the time. The window is looked up again: Qt
  // makes a new native window when the browser's view first needs OpenGL.
  int CloseAndWait(XServer& x, int seconds) {
    const xcb_window_t window = x.WindowOf(pid_);
    if (!window) return -2;
    x.Close(window);
    int status = 0;
    pid_t done = 0;
    WaitUntil([&] { return (done = waitpid(pid_, &status, WNOHANG)) != 0; }, seconds);
    if (done != pid_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What the program started that still runs: this test's descendants (it started nothing
  // else) outside the session bus and the services the bus started.
  std::vector<pid_t> Leftovers() {
    ReapOrphans();
    const std::set<pid_t> desktop = bus_->Processes();
    std::vector<pid_t> left;
    for (pid_t p : Descendants(getpid()))
      if (!desktop.count(p)) left.push_back(p);
    return left;
  }

  // Whether nothing of the program is left within the time; says what is.
  bool NoneLeft(int seconds) {
    std::vector<pid_t> left;
    const bool none = WaitUntil([&] { return (left = Leftovers()).empty(); }, seconds);
    for (pid_t p : left) {
      std::string command = qortest::ReadProcText("/proc/" + std::to_string(p) + "/cmdline");
      std::replace(command.begin(), command.end(), '\0', ' ');
      std::printf("left: %d %s\n", p, command.c_str());
    }
    return none;
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
    // A failed test's leftovers must not count against the next one.
    for (pid_t p : Leftovers()) kill(p, SIGKILL);
    bus_.reset();
    ReapOrphans();
  }

  qortest::ScratchDir dir_;
  std::unique_ptr<playertest::SessionBus> bus_;
  pid_t pid_ = -1;
  int err_ = -1;
  std::string trace_;
};

TEST_F(ProgramProcess, ARendererWhileTheMapShowsAndNoneLeftAfterTheClose) {
  HangingServer tiles;  // the map's tiles never come: a plain background
  UseTiles(tiles.port(), false);
  XServer x;
  ASSERT_TRUE(x.ok());
  Start();
  ASSERT_TRUE(WaitUntil([&] { return x.WindowOf(pid_) != 0; }, kStartSeconds)) << trace_;
  ASSERT_TRUE(WaitForTrace("map browser: page ready", kStartSeconds)) << trace_;
  // The runtime's helpers come loose from the program (they are this test's now).
  std::vector<pid_t> browser_processes;
  ASSERT_TRUE(WaitUntil(
      [&] {
        browser_processes = Leftovers();
        for (pid_t p : browser_processes)
          if (IsRenderer(p)) return true;
        return false;
      },
      10));
  const auto before = Clock::now();
  EXPECT_EQ(CloseAndWait(x, 15), 0) << trace_;
  const double seconds = std::chrono::duration<double>(Clock::now() - before).count();
  std::printf("closed in %.2f s; browser processes while the map showed: %zu\n", seconds, browser_processes.size());
  EXPECT_LT(seconds, 10.0);
  EXPECT_TRUE(NoneLeft(5));
}

TEST_F(ProgramProcess, ClosedWhileTheMapPageLoads) {
  HangingServer tiles;  // the page waits for an image that never comes
  UseTiles(tiles.port(), true);
  XServer x;
  ASSERT_TRUE(x.ok());
  Start();
  ASSERT_TRUE(WaitUntil([&] { return x.WindowOf(pid_) != 0; }, kStartSeconds)) << trace_;
  ASSERT_TRUE(WaitUntil([&] { return tiles.accepted() > 0; }, kStartSeconds)) << trace_;
  EXPECT_EQ(trace_.find("map browser: load finished"), std::string::npos);
  EXPECT_EQ(CloseAndWait(x, 15), 0) << trace_;
  EXPECT_TRUE(NoneLeft(5));
  EXPECT_EQ(trace_.find("map browser: load finished"), std::string::npos);
}

// Without a session bus (none named, no user bus socket in its runtime folder) the program
// starts none: libdbus would start one for the X display, which outlives the program.
TEST_F(ProgramProcess, StartsNoSessionBusWhereThereIsNone) {
  HangingServer tiles;
  UseTiles(tiles.port(), false);
  XServer x;
  ASSERT_TRUE(x.ok());
  Start(false);
  ASSERT_TRUE(WaitUntil([&] { return x.WindowOf(pid_) != 0; }, kStartSeconds)) << trace_;
  ASSERT_TRUE(WaitForTrace("map browser: page ready", kStartSeconds)) << trace_;
  EXPECT_EQ(CloseAndWait(x, 15), 0) << trace_;
  EXPECT_TRUE(NoneLeft(5));
}

// The count is not blind to the program's own leftovers: an updater (started by the program
// at start, ended by it at exit) that leaves a process of its own behind.
TEST_F(ProgramProcess, AProcessLeftBehindIsReported) {
  HangingServer tiles;
  UseTiles(tiles.port(), false);
  const std::string leaked_pid = dir_.File("leaked");
  ASSERT_EQ(mkdir(dir_.File("Velqrun").c_str(), 0755), 0);
  ASSERT_TRUE(playertest::WriteFile(dir_.File("Velqrun/Velqrun.exe"),
                                    "#!/bin/sh\nsleep 600 </dev/null >/dev/null 2>&1 &\necho $! > '" + leaked_pid +
                                        ".tmp'\nmv '" + leaked_pid + ".tmp' '" + leaked_pid + "'\nexec sleep 600\n"));
  ASSERT_EQ(chmod(dir_.File("Velqrun/Velqrun.exe").c_str(), 0755), 0);
  XServer x;
  ASSERT_TRUE(x.ok());
  Start();
  ASSERT_TRUE(WaitUntil([&] { return x.WindowOf(pid_) != 0; }, kStartSeconds)) << trace_;
  // Closed once the window no longer changes (see CloseAndWait).
  ASSERT_TRUE(WaitForTrace("map browser: page ready", kStartSeconds)) << trace_;
  ASSERT_TRUE(WaitUntil([&] { return !qortest::ReadProcText(leaked_pid).empty(); }, kStartSeconds));
  const pid_t leaked = static_cast<pid_t>(std::atoi(qortest::ReadProcText(leaked_pid).c_str()));
  ASSERT_GT(leaked, 0);
  EXPECT_EQ(CloseAndWait(x, 15), 0) << trace_;
  // The browser's processes end; the leaked one, and only it, stays.
  std::vector<pid_t> left;
  EXPECT_TRUE(WaitUntil([&] { return (left = Leftovers()) == std::vector<pid_t>{leaked}; }, 10))
      << "left: " << ::testing::PrintToString(left) << ", leaked: " << leaked;
  EXPECT_FALSE(NoneLeft(0));
}

}  // namespace
