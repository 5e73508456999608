// The play handle: up to ten channel players kept in step against one play clock, which
// its own thread advances. The handle owns the rate, the pause state, end detection and
// the registrations of the end and side-data callbacks and the picture-size notice.
//
// At the start of play and after a seek the clock holds still until every player has its
// first pictures decoded (at most kPrimeLimitMs), so the pictures after them are not late
// for want of decoding when the clock runs.
//
// Threads: the controlling thread calls the operations; the clock thread ticks every
// 10 ms under the main lock; each player's channel thread reads the clock and the rate
// (atomics, no lock). Lock order: main lock, then a player's lock; a channel thread holding
// its player's lock takes the side-data lock. No path takes the main lock while holding a
// player's lock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "media_engine/base/MutexLock.h"
#include "media_engine/base/Thread.h"
#include "media_engine/api/Vorpex.h"
#include "platform/win_types.h"

class CPlayer;

class CMulPlay {
 public:
  static constexpr int kMaxPlayers = 10;
  // The longest the clock waits for the players' first pictures.
  static constexpr uint32_t kPrimeLimitMs = 1000;

  CMulPlay();
  CMulPlay(const CMulPlay&) = delete;
  CMulPlay& operator=(const CMulPlay&) = delete;
  virtual ~CMulPlay();

  // 0, or 1 (failure) / 3 (a password is needed and none matched).
  int Open(const char (*paths)[MAX_PATH], const HWND* windows, int count, const PwdItem_t* pwds,
           int pwd_count, int pwd_required, int audio_type, int hevc);
  int Close();
  int Play();
  int Pause(int flag);
  int Stop();
  int SetPlayRate(int rate);
  int SetPlayTime(int32_t ms);
  int GetPlayTime(int32_t* ms) const;
  int PlaySound(int index);
  int StopSound();
  int SetVolume(int volume);
  int PlayFirstFrame();
  int AdjustWndRects();
  int CaptureBMP(int index, const char* path);
  int GetFileInfo(MediaFileInfo_t* info);
  int GetTerminalInfo(void* out100);
  int GetIOName(void* out180);
  int GetExamine(void* out32);
  int GetVideoSize(int index, int* width, int* height);
  int ReadFirstGPSInfo(int index, int packets, GpsInfo_t* gps);
  int SetPlayRect(int index, const QorRect* rect);
  int ShowOSDText(int index, int line, const char* text, int x, int y, int from_bottom, COLORREF colour);
  int SetDisplayCallBack(void* user, DisplayCallBack cb);
  int SetEndCallBack(void* user, EndCallBack cb);
  int SetBFrameCallBack(void* user, BFrameCallBack cb);
  int SetMsgInitDraw(HWND window, uint32_t message);

  // From a player's channel thread.
  void PostInitDraw(int index);
  void OnSideData(int index, const uint8_t* data, int length, uint32_t pts_lo, uint32_t pts_hi);

  // Read by the channel threads without a lock.
  uint64_t Clock() const { return clock_.load(std::memory_order_acquire); }
  int32_t Rate() const { return rate_.load(std::memory_order_acquire); }
  int32_t Paused() const { return paused_.load(std::memory_order_acquire); }
  uint64_t Start() const { return start_; }
  // True while the clock waits for the players' first pictures (start of play, a seek).
  bool Priming() const { return priming_flag_.load(std::memory_order_acquire); }
  // Counts the seeks: a player's readiness holds for the epoch its step began in.
  uint32_t ClockEpoch() const { return clock_epoch_.load(std::memory_order_acquire); }
  int PlayerCount() const;
  CPlayer* player(int index) const { return index >= 0 && index < PlayerCount() ? players_[index] : nullptr; }

  // One tick of the clock thread, at tick count `now`; public so the clock can be driven
  // by a test without its thread.
  void Tick(uint32_t now);

  // For a channel thread with nothing due: waits until the clock moves (or at most
  // `timeout_ms`), so a picture goes out at the tick that makes it due rather than up to
  // one more sleep later.
  void WaitClockMove(uint32_t timeout_ms);

 private:
  static uint32_t ClockThreadMain(void* self);
  uint32_t ClockThread();
  void AdvanceClock(uint32_t now);
  // 1 while the end is reported (the clock stands still), else 0.
  int CheckEnd();
  // Every player ready for the clock to run (CPlayer::Primed).
  bool PlayersPrimed() const;
  void DeletePlayers();

  CPlayer* players_[kMaxPlayers] = {};
  int count_ = 0;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
  CMutexLock main_lock_;
  std::atomic<int32_t> paused_{0};
  std::atomic<uint64_t> clock_{0};
  std::atomic<int32_t> rate_{0};
  int32_t total_seconds_ = 0;
  CMutexLock notice_lock_;  // the notice window and message change together
  HWND notice_window_ = nullptr;
  uint32_t notice_message_ = 0;
  std::atomic<int32_t> end_reported_{0};
  // The end callback and its user value change together under the main lock, which the
  // clock thread holds while it calls them.
  EndCallBack end_cb_ = nullptr;
  void* end_user_ = nullptr;
  CMutexLock side_lock_;
  BFrameCallBack side_cb_ = nullptr;
  void* side_user_ = nullptr;
  CThread clock_thread_;
  std::mutex move_mutex_;
  std::condition_variable move_cv_;
  uint64_t moves_ = 0;  // under move_mutex_
  // Clock thread only (and Tick under the main lock).
  uint32_t last_tick_ = 0;
  bool was_paused_ = false;
  bool resync_tick_ = true;  // the next tick only takes the time
  bool priming_ = false;     // the clock waits for the players' first pictures
  uint32_t priming_since_ = 0;
  std::atomic<bool> priming_flag_{false};  // priming_, for the channel threads
  std::atomic<uint32_t> clock_epoch_{0};
  uint64_t carry_us_ = 0;
  int32_t carry_rate_ = 0;
};
