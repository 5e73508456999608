#include "media_engine/audio/DirectSound.h"

#include <cstring>

#include "common/utility.h"
#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/audio/SoundLayer.h"

namespace {

// How long the refill thread sleeps between looks at its stop event when no block is due.
constexpr uint32_t kNotifyWaitMs = 10;

}  // namespace

CDirectSound::CDirectSound() : refill_(new SoundRefillState()) {}

CDirectSound::~CDirectSound() { Close(); }

void CDirectSound::Link(AudioFrameFetch fetch, void* fetch_user, CADEC* decoder) {
  fetch_ = fetch;
  fetch_user_ = fetch_user;
  decoder_ = decoder;
}

int32_t CDirectSound::Open() {
  if (device_ != 0 || !decoder_) return 0;
  const AudioOutputFormat& format = decoder_->format();
  const int32_t block = decoder_->OutputBytes();
  if (format.format_tag != 1 || format.bits_per_sample != 16 || format.channels == 0 || format.channels > 8 ||
      format.samples_per_sec == 0 || format.samples_per_sec > 384000 || block <= 0 ||
      block % (2 * format.channels) != 0)
    return 0;
  block_bytes_ = block;
  {
    CAutoLock hold(&ring_lock_);
    ring_.assign(static_cast<size_t>(block) * kBlocks, 0);
    play_pos_ = 0;
  }
  scratch_.assign(static_cast<size_t>(block), 0);
  *refill_ = SoundRefillState();
  due_.store(0);
  notify_.Reset();
  refills_.store(0);
  if (!thread_.Start(&CDirectSound::RefillThread, this)) return 0;
  device_ = SoundLayerOpen(static_cast<int>(format.samples_per_sec), format.channels, false, &CDirectSound::OnAudio,
                           this, "block output");
  if (device_ == 0) {
    thread_.Stop(CThread::kInfinite);
    return 0;
  }
  return 1;
}

void CDirectSound::Close() {
  if (device_ == 0) return;
  SoundLayerClose(device_);  // no notice comes after this
  device_ = 0;
  thread_.Stop(CThread::kInfinite);
}

void CDirectSound::OnAudio(void* self, uint8_t* stream, int len) { static_cast<CDirectSound*>(self)->Play(stream, len); }

// Plays the ring round and round; entering a block makes the one before it due.
void CDirectSound::Play(uint8_t* stream, int len) {
  CAutoLock hold(&ring_lock_);
  const int64_t size = static_cast<int64_t>(ring_.size());
  while (len > 0) {
    const int64_t block = play_pos_ / block_bytes_;
    const int64_t block_end = (block + 1) * block_bytes_;
    const int64_t n = len < block_end - play_pos_ ? len : block_end - play_pos_;
    std::memcpy(stream, ring_.data() + play_pos_, static_cast<size_t>(n));
    stream += n;
    len -= static_cast<int>(n);
    play_pos_ += n;
    if (play_pos_ == block_end) {
      play_pos_ %= size;
      due_.fetch_or(1u << block);
      notify_.Set();
    }
  }
}

uint32_t CDirectSound::RefillThread(void* self) {
  auto* sound = static_cast<CDirectSound*>(self);
  while (!sound->thread_.StopRequested()) {
    if (!sound->notify_.Wait(kNotifyWaitMs)) continue;
    // A notice set after this reset has its block marked already: the exchange below or the
    // next round takes it.
    sound->notify_.Reset();
    const uint32_t due = sound->due_.exchange(0);
    for (int32_t block = 0; block < kBlocks; ++block)
      if (due & (1u << block)) sound->RefillBlock(block);
  }
  return 0;
}

// Decodes outside the ring's lock (the sound layer waits on it), then copies the block in.
void CDirectSound::RefillBlock(int32_t block) {
  const int32_t filled = SoundRefill(refill_.get(), scratch_.data(), block_bytes_, false, fetch_, fetch_user_, decoder_);
  if (filled < block_bytes_) {
    DebugPrint(0, "DecodeAudioBuf FillMemory (%d)", block_bytes_ - filled);
    std::memset(scratch_.data() + filled, 0, static_cast<size_t>(block_bytes_ - filled));
  }
  {
    CAutoLock hold(&ring_lock_);
    std::memcpy(ring_.data() + static_cast<int64_t>(block) * block_bytes_, scratch_.data(), scratch_.size());
  }
  refills_.fetch_add(1);
}
