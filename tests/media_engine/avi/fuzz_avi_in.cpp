// Fuzzes the AVI reader: any bytes as a file, opened with and without the chunk scan, then
// every read and positioning call through to the end.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "media_engine/avi/avi_out.h"

namespace {

// Drives one open reader through frame reads, audio reads on every track, a rewind with combined
// reads, and a final reposition; results only end loops, so just crashes or sanitizer reports
// count.
void Exercise(avi_out_t* a) {
  std::vector<uint8_t> vbuf(4096), abuf(4096);
  // At most 64 frames, stopping at the first negative result.
  for (int i = 0; i < 64 && avi_in_read_frame(a, vbuf.data(), static_cast<int64_t>(vbuf.size()), nullptr) >= 0; ++i) {
  }
  for (int32_t t = 0; t < avi_out_audio_tracks(a); ++t) {
    avi_out_set_audio_track(a, t);
    avi_in_set_audio_position(a, 3);
    for (int i = 0; i < 16 && avi_in_read_audio(a, abuf.data(), 700) > 0; ++i) {
    }
  }
  avi_in_seek_start(a);
  int64_t len = 0;
  for (int i = 0; i < 128; ++i) {
    const int32_t r = avi_in_read_data(a, vbuf.data(), static_cast<int64_t>(vbuf.size()), abuf.data(), 512, &len);
    if (r <= 0) break;
  }
  avi_in_set_video_position(a, 1);
  avi_in_read_frame(a, vbuf.data(), static_cast<int64_t>(vbuf.size()), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An in-memory file gives the reader a real path through /proc/self/fd; if it cannot be made,
  // the input is skipped.
  const int fd = memfd_create("fuzz_avi", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (int32_t getindex = 0; getindex < 2; ++getindex) {
      avi_out_t* a = avi_in_open(path.c_str(), getindex);
      // A failed open only moves on to the other mode.
      if (!a) continue;
      Exercise(a);
      avi_out_close(a);
    }
  }
  close(fd);
  return 0;
}
