// Helpers for tests: scratch folders and the generated media fixtures.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qortest {

// A fresh empty folder under the build's test data folder, removed by the destructor.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The folder holding the generated media fixtures (tests/fixtures/make_media.sh), made on
// first use. Empty when they could not be made (the script's output then goes to standard
// error); tests that need a fixture fail rather than skip, so a missing fixture fails the
// test command.
std::string FixtureDir();
// A fixture's bytes; empty when missing.
std::vector<uint8_t> ReadFixture(const std::string& name);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Runs a shell command and collects its standard output: the exit status, or -1 when it
// could not run or did not exit.
int RunCapture(const std::string& command, std::string* output);

}  // namespace qortest
