/*
 * Plays a player's audio through one SDL output device and two fixed buffers. SDL's callback
 * copies bytes from the buffer being played, scaled by the volume. When that buffer is used up, it
 * is refilled through SoundRefill and play moves to the other. Open prepares buffers, refill state
 * and counters before starting the device. Close blocks new refills, waits out one in progress,
 * then closes. Capture fills two buffers in turn on SDL's capture thread, shared with the
 * accessors under capture_lock_.
 */
#include "media_engine/audio/WaveSound.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "common/utility.h"
#include "media_engine/audio/SoundLayer.h"

namespace {

struct OutputFormat {
  int freq;
  int channels;
  int32_t buffer_length;
};

// Formats 1..3; format 0 (mu-law) has no SDL sample format.
const OutputFormat kFormats[4] = {{8000, 1, 508}, {48000, 2, 9216}, {8000, 1, 4050}, {8000, 1, 3200}};

constexpr int kCaptureFreq = 8000;

}  // namespace

// The refill scratch, about 23,800 bytes, lives on the heap.
CWaveSound::CWaveSound() : refill_(new SoundRefillState()) {}

CWaveSound::~CWaveSound() {
  // Both sides close first, so no SDL callback reaches a destroyed object.
  Close();
  CloseCapture();
}

void CWaveSound::Link(AudioFrameFetch fetch, void* fetch_user, CADEC* decoder) {
  // Read by Refill on SDL's audio thread without a lock.
  fetch_ = fetch;
  fetch_user_ = fetch_user;
  decoder_ = decoder;
}

int32_t CWaveSound::Open(int32_t format) {
  if (state_.load() == kOpen) return 0;
  if (format < 1 || format > 3) return 0;
  const OutputFormat& f = kFormats[format];
  buffer_length_ = f.buffer_length;
  // Both buffers start as silence and buffer 0 plays first, so decoded audio is first heard after
  // two buffers: 400 ms in format 3.
  buffers_[0].assign(static_cast<size_t>(buffer_length_), 0);
  buffers_[1].assign(static_cast<size_t>(buffer_length_), 0);
  playing_ = 0;
  play_offset_ = 0;
  *refill_ = SoundRefillState();
  refill_count_.store(0);
  sound_bytes_.store(0);
  closing_.store(false);
  paused_.store(false);

  // Starts on the two buffers of silence.
  device_ = SoundLayerOpen(f.freq, f.channels, false, &CWaveSound::OnWaveOut, this, "output");
  if (device_ == 0) {
    buffers_[0].clear();
    buffers_[1].clear();
    return 0;
  }
  // Marked open only after the device started, when the callback may already be running.
  state_.store(kOpen);
  return 1;
}

