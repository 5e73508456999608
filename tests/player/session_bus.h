// A D-Bus session bus of the test's own, for a program the test starts on an X server: the
// program finds one as it does on a desktop. The bus and the services it starts on demand
// (the accessibility bus) are the desktop's, not the program's leftovers; the destructor
// ends all of them.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/child_env.h"
#include "tests/support/process_tree.h"
#include "tests/support/wait_for.h"

namespace playertest {

class SessionBus {
 public:
  // `runtime_dir` becomes the bus's XDG_RUNTIME_DIR, where the services it starts keep
  // their sockets. The caller is the subreaper of what the bus starts (the services'
  // zombies come to it when the bus ends).
  explicit SessionBus(const std::string& runtime_dir) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
      error_ = "pipe: " + std::string(std::strerror(errno));
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    qortest::ChildEnvironment env({"XDG_RUNTIME_DIR=" + runtime_dir});
    // A socket under /tmp: the runtime folder's path may be longer than a socket's name.
    char program[] = "dbus-daemon";
    char session[] = "--session";
    char nofork[] = "--nofork";
    char address[] = "--address=unix:tmpdir=/tmp";
    char print[] = "--print-address=1";
    char* argv[] = {program, session, nofork, address, print, nullptr};
    const int rc = posix_spawnp(&pid_, program, &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      pid_ = -1;
      close(out[0]);
      error_ = "dbus-daemon could not start (" + std::string(std::strerror(rc)) +
               "): scripts/install-deps.sh installs it";
      return;
    }
    // The daemon prints its address once it listens.
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p = {out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[512];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (text.find('\n') == std::string::npos) {
      error_ = "dbus-daemon printed no address: " + text;
      return;
    }
    address_ = text.substr(0, text.find('\n'));
  }

  ~SessionBus() {
    if (pid_ <= 0) return;
    // The services go when their bus goes; what has not gone within seconds is ended.
    const std::vector<pid_t> services = qortest::Descendants(pid_);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    if (!AllGone(services, 10)) {
      for (pid_t p : services)
        if (qortest::Alive(p)) kill(p, SIGKILL);
      AllGone(services, 10);
    }
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool ok() const { return !address_.empty(); }
  const std::string& error() const { return error_; }
  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  // The bus daemon and every process it started, as they are now.
  std::set<pid_t> Processes() const {
    std::set<pid_t> all;
    if (pid_ <= 0) return all;
    all.insert(pid_);
    for (pid_t p : qortest::Descendants(pid_)) all.insert(p);
    return all;
  }

 private:
  static bool AllGone(const std::vector<pid_t>& processes, int seconds) {
    return qortest::WaitFor(
        [&] {
          qortest::ReapOrphans();
          for (pid_t p : processes)
            if (qortest::Alive(p)) return false;
          return true;
        },
        qortest::Seconds(seconds));
  }

  pid_t pid_ = -1;
  std::string address_;
  std::string error_;
};

}  // namespace playertest
