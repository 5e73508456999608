// Marks the engine's own threads (clock and channel threads), on which the callbacks run
// while engine locks are held. An export called from such a thread (a callback calling
// back into the engine) would wait for itself; the exports refuse it instead.
#pragma once

class EngineThreadMark {
 public:
  EngineThreadMark();
  ~EngineThreadMark();
  EngineThreadMark(const EngineThreadMark&) = delete;
  EngineThreadMark& operator=(const EngineThreadMark&) = delete;
};

// True on a thread that carries an EngineThreadMark.
bool OnEngineThread();
