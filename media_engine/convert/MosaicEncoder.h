// Encodes the mosaic of one step on a thread of its own while the conversion thread reads,
// decodes and composes the next step into another canvas. One job at a time: the canvas is
// encoded the given number of times and each frame written as a video chunk. The
// conversion thread touches neither that canvas nor the output file between Submit and
// Wait, so the file's chunks come in the same order as when one thread does everything.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "media_engine/base/Thread.h"

class CXvidEncore;
struct avi_out_t;

class CMosaicEncoder {
 public:
  CMosaicEncoder() = default;
  CMosaicEncoder(const CMosaicEncoder&) = delete;
  CMosaicEncoder& operator=(const CMosaicEncoder&) = delete;
  virtual ~CMosaicEncoder();

  // Starts the thread for one run: canvases (I420, `stride` the luma stride) are encoded
  // into `out` (out_bytes long) and written to `output`. False when no thread could start.
  bool Start(CXvidEncore* encoder, avi_out_t* output, int32_t stride, uint8_t* out, size_t out_bytes);
  // Encodes `canvas` `frames` times; only after Start or Wait. The canvas stays untouched
  // until the next Wait returns.
  void Submit(const uint8_t* canvas, int64_t frames);
  // Waits for the job; false when an encode or a write of any job failed.
  bool Wait();
  // Waits for the job, then ends the thread.
  void Stop();

 private:
  static uint32_t ThreadMain(void* self);
  void Loop();
  bool EncodeFrames(const uint8_t* canvas, int64_t frames);

  CThread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int64_t frames_ = 0;
  const uint8_t* canvas_ = nullptr;
  bool busy_ = false;
  bool quit_ = false;
  bool failed_ = false;
  // Fixed for a run, set before the thread starts.
  CXvidEncore* encoder_ = nullptr;
  avi_out_t* output_ = nullptr;
  int32_t stride_ = 0;
  uint8_t* out_ = nullptr;
  size_t out_bytes_ = 0;
};
