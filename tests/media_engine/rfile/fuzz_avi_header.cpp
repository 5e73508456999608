// Fuzzes the walk over an AVI file's header list (the input is the file's start).
#include <cstdint>

#include "media_engine/RFile/avi_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t area[avi_header::kAreaSize];
  avi_header::Walk(data, size, area);
  return 0;
}
