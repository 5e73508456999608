// The player program: runs from its own folder, where its settings live.
#include <climits>
#include <string>
#include <unistd.h>

#include "common/utility.h"
#include "player/app/PlayerEntry.h"

int main(int argc, char** argv) {
  char folder[PATH_MAX + 2];
  uint32_t len = sizeof(folder);
  PlayerEntryOptions options;
  if (GetExeDir(folder, &len)) options.program_folder = folder;
  char module[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", module, PATH_MAX);
  if (n > 0) options.module_path.assign(module, static_cast<size_t>(n));
  return PlayerEntry(argc, argv, options);
}
