// Timing helpers of the engine's benchmarks.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The fastest of three runs, in seconds (reads after the first come from the page cache).
inline double BestOfThree(const std::function<void()>& run) {
  double best = 1e30;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// Reads the whole file with read() in 1 MiB pieces, parsing nothing; its byte count.
inline int64_t PlainRead(const std::string& path) {
  std::vector<uint8_t> buf(1 << 20);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  int64_t bytes = 0;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) bytes += n;
  ::close(fd);
  return bytes;
}

}  // namespace bench
