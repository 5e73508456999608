// The file the container fuzzers read: a memory file reused for every input, whose
// content is the input laid out sparsely, so that a few kilobytes reach the sections a
// container keeps megabytes apart.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fuzzfile {

// The next `len` bytes of the input go to file offset `at`; the last piece takes the rest
// of the input, and the file ends with it.
struct Piece {
  size_t len;
  int64_t at;
};

// The memory file, made on the first call. The container routines print their diagnostics
// on standard output: it is silenced to keep the fuzzer's log readable. -1 on failure.
inline int MemoryFile(const char* name) {
  static int fd = -1;
  if (fd < 0) {
    fd = memfd_create(name, 0);
    if (!std::freopen("/dev/null", "w", stdout)) return -1;
  }
  return fd;
}

inline bool Lay(int fd, const uint8_t* data, size_t size, std::initializer_list<Piece> pieces) {
  if (ftruncate(fd, 0) != 0) return false;
  size_t from = 0;
  int64_t end = 0;
  size_t k = 0;
  for (const Piece& p : pieces) {
    const bool last = ++k == pieces.size();
    size_t len = last ? (from < size ? size - from : 0) : p.len;
    if (from >= size) len = 0;
    if (len > size - from) len = size - from;
    if (len > 0 && pwrite(fd, data + from, len, p.at) != static_cast<ssize_t>(len)) return false;
    from += len;
    if (last) end = p.at + static_cast<int64_t>(len);
  }
  return ftruncate(fd, end) == 0;
}

inline std::string PathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace fuzzfile
