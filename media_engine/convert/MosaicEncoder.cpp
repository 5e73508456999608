/*
 * Runs one encoding job at a time on a worker thread. Submit stores a canvas pointer and a frame
 * count under the mutex and sets busy_. Loop takes the job, EncodeFrames encodes the canvas that
 * many times and writes each frame, and Loop then clears busy_ and wakes every waiter. Wait and
 * Stop block until busy_ is false; Stop then sets quit_ so that Loop returns. failed_ stays set
 * across jobs until the next Start.
 */
#include "media_engine/convert/MosaicEncoder.h"

#include "media_engine/avi/avi_out.h"
#include "media_engine/encode/XvidEncore.h"

CMosaicEncoder::~CMosaicEncoder() { Stop(); }

bool CMosaicEncoder::Start(CXvidEncore* encoder, avi_out_t* output, int32_t stride, uint8_t* out,
                           size_t out_bytes) {
  // Ends any earlier thread first, because the worker reads the fields below without the mutex.
  // They may change only while no thread runs.
  Stop();
  encoder_ = encoder;
  output_ = output;
  stride_ = stride;
  out_ = out;
  out_bytes_ = out_bytes;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    frames_ = 0;
    busy_ = false;
    quit_ = false;
    failed_ = false;
  }
  return thread_.Start(&CMosaicEncoder::ThreadMain, this) != 0;
}

void CMosaicEncoder::Submit(const uint8_t* canvas, int64_t frames) {
  if (frames <= 0 || !canvas) return;
  std::lock_guard<std::mutex> hold(mutex_);
  canvas_ = canvas;
  frames_ = frames;
  busy_ = true;
  cv_.notify_all();
}

bool CMosaicEncoder::Wait() {
  std::unique_lock<std::mutex> hold(mutex_);
  // failed_ is sticky, so one bad job makes every later Wait of the run return false.
  cv_.wait(hold, [this] { return !busy_; });
  return !failed_;
}

void CMosaicEncoder::Stop() {
  if (!thread_.IsRunning()) {
    thread_.Stop(CThread::kInfinite);  // collects a thread that has ended
    return;
  }
  {
    std::unique_lock<std::mutex> hold(mutex_);
    cv_.wait(hold, [this] { return !busy_; });
    quit_ = true;
    cv_.notify_all();
  }
  thread_.Stop(CThread::kInfinite);
}

uint32_t CMosaicEncoder::ThreadMain(void* self) {
  static_cast<CMosaicEncoder*>(self)->Loop();
  return 0;
}

void CMosaicEncoder::Loop() {
  for (;;) {
    int64_t frames = 0;
    const uint8_t* canvas = nullptr;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      cv_.wait(hold, [this] { return busy_ || quit_; });
      // Stop sets quit_ only after busy_ is false, so a submitted job is always encoded before the
      // loop returns.
      if (!busy_) return;
      frames = frames_;
      canvas = canvas_;
    }
    const bool ok = EncodeFrames(canvas, frames);
    std::lock_guard<std::mutex> hold(mutex_);
    if (!ok) failed_ = true;
    busy_ = false;
    cv_.notify_all();
  }
}

bool CMosaicEncoder::EncodeFrames(const uint8_t* canvas, int64_t frames) {
  for (int64_t f = 0; f < frames; ++f) {
    int32_t key = 0, length = 0;
    // A failed encode gives a negative length: it never reaches the file.
    if (!encoder_->Encode(canvas, stride_, out_, &key, &length)) return false;
    if (length < 0 || static_cast<size_t>(length) > out_bytes_) return false;
    if (avi_out_write_frame(output_, out_, length, key) != 0) return false;
  }
  return true;
}
