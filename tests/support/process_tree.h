// Processes as /proc shows them, for the tests and benchmarks that start programs: parents,
// descendants, the zombies a subreaper inherits, and memory.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace qortest {

// A file's text; what could be read of it when the read fails. A process may end while its
// files are read, and a read of /proc then fails with ESRCH, which a file stream would throw
// from inside its buffer.
inline std::string ReadProcText(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// The parent of a live process; -1 for a process that is gone or a zombie.
inline pid_t ParentOf(pid_t pid) {
  const std::string stat = ReadProcText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');  // the name may hold blanks
  if (close == std::string::npos) return -1;
  char state = 0;
  int ppid = -1;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return -1;
  return state == 'Z' ? -1 : ppid;
}

inline bool Alive(pid_t pid) { return ParentOf(pid) != -1; }

// The process's live descendants, itself excluded.
inline std::vector<pid_t> Descendants(pid_t root) {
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
    for (const auto& pp : parent)
      if (pp.second == tree[i]) tree.push_back(pp.first);
  }
  tree.erase(tree.begin());
  return tree;
}

// Collects the zombies of processes handed to this process as their subreaper.
inline void ReapOrphans() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

// Proportional set size in KiB; 0 for a process that is gone.
inline long ReadPssKb(pid_t pid) {
  const std::string text = ReadProcText("/proc/" + std::to_string(pid) + "/smaps_rollup");
  const size_t at = text.find("\nPss:");
  return at == std::string::npos ? 0 : std::strtol(text.c_str() + at + 5, nullptr, 10);
}

}  // namespace qortest
