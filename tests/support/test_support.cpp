/*
 * Helpers for test files and commands. They find the data and source folders from
 * QOR_TEST_DATA_DIR and QOR_SOURCE_DIR, with fallbacks, and build the media fixtures once per
 * process with a shell script. They also read and write files and capture the output of shell
 * commands. ReadFixture depends on FixtureDir, whose empty result marks a failed build of the
 * fixtures.
 */
#include "tests/support/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qortest {
namespace {

std::string DataDir() {
  const char* d = std::getenv("QOR_TEST_DATA_DIR");
  return d ? d : "/tmp/qor-testdata";
}

std::string SourceDir() {
  const char* d = std::getenv("QOR_SOURCE_DIR");
  return d ? d : ".";
}

}  // namespace

ScratchDir::ScratchDir(const std::string& name) {
  // The pid in the name keeps test processes that run at the same time from sharing one scratch
  // folder.
  path_ = DataDir() + "/scratch-" + name + "-" + std::to_string(getpid());
  // Removing first empties any folder left behind by an earlier process with the same pid.
  std::system(("rm -rf '" + path_ + "' && mkdir -p '" + path_ + "'").c_str());
}

ScratchDir::~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }

std::string FixtureDir() {
  static std::once_flag once;
  static std::string dir;
  // call_once runs the script at most once per process, even with concurrent callers; a failure is
  // not retried, and later calls get the empty result.
  std::call_once(once, [] {
    const std::string out = DataDir() + "/media";
    // One log per pid, so parallel processes do not overwrite each other's logs.
    const std::string log = DataDir() + "/make_media." + std::to_string(getpid()) + ".log";
    const std::string cmd =
        "sh '" + SourceDir() + "/tests/fixtures/make_media.sh' '" + out + "' >'" + log + "' 2>&1";
    if (std::system(cmd.c_str()) == 0) {
      dir = out;
    } else {
      // The tests that need a fixture fail; say why once.
      const std::vector<uint8_t> text = ReadFileBytes(log);
      std::fprintf(stderr, "media fixtures could not be made by tests/fixtures/make_media.sh:\n%.*s\n",
                   static_cast<int>(text.size()), reinterpret_cast<const char*>(text.data()));
    }
    std::remove(log.c_str());
  });
  return dir;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFixture(const std::string& name) {
  const std::string dir = FixtureDir();
  if (dir.empty()) return {};
  return ReadFileBytes(dir + "/" + name);
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty vector writes nothing and still succeeds, leaving an empty file.
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The result of fclose is checked too, since an error in buffered writing may only show at
  // close.
  return std::fclose(f) == 0 && ok;
}

int RunCapture(const std::string& command, std::string* output) {
  if (output) output->clear();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
    if (output) output->append(buf, n);
  const int status = pclose(p);
  // A command ended by a signal gives -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qortest
