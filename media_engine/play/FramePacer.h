// Pacing pictures by the wall clock, apart from the play handle's clock: the interval
// between two pictures from their pts, and a pacer that answers when that interval has
// passed. Kept apart from the player so both can be checked on given values.
#pragma once
#include <cstdint>

// The frame interval in milliseconds from one picture's pts to the next (microseconds):
// whole milliseconds, one more when the tenths of a millisecond are 6 or more; 40 (25
// pictures a second) when the second pts is earlier than the first.
uint32_t FrameIntervalMs(int64_t earlier_pts, int64_t later_pts);

class CFramePacer {
 public:
  // A gap longer than this since the last tick (a pause, a stalled thread) restarts the
  // pacing instead of catching up with every missed interval.
  static constexpr uint32_t kRestartMs = 5000;

  void SetInterval(uint32_t interval_ms) { interval_ms_ = interval_ms; }
  uint32_t interval() const { return interval_ms_; }
  uint32_t lateness() const { return lateness_ms_; }

  // True when the interval has passed at tick `now`; the time past it is carried into the
  // next interval, so pictures keep their average pace when one is shown late. The first
  // call, a tick more than kRestartMs after the last one and a tick that went back (the
  // tick count wrapped) restart the pacing: the time is taken, the lateness dropped, and
  // the answer is true.
  bool Due(uint32_t now);

 private:
  bool started_ = false;
  uint32_t last_tick_ = 0;
  uint32_t lateness_ms_ = 0;
  uint32_t interval_ms_ = 40;
};
