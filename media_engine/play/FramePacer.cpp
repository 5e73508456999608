/*
 * Derives picture intervals from pts gaps and decides per tick whether the pacer's interval
 * elapsed.
 */
#include "media_engine/play/FramePacer.h"

namespace {
constexpr uint32_t kDefaultIntervalMs = 40;
}

uint32_t FrameIntervalMs(int64_t earlier_pts, int64_t later_pts) {
  if (later_pts < earlier_pts) return kDefaultIntervalMs;
  const uint64_t span_us = static_cast<uint64_t>(later_pts) - static_cast<uint64_t>(earlier_pts);
  const uint64_t ms = span_us / 1000u;
  // 33,600 us gives 33 ms and tenths 6, so 34; 33,500 us gives 33.
  const uint64_t tenths = span_us % 1000u / 100u;
  const uint64_t rounded = tenths >= 6 ? ms + 1 : ms;
  return rounded > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(rounded);
}

bool CFramePacer::Due(uint32_t now) {
  if (!started_ || now < last_tick_ || now - last_tick_ > kRestartMs) {
    started_ = true;
    last_tick_ = now;
    lateness_ms_ = 0;
    return true;
  }
  // Lateness counts as waited time: interval 40, lateness 5 and 36 ms since the tick give 41, due
  // with lateness 1.
  const uint64_t waited = static_cast<uint64_t>(now - last_tick_) + lateness_ms_;
  if (waited < interval_ms_) return false;
  lateness_ms_ = static_cast<uint32_t>(waited - interval_ms_);
  last_tick_ = now;
  return true;
}