void CWaveSound::Close() {
  if (state_.load() != kOpen) return;
  // From here Refill writes only silence and never counts itself in flight, so the wait ends.
  closing_.store(true);
  while (in_flight_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  state_.store(kClosing);
  SoundLayerClose(device_);
  device_ = 0;
  buffers_[0].clear();
  buffers_[1].clear();
  state_.store(kClosed);
}

void CWaveSound::SetVolume(int32_t volume) { level_.store(VolumeLevel(volume)); }

void CWaveSound::OnWaveOut(void* self, uint8_t* stream, int len) { static_cast<CWaveSound*>(self)->Pull(stream, len); }

// SDL asks for `len` bytes: they come from the buffer being played; a buffer played out is
// refilled and the other one takes over, as a wave device hands back its buffers.
void CWaveSound::Pull(uint8_t* stream, int len) {
  const uint32_t level = level_.load();
  while (len > 0) {
    // The buffer just played out is refilled and the other takes over.
    if (play_offset_ >= buffer_length_) {
      Refill(playing_);
      playing_ ^= 1;
      play_offset_ = 0;
    }
    const int32_t n = len < buffer_length_ - play_offset_ ? len : buffer_length_ - play_offset_;
    std::memcpy(stream, buffers_[playing_].data() + play_offset_, static_cast<size_t>(n));
    // Volume is applied to the copy SDL gets, so the buffers stay unscaled.
    ApplyVolume(reinterpret_cast<int16_t*>(stream), n / 2, level);
    stream += n;
    len -= n;
    play_offset_ += n;
  }
}

void CWaveSound::Refill(int index) {
  if (closing_.load()) {
    // Not written again: the device runs dry while it is being closed.
    std::memset(buffers_[index].data(), 0, buffers_[index].size());
    return;
  }
  // Counted so Close can wait for this refill to finish.
  in_flight_.fetch_add(1);
  if (!fetch_) {
    std::memset(buffers_[index].data(), 0, buffers_[index].size());
  } else {
    // Only decoded audio bytes are added; a paused or short refill adds less.
    sound_bytes_.fetch_add(SoundRefill(refill_.get(), buffers_[index].data(), buffer_length_, paused_.load(), fetch_,
                                       fetch_user_, decoder_));
  }
  refill_count_.fetch_add(1);
  in_flight_.fetch_sub(1);
}

int32_t CWaveSound::OpenCapture(int32_t buffer_length) {
  if (capture_state_.load() == kOpen || buffer_length <= 0) return 0;
  {
    std::lock_guard<std::mutex> hold(capture_lock_);
    try {
      capture_buffers_[0].assign(static_cast<size_t>(buffer_length), 0);
      capture_buffers_[1].assign(static_cast<size_t>(buffer_length), 0);
    } catch (const std::bad_alloc&) {
      capture_buffers_[0].clear();
      capture_buffers_[1].clear();
      return 0;
    }
    capture_length_ = buffer_length;
    capture_index_ = 0;
    capture_offset_ = 0;
    captured_buffers_ = 0;
  }
  // Opened outside the lock, with the buffers ready before the callback can take it.
  capture_device_ = SoundLayerOpen(kCaptureFreq, 1, true, &CWaveSound::OnWaveIn, this, "capture");
  if (capture_device_ == 0) {
    std::lock_guard<std::mutex> hold(capture_lock_);
    capture_buffers_[0].clear();
    capture_buffers_[1].clear();
    capture_length_ = 0;
    return 0;
  }
  capture_state_.store(kOpen);
  return 1;
}

void CWaveSound::CloseCapture() {
  if (capture_state_.load() != kOpen) return;
  capture_state_.store(kClosing);
  // The layer's close returns once SDL's capture thread has ended: that is the close
  // notice, so there is nothing further to wait for.
  SoundLayerClose(capture_device_);
  capture_device_ = 0;
  std::lock_guard<std::mutex> hold(capture_lock_);
  capture_buffers_[0].clear();
  capture_buffers_[1].clear();
  capture_length_ = 0;
  capture_state_.store(kClosed);
}

int64_t CWaveSound::captured_buffers() const {
  std::lock_guard<std::mutex> hold(capture_lock_);
  return captured_buffers_;
}

std::vector<uint8_t> CWaveSound::LastCapturedBuffer(int64_t* number) const {
  std::lock_guard<std::mutex> hold(capture_lock_);
  const bool any = capture_length_ > 0 && captured_buffers_ > 0;
  if (number) *number = any ? captured_buffers_ : 0;
  // capture_index_ names the buffer being filled, so the other one was filled last; it is copied
  // while locked.
  return any ? capture_buffers_[capture_index_ ^ 1] : std::vector<uint8_t>();
}

void CWaveSound::OnWaveIn(void* self, uint8_t* stream, int len) { static_cast<CWaveSound*>(self)->Capture(stream, len); }

// The buffers are filled in turn; a buffer that becomes full is handed back and queued
// again at once, behind the other one.
void CWaveSound::Capture(const uint8_t* data, int len) {
  std::lock_guard<std::mutex> hold(capture_lock_);
  // A zero length, after CloseCapture or a failed open, drops whatever arrives.
  while (len > 0 && capture_length_ > 0) {
    // Example: length 3200, offset 3000, 512 bytes: 200 finish this buffer, the count rises, and
    // 312 start the other.
    const int32_t n = len < capture_length_ - capture_offset_ ? len : capture_length_ - capture_offset_;
    std::memcpy(capture_buffers_[capture_index_].data() + capture_offset_, data, static_cast<size_t>(n));
    data += n;
    len -= n;
    capture_offset_ += n;
    if (capture_offset_ == capture_length_) {
      ++captured_buffers_;
      capture_index_ ^= 1;
      capture_offset_ = 0;
    }
  }
}
