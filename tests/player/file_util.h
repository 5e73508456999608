// Small file helpers of the player tests (empty contents included), and a temporary
// folder of the test's own.
#pragma once
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace playertest {

inline bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f.flush());
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Points the temporary folder ($TMPDIR) at `path` for one scope.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& path) {
    if (const char* old = getenv("TMPDIR")) {
      had_ = true;
      saved_ = old;
    }
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScopedTempFolder() {
    if (had_) {
      setenv("TMPDIR", saved_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

 private:
  bool had_ = false;
  std::string saved_;
};

}  // namespace playertest
