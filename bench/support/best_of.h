// Timing for the benchmarks: the best of a few runs, so that one disturbed run does not
// stand for the code, or the median of several.
#pragma once
#include <algorithm>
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

// The middle value (the upper of the two middle ones for an even count); 0 when empty.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// Plain sequential reading of a file with read() in pieces of `piece` bytes: the bytes read.
inline int64_t ReadWholeFile(const char* path, size_t piece = 1 << 20) {
  std::vector<unsigned char> buf(piece);
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return 0;
  int64_t bytes = 0;
  for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) bytes += n;
  ::close(fd);
  return bytes;
}

}  // namespace bench
