// Timing for the benchmarks: the best of a few runs, so that one disturbed run does not
// stand for the code.
#pragma once
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <vector>

namespace bench {

// Seconds of the fastest of `runs` calls.
inline double BestSeconds(const std::function<void()>& run, int runs = 3) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// Plain sequential reading of a file with read() in 1 MiB pieces: the bytes read.
inline int64_t ReadWholeFile(const char* path) {
  std::vector<unsigned char> buf(1 << 20);
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 0;
  int64_t bytes = 0;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) bytes += n;
  ::close(fd);
  return bytes;
}

}  // namespace bench
