// Searches and dumps a mutated small partition image (laid out as support/fuzz_image.h
// tells).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/dump/PrintDisk.h"
#include "disk_reader/format/MediaPart.h"
#include "tests/disk_reader/support/fuzz_image.h"

namespace {

// Formats every line, so the sanitizers check each format against its arguments.
void Sink(void*, const char* format, ...) {
  // Lines longer than 511 characters are cut off; the result is discarded.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzimage::Image image;
  // Inputs that Lay cannot turn into an image are skipped.
  if (!fuzzimage::Lay("trevask-search-fuzz", data, size, &image)) return 0;
  const char* path = image.path;
  const uint64_t length = image.length;

  CSearchDisk* h = DR_Search_Init(path, 0, length);
  if (!h) return 0;
  int32_t encrypt = 0;
  DR_GetEncrypt(h, &encrypt);
  char password[128] = {};
  std::memcpy(password, data + 72, 127);
  // The low bit of data[1] chooses between the bytes taken from the input and a fixed password.
  DR_SearchCheckEncrypt(h, (data[1] & 1) ? password : "fuzz");

  CCommList<UnitItem_t> units;
  DR_GetUnitList(h, &units);
  int searched = 0;
  // At most 16 units are searched, whatever the list holds.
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
  // Three conditions: everything, a filtered search, and a bounded time range.
  const SearchCond conds[] = {{0, 0, 0xFFFFFFFFu, -1}, {0x4, 0, 0xFFFFFFFFu, 1}, {0, 1000, 0x7FFFFFFF, 0}};
  for (const SearchCond& cond : conds) {
    CCommList<RecordItem_t> records;
    DR_Search(h, &cond, &records);
    DR_FreeSearch(&records);
  }
  // The search handle is closed before the dump opens the same image by its own path.
  DR_Search_Quit(h);

  trevask::PartOpenParam param;
  if (trevask::MakePartOpenParam(trevask::kPartKindMedia, path, 0, length, &param)) {
    trevask::CPrintDisk dump;
    dump.Print(&param, 0, Sink, nullptr);
    dump.Print(&param, 3, Sink, nullptr);
  }
  return 0;
}
