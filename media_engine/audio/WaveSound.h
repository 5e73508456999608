// A player's sound device: SDL audio playing two buffers in turn. Each time the device has
// played a buffer out, the buffer is refilled on SDL's audio thread from the player's audio
// queue through the player's audio decoder (SoundRefill) and queued again. Pausing keeps
// the device running on silence. A device that cannot be opened means no sound.
//
// The class also has a capture side, which no player uses: see OpenCapture.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media_engine/audio/SoundRefill.h"

class CADEC;

class CWaveSound {
 public:
  enum State : int32_t { kOpen = 0, kClosing = 1, kClosed = 2 };
  // Output formats: 0 mu-law 8 kHz (not offered by SDL), 1 PCM 48 kHz stereo, 2 and 3 PCM
  // 8 kHz mono with 4,050- and 3,200-byte (200 ms) buffers. Players open format 3.
  static constexpr int32_t kFormatPcm8kMono200ms = 3;

  CWaveSound();
  CWaveSound(const CWaveSound&) = delete;
  CWaveSound& operator=(const CWaveSound&) = delete;
  ~CWaveSound();

  // Where refills take frames from and what decodes them.
  void Link(AudioFrameFetch fetch, void* fetch_user, CADEC* decoder);
  // 1 opened; 0 when already open or the device could not be opened.
  int32_t Open(int32_t format);
  // Waits for a refill in progress, then closes the device.
  void Close();
  void SetPaused(int32_t paused) { paused_.store(paused != 0); }
  // 0..100.
  void SetVolume(int32_t volume);
  uint32_t GetVolume() const { return level_.load(); }
  int32_t state() const { return state_.load(); }
  int32_t buffer_length() const { return buffer_length_; }
  // Refills done since the device was opened.
  int64_t refills() const { return refill_count_.load(); }
  // Bytes of decoded sound (silence not counted) written into the buffers since the device
  // was opened.
  int64_t sound_bytes() const { return sound_bytes_.load(); }

  // Capture: PCM, 1 channel, 8,000 samples per second, 16 bits, into two buffers of
  // `buffer_length` bytes filled in turn. A full buffer is handed back and queued again at
  // once; its sound is not used. 1 capturing; 0 when capture is open already, the length is
  // 0 or less, or the device could not be opened.
  int32_t OpenCapture(int32_t buffer_length);
  // Stops capturing and frees the capture buffers; nothing when capture is not open.
  void CloseCapture();
  int32_t capture_state() const { return capture_state_.load(); }
  // Capture buffers filled since OpenCapture.
  int64_t captured_buffers() const;
  // A copy of the capture buffer filled last and its number (1 for the first since
  // OpenCapture); empty, and number 0, before the first one and while capture is closed.
  std::vector<uint8_t> LastCapturedBuffer(int64_t* number) const;

 private:
  // The output device's callback: `len` bytes to play, taken from the buffers in turn.
  static void OnWaveOut(void* self, uint8_t* stream, int len);
  void Pull(uint8_t* stream, int len);
  void Refill(int index);
  // The capture device's callback: `len` bytes captured.
  static void OnWaveIn(void* self, uint8_t* stream, int len);
  void Capture(const uint8_t* data, int len);

  std::atomic<int32_t> state_{kClosed};
  uint32_t device_ = 0;
  std::vector<uint8_t> buffers_[2];
  int32_t buffer_length_ = 0;
  int32_t playing_ = 0;       // buffer being played
  int32_t play_offset_ = 0;   // bytes of it played
  AudioFrameFetch fetch_ = nullptr;
  void* fetch_user_ = nullptr;
  CADEC* decoder_ = nullptr;
  std::atomic<bool> paused_{false};
  std::atomic<int32_t> in_flight_{0};
  std::atomic<bool> closing_{false};
  std::atomic<uint32_t> level_{0xFFFF};
  std::atomic<int64_t> refill_count_{0};
  std::atomic<int64_t> sound_bytes_{0};
  std::unique_ptr<SoundRefillState> refill_;

  std::atomic<int32_t> capture_state_{kClosed};
  uint32_t capture_device_ = 0;
  // The capture buffers and where the next captured byte goes, guarded for SDL's capture
  // thread against the accessors.
  mutable std::mutex capture_lock_;
  std::vector<uint8_t> capture_buffers_[2];
  int32_t capture_length_ = 0;
  int32_t capture_index_ = 0;
  int32_t capture_offset_ = 0;
  int64_t captured_buffers_ = 0;
};
