/*
 * Moves the play clock by one tick's wall time at a rate; saturating helpers stop overflowing sums
 * and products at the maximum.
 */
#include "media_engine/play/PlayClock.h"

#include <limits>

namespace {

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

uint64_t SaturatingMul(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

}  // namespace

uint64_t AdvancePlayClock(uint64_t clock_us, int32_t rate, uint32_t elapsed_ms, uint64_t* carry_us) {
  const uint64_t elapsed_us = static_cast<uint64_t>(elapsed_ms) * 1000u;
  uint64_t step_us = elapsed_us;
  if (rate > 0) {
    // Rate 2 makes each millisecond four: 10 ms moves 40,000 us.
    step_us = SaturatingMul(elapsed_us, 2u * static_cast<uint64_t>(rate));
  } else if (rate < -1) {
    // -rate of INT32_MIN does not fit 32 bits; widen first.
    const uint64_t divisor = static_cast<uint64_t>(-static_cast<int64_t>(rate));
    // At rate -3, 10 ms ticks step 3,333, 3,333, then 3,334 us as the carry grows 1, 2, then
    // clears.
    const uint64_t total = elapsed_us + (carry_us ? *carry_us : 0);
    step_us = total / divisor;
    if (carry_us) *carry_us = total % divisor;
  }
  return SaturatingAdd(clock_us, step_us);
}
