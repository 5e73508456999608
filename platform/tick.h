// The 32-bit millisecond tick count (milliseconds since boot, wrapping every ~49.7 days).
#pragma once
#include <cstdint>

namespace plat {
uint32_t TickCount();
}
