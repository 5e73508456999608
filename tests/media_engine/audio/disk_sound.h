// Runs the sound layer on SDL's disk driver for the length of a test: output is written to a
// file and capture reads from one, both at the pace of a sound card, so what a device
// plays or captures can be checked byte for byte on a machine without sound hardware.
#pragma once
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace soundtest {

class DiskSoundDriver {
 public:
  // `capture_input` is what capture devices read.
  DiskSoundDriver(const qortest::ScratchDir& dir, const std::vector<uint8_t>& capture_input)
      : output_(dir.File("played.raw")), input_(dir.File("captured.raw")) {
    qortest::WriteFileBytes(input_, capture_input);
    Set("SDL_AUDIODRIVER", "disk");
    Set("SDL_DISKAUDIOFILE", output_);
    Set("SDL_DISKAUDIOFILEIN", input_);
    // One device buffer (512 samples at 8 kHz) per 64 ms, as a sound card takes them.
    Set("SDL_DISKAUDIODELAY", "64");
  }
  ~DiskSoundDriver() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->had)
        setenv(it->name.c_str(), it->value.c_str(), 1);
      else
        unsetenv(it->name.c_str());
    }
  }
  const std::string& output() const { return output_; }

 private:
  struct Saved {
    std::string name, value;
    bool had;
  };
  void Set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? old : "", old != nullptr});
    setenv(name, value.c_str(), 1);
  }
  std::string output_, input_;
  std::vector<Saved> saved_;
};

}  // namespace soundtest
