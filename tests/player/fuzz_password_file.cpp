// The password file's reader over arbitrary bytes: never reads past them and always hands
// out a terminated text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "player/settings/PasswordFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PwdItem_t out;
  std::memset(&out, 0x5A, sizeof(out));
  if (DecodePasswordFile(data, size, kDefaultScrambleKey, &out)) {
    if (out.text[sizeof(out.text) - 1] != '\0') std::abort();
    // What is written back reads back as the same text.
    const std::vector<uint8_t> again = EncodePasswordFile(&out, kDefaultScrambleKey);
    PwdItem_t round;
    if (!DecodePasswordFile(again.data(), again.size(), kDefaultScrambleKey, &round)) std::abort();
    if (std::strcmp(round.text, out.text) != 0) std::abort();
  }
  return 0;
}
