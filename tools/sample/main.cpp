// qor_sample FOLDER: writes the sample recordings and recorder disk image (SampleMaker.h)
// into FOLDER, which must not exist yet. The sample is made in a temporary folder beside
// it and renamed into place, so an interrupted run leaves no half-made sample behind.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include "common/utility.h"
#include "tools/sample/SampleMaker.h"

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

void RemoveTree(const std::string& path) { ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s FOLDER\n  writes the sample recordings and recorder disk image into FOLDER\n",
                 argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st;
  if (::lstat(folder.c_str(), &st) == 0) {
    std::fprintf(stderr, "%s exists already: the sample is made only into a new folder\n", folder.c_str());
    return 1;
  }
  const size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) MakeDirTree((folder.substr(0, slash) + "/").c_str());

  av_log_set_level(AV_LOG_ERROR);
  const auto begin = std::chrono::steady_clock::now();
  std::string temp = folder + ".tmp-XXXXXX";
  if (!::mkdtemp(&temp[0])) {
    std::fprintf(stderr, "cannot create a folder beside %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<std::string> written;
  std::string error;
  if (!qorsample::MakeSample(temp, &written, &error)) {
    std::fprintf(stderr, "the sample could not be made: %s\n", error.c_str());
    RemoveTree(temp);
    return 1;
  }
  if (::chmod(temp.c_str(), 0755) != 0 || ::rename(temp.c_str(), folder.c_str()) != 0) {
    std::fprintf(stderr, "cannot move the sample to %s: %s\n", folder.c_str(), std::strerror(errno));
    RemoveTree(temp);
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("Sample written to %s in %.1f s:\n", folder.c_str(), seconds);
  for (const std::string& path : written) std::printf("  %s%s\n", folder.c_str(), path.c_str() + temp.size());
  return 0;
}
