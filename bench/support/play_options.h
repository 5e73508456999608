// The command line of the playback benchmarks: picture size, codec, cores, seconds, work
// folder and channel counts.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/recorder_stream.h"

namespace bench {

struct PlayOptions {
  StreamSpec stream;
  int cores = 0;  // 0: as many as usable
  int seconds = 30;
  std::string dir;
  std::vector<int> counts;  // as given; empty when none were
};

// Reads the options over the defaults already in `o`; false on an unknown or bad one.
//   --size WxH  --codec h264|hevc  --cores N  --seconds S (at least 3)  --dir FOLDER  counts...
inline bool ParsePlayOptions(int argc, char** argv, PlayOptions* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--size" && has_value) {
      if (!ParseSize(argv[++i], &o->stream)) return false;
    } else if (a == "--codec" && has_value) {
      const std::string c = argv[++i];
      if (c != "h264" && c != "hevc") return false;
      o->stream.hevc = c == "hevc";
    } else if (a == "--cores" && has_value) {
      o->cores = std::atoi(argv[++i]);
    } else if (a == "--seconds" && has_value) {
      o->seconds = std::max(3, std::atoi(argv[++i]));
    } else if (a == "--dir" && has_value) {
      o->dir = argv[++i];
    } else if (!a.empty() && a[0] != '-' && std::atoi(a.c_str()) > 0) {
      o->counts.push_back(std::atoi(a.c_str()));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace bench
