// Fuzzes the ASF library's reading side through the ASF recording reader: header objects,
// data packets of every field width, fragments, compressed payloads, the simple index,
// user data blocks and the password check. The input is the whole file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "media_engine/RFile/FileAsf.h"

namespace {

int FuzzFile() {
  static int fd = memfd_create("fuzz_asf", 0);
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = FuzzFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  PwdItem_t passwords[2] = {};
  std::memcpy(passwords[0].text, "abcd", 4);
  std::memset(passwords[1].text, 'k', sizeof passwords[1].text);  // unterminated
  CFileAsf reader;
  if (reader.Open(path.c_str(), passwords, 2, 0) != 0) return 0;
  FramePacket_t* p = nullptr;
  for (int i = 0; i < 2000 && reader.ReadFrame(&p) == 0; ++i) reader.FreeFrame(p);
  reader.SeekTime(1500000, 0);
  for (int i = 0; i < 50 && reader.ReadFrame(&p) == 0; ++i) reader.FreeFrame(p);
  reader.SeekTime(-1, 0);
  reader.SeekTime(INT64_MAX, 0);
  for (int i = 0; i < 50 && reader.ReadNextIFrame(&p) == 0; ++i) reader.FreeFrame(p);
  reader.SeekFirst();
  if (reader.ReadFrame(&p) == 0) reader.FreeFrame(p);
  return 0;
}
