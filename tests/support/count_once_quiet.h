// Pictures already due when a pause came still go out (under the sanitizers or on a loaded
// machine the players may lag well behind the clock): tests that compare counts across a
// pause wait until nothing new has come.
#pragma once
#include <chrono>
#include <thread>

namespace qortest {

// Calls `count` every 100 ms until it has not changed for 300 ms, at most 10 s (a pause that
// does not hold never gets there), and returns the last value seen.
template <typename Count>
auto CountOnceQuiet(Count count) {
  auto before = count();
  for (int quiet = 0, tries = 0; quiet < 3 && tries < 100; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto now = count();
    quiet = now == before ? quiet + 1 : 0;
    before = now;
  }
  return before;
}

}  // namespace qortest
