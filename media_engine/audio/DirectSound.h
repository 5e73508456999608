// A sound output that refills in blocks on a thread of its own, which no player uses. The
// sound layer plays a looping ring of four blocks of the decoder's output size, in the
// decoder's format; each time playback enters a block it notifies the device's thread,
// which refills the block just played from the audio queue through the decoder. When the
// queue runs dry the rest of the block becomes silence (traced with the missing byte
// count). The ring starts silent, so sound begins one ring after the start.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "media_engine/audio/SoundRefill.h"
#include "media_engine/base/Event.h"
#include "media_engine/base/MutexLock.h"
#include "media_engine/base/Thread.h"

class CADEC;

class CDirectSound {
 public:
  static constexpr int32_t kBlocks = 4;

  CDirectSound();
  CDirectSound(const CDirectSound&) = delete;
  CDirectSound& operator=(const CDirectSound&) = delete;
  ~CDirectSound();

  // Where refills take frames from and what decodes them; before Open.
  void Link(AudioFrameFetch fetch, void* fetch_user, CADEC* decoder);
  // 1 playing; 0 when open already, no decoder is linked, its format is not 16-bit PCM, or
  // the device or the thread could not be had.
  int32_t Open();
  // Stops the device and then its thread; nothing when not open.
  void Close();
  bool IsOpen() const { return device_ != 0; }
  // Bytes per block: the decoder's output size.
  int32_t block_bytes() const { return block_bytes_; }
  // Blocks refilled since Open.
  int64_t refills() const { return refills_.load(); }

 private:
  static void OnAudio(void* self, uint8_t* stream, int len);
  void Play(uint8_t* stream, int len);
  static uint32_t RefillThread(void* self);
  void RefillBlock(int32_t block);

  AudioFrameFetch fetch_ = nullptr;
  void* fetch_user_ = nullptr;
  CADEC* decoder_ = nullptr;
  uint32_t device_ = 0;
  int32_t block_bytes_ = 0;

  // The ring, and the play position in it, guarded against the refill thread.
  CMutexLock ring_lock_;
  std::vector<uint8_t> ring_;
  int64_t play_pos_ = 0;

  // Blocks played and not yet refilled (one bit each), and the notice that some are.
  std::atomic<uint32_t> due_{0};
  CEvent notify_;
  CThread thread_;
  std::unique_ptr<SoundRefillState> refill_;
  std::vector<uint8_t> scratch_;  // one block, the refill thread's own
  std::atomic<int64_t> refills_{0};
};
