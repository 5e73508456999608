// Searches and dumps a mutated small partition image. The input packs the image's three
// regions like the read side's target: the head sector (512 bytes), the bad-block bitmap
// (64 bytes, at 0x200000) and the blocks (from 0x800000 on); the rest is zero.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/dump/PrintDisk.h"

namespace {

constexpr size_t kHeadBytes = 512;
constexpr size_t kBitmapBytes = 64;
constexpr uint64_t kBitmapAt = 0x200000;
constexpr uint64_t kBlocksAt = 0x800000;

int ImageFd() {
  static int fd = memfd_create("trevask-search-fuzz", MFD_CLOEXEC);
  return fd;
}

bool WriteAll(int fd, const uint8_t* data, size_t len, uint64_t at) {
  while (len > 0) {
    const ssize_t n = pwrite(fd, data, len, off_t(at));
    if (n <= 0) return false;
    data += n;
    len -= size_t(n);
    at += uint64_t(n);
  }
  return true;
}

// Formats every line, so the sanitizers check each format against its arguments.
void Sink(void*, const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeadBytes || size > 4 * 1024 * 1024) return 0;
  const int fd = ImageFd();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  const size_t bitmap = size - kHeadBytes < kBitmapBytes ? size - kHeadBytes : kBitmapBytes;
  const size_t blocks = size - kHeadBytes - bitmap;
  const uint64_t length = kBlocksAt + blocks;
  if (ftruncate(fd, off_t(length)) != 0 || !WriteAll(fd, data, kHeadBytes, 0) ||
      !WriteAll(fd, data + kHeadBytes, bitmap, kBitmapAt) ||
      !WriteAll(fd, data + kHeadBytes + bitmap, blocks, kBlocksAt))
    return 0;
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);

  CSearchDisk* h = DR_Search_Init(path, 0, length);
  if (!h) return 0;
  int32_t encrypt = 0;
  DR_GetEncrypt(h, &encrypt);
  char password[128] = {};
  std::memcpy(password, data + 72, 127);
  DR_SearchCheckEncrypt(h, (data[1] & 1) ? password : "fuzz");

  CCommList<UnitItem_t> units;
  DR_GetUnitList(h, &units);
  int searched = 0;
  for (auto* u = units.head; u && searched < 16; u = u->next, ++searched) {
    CCommList<RecordItem_t> records;
    CCommList<EventItem_t> events;
    DR_SearchUnit(h, u->item.UnitIndex, &records, &events);
    DR_FreeSearchUnit(&records, &events);
  }
  DR_FreeUnitList(&units);
  CCommList<UnitItem_t> bad;
  DR_GetBadUnitList(h, &bad);
  DR_FreeBadUnitList(&bad);
  CCommList<DateItem_t> days;
  DR_GetDateInfo(h, &days);
  DR_FreeDateInfo(&days);
  const SearchCond conds[] = {{0, 0, 0xFFFFFFFFu, -1}, {0x4, 0, 0xFFFFFFFFu, 1}, {0, 1000, 0x7FFFFFFF, 0}};
  for (const SearchCond& cond : conds) {
    CCommList<RecordItem_t> records;
    DR_Search(h, &cond, &records);
    DR_FreeSearch(&records);
  }
  DR_Search_Quit(h);

  trevask::PrintDisk(path, 0, length, 0, Sink, nullptr);
  trevask::PrintDisk(path, 0, length, 3, Sink, nullptr);
  return 0;
}
