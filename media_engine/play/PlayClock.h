// The arithmetic of the play clock: how far one tick of wall time moves the clock at a
// play rate. Kept apart from the play handle so it can be checked without threads.
#pragma once
#include <cstdint>

// Rates above 0 play at 2 x rate times normal speed; -2, -3, -4... at a half, a third,
// a quarter...; 0 and -1 at normal speed.
//
// The product is taken in 64 bits and saturates instead of wrapping. At slow rates the
// part of a microsecond that integer division leaves over is carried in *carry_us to the
// next tick, so a clock at a third of normal speed keeps its exact pace over many ticks.
// The carry belongs to one rate: callers clear it when the rate changes.
uint64_t AdvancePlayClock(uint64_t clock_us, int32_t rate, uint32_t elapsed_ms, uint64_t* carry_us);
