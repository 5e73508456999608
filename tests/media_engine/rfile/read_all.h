// Reads a recording reader to its end for tests, giving every packet back.
#pragma once
#include <cstdint>
#include <vector>

#include "media_engine/RFile/RecFile.h"

namespace qortest {

struct Got {
  int32_t kind;
  int64_t pts;
  std::vector<uint8_t> payload;
};

// Every packet up to the reader's end (at most `limit`).
inline std::vector<Got> ReadAll(CRecFile* r, size_t limit = 100000) {
  std::vector<Got> got;
  FramePacket_t* p = nullptr;
  while (got.size() < limit && r->ReadFrame(&p) == 0) {
    got.push_back(Got{p->kind, p->pts, std::vector<uint8_t>(p->data, p->data + p->length)});
    r->FreeFrame(p);
  }
  return got;
}

}  // namespace qortest
