// Block path texts: the parser reads any bytes without reading past them, and a text it
// accepts goes through the builder and back to the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/BlockPath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  BlockPath_t p;
  const char* bad = nullptr;
  if (!ParseBlockPath(text.c_str(), &p, &bad)) {
    if (!bad) std::abort();
    return 0;
  }
  char built[260];
  if (FormatBlockPath(p, built, sizeof built) <= 0) std::abort();
  BlockPath_t back;
  if (!ParseBlockPath(built, &back, nullptr)) std::abort();
  if (back.drive != p.drive || back.part_offset != p.part_offset || back.part_length != p.part_length ||
      back.block != p.block || back.start != p.start || back.end != p.end || back.duration != p.duration ||
      back.channel_count != p.channel_count || back.rec_time != p.rec_time)
    std::abort();
  return 0;
}
