// CPU time for the benchmarks: of this process, of another one, of the cores this process
// may use (so a run can say how much other programs took from them), and a limit on those
// cores.
#pragma once
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

// User and system seconds of RUSAGE_SELF or RUSAGE_CHILDREN.
inline double CpuSeconds(int who) {
  rusage ru;
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// User and system seconds of another process (/proc/PID/stat); 0 when it is gone.
inline double ProcessCpuSeconds(int pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!f) return 0;
  char buf[1024];
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  const char* close = std::strrchr(buf, ')');  // the name may hold blanks
  unsigned long long utime = 0, stime = 0;
  if (!close || std::sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
    return 0;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Busy seconds of the cores this process may use (/proc/stat).
inline double UsableCoresBusySeconds() {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 0;
  FILE* f = std::fopen("/proc/stat", "r");
  if (!f) return 0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  double busy = 0;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    int cpu;
    unsigned long long user, nice, system, idle, iowait, irq, softirq, steal;
    if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &cpu, &user, &nice, &system, &idle,
                    &iowait, &irq, &softirq, &steal) == 9 &&
        cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &usable))
      busy += static_cast<double>(user + nice + system + irq + softirq + steal) / tick;
  }
  std::fclose(f);
  return busy;
}

// Keeps this process, and everything it starts from now on, on the first `n` cores it
// may use (all of them for 0 or fewer); the number of cores it has then.
inline int LimitCores(int n) {
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) return 0;
  if (n <= 0 || n >= CPU_COUNT(&usable)) return CPU_COUNT(&usable);
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
    if (!CPU_ISSET(cpu, &usable)) continue;
    CPU_SET(cpu, &chosen);
    ++taken;
  }
  if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) return CPU_COUNT(&usable);
  return n;
}

}  // namespace bench
