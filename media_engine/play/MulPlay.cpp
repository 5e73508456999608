#include "media_engine/play/MulPlay.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media_engine/play/EngineThread.h"
#include "media_engine/play/PlayClock.h"
#include "media_engine/play/Player.h"
#include "platform/tick.h"

namespace {
// Channel indexes the open may try, shared by all players: 0 to 12.
constexpr int kLastChannelIndex = 12;
constexpr uint64_t kUsPerSecond = 1000000;
}  // namespace

CMulPlay::CMulPlay() = default;

CMulPlay::~CMulPlay() { Close(); }

int CMulPlay::PlayerCount() const { return std::min(std::max(count_, 0), kMaxPlayers); }

void CMulPlay::DeletePlayers() {
  for (CPlayer*& player : players_) {
    if (!player) continue;
    player->Close();
    delete player;
    player = nullptr;
  }
  count_ = 0;
}

int CMulPlay::Open(const char (*paths)[MAX_PATH], const HWND* windows, int count, const PwdItem_t* pwds,
                   int pwd_count, int pwd_required, int audio_type, int hevc) {
  if (count <= 0 || !paths) return 1;
  Close();
  total_seconds_ = 0;
  const int wanted = std::min(count, kMaxPlayers);
  count_ = wanted;

  int channel = 0;
  int last_code = 1;
  for (int k = 0; k < wanted; ++k) {
    CPlayer* player = new (std::nothrow) CPlayer(this, k);
    if (!player) {
      DeletePlayers();
      return 1;
    }
    players_[k] = player;
    // Channel indexes are shared by all players: a file of several channels given once per
    // player fills the players with its channels in order.
    bool opened = false;
    while (channel <= kLastChannelIndex) {
      // Paths are fixed 260-byte slots; a slot without its terminator is cut, not overrun.
      char path[MAX_PATH];
      std::memcpy(path, paths[k], MAX_PATH);
      path[MAX_PATH - 1] = '\0';
      const int code = player->Open(channel, path, windows ? windows[k] : nullptr, pwds, pwd_count,
                                    pwd_required, audio_type, hevc);
      ++channel;
      if (code == 0) {
        opened = true;
        break;
      }
      last_code = code;
    }
    if (!opened) {
      DeletePlayers();
      return last_code;
    }
    const uint64_t first = static_cast<uint64_t>(player->FirstPts());
    if (k == 0 || first < start_) start_ = first;
  }

  int64_t total = 0;
  for (int k = 0; k < wanted; ++k) {
    const uint64_t first = static_cast<uint64_t>(players_[k]->FirstPts());
    const int64_t offset = static_cast<int64_t>((first - start_) / kUsPerSecond);
    total = std::max(total, offset + players_[k]->DurationSeconds());
  }
  total_seconds_ = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  end_ = start_ + static_cast<uint64_t>(total_seconds_) * kUsPerSecond;
  {
    CAutoLock lock(&main_lock_);
    clock_.store(start_);
  }
  return 0;
}

int CMulPlay::Close() {
  Stop();
  DeletePlayers();
  return 0;
}

int CMulPlay::Play() {
  {
    CAutoLock lock(&main_lock_);
    paused_.store(0);
    end_reported_.store(0);
    rate_.store(0);
    clock_.store(start_);
    // The clock runs once the players have their first pictures.
    last_tick_ = plat::TickCount();
    was_paused_ = false;
    resync_tick_ = false;
    priming_ = true;
    priming_flag_.store(true);
    priming_since_ = last_tick_;
  }
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->Start();
  clock_thread_.Start(&CMulPlay::ClockThreadMain, this);
  return 0;
}

int CMulPlay::Pause(int flag) {
  CAutoLock lock(&main_lock_);
  paused_.store(flag);
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->PauseSound(flag);
  return 0;
}

int CMulPlay::Stop() {
  if (count_ < 0) count_ = 0;
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->StopChannel();
  clock_thread_.Stop(CThread::kInfinite);
  return 0;
}

int CMulPlay::SetPlayRate(int rate) {
  if (rate == rate_.load()) return 0;
  CAutoLock lock(&main_lock_);
  const int old_rate = rate_.load();
  // Forward and backward play read differently; frames queued for one are no use to the other.
  if ((old_rate < 0) != (rate < 0)) {
    for (int k = 0; k < PlayerCount(); ++k) players_[k]->FlushQueues();
  }
  rate_.store(rate);
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->ApplyRate();
  return 0;
}

int CMulPlay::SetPlayTime(int32_t ms) {
  CAutoLock lock(&main_lock_);
  // A time before the start means the start.
  const uint64_t target = start_ + static_cast<uint64_t>(std::max(ms, 0)) * 1000u;
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->Seek(target);
  clock_.store(target);
  // A player seeks before the clock moves and may since have found its next picture "not
  // yet due" against the old time: only steps begun from now count.
  clock_epoch_.fetch_add(1, std::memory_order_release);
  // The clock runs on from the target, not from the time the previous tick was taken, once
  // the players have decoded their way to it.
  resync_tick_ = true;
  priming_ = true;
  priming_flag_.store(true);
  priming_since_ = plat::TickCount();
  return 0;
}

int CMulPlay::GetPlayTime(int32_t* ms) const {
  if (!ms) return 1;
  const uint64_t clock = clock_.load();
  const uint64_t since_start = clock > start_ ? (clock - start_) / 1000u : 0;
  *ms = static_cast<int32_t>(since_start);
  return 0;
}

int CMulPlay::PlaySound(int index) {
  for (int k = 0; k < PlayerCount(); ++k) {
    if (k == index) {
      players_[k]->SoundOn();
    } else {
      players_[k]->SoundOff();
    }
  }
  return 0;
}

int CMulPlay::StopSound() {
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->SoundOff();
  return 0;
}

int CMulPlay::SetVolume(int volume) {
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->SetVolume(volume);
  return 0;
}

int CMulPlay::PlayFirstFrame() {
  // The display and side-data callbacks run on this (the caller's) thread here, with the
  // players' locks held: exports they call are refused as on the engine's own threads.
  EngineThreadMark mark;
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->ShowFirstFrame(1);
  return 0;
}

int CMulPlay::AdjustWndRects() {
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->UpdateWindowRect();
  return 0;
}

int CMulPlay::CaptureBMP(int index, const char* path) {
  if (index < 0 || index >= PlayerCount()) return 1;
  return players_[index]->Capture(path);
}

int CMulPlay::GetFileInfo(MediaFileInfo_t* info) {
  if (!info || PlayerCount() == 0) return 1;
  players_[0]->GetFileInfo(info);
  info->total_seconds = total_seconds_;
  return 0;
}

int CMulPlay::GetTerminalInfo(void* out) {
  if (!out || PlayerCount() == 0) return 1;
  return players_[0]->CopyTerminalInfo(out) ? 0 : 1;
}

int CMulPlay::GetIOName(void* out) {
  if (!out || PlayerCount() == 0) return 1;
  return players_[0]->CopyIoNames(out) ? 0 : 1;
}

int CMulPlay::GetExamine(void* out) {
  if (!out || PlayerCount() == 0) return 1;
  return players_[0]->CopyExamine(out) ? 0 : 1;
}

int CMulPlay::GetVideoSize(int index, int* width, int* height) {
  if (index < 0 || index >= PlayerCount() || !width || !height) return 1;
  players_[index]->GetVideoSize(width, height);
  return 0;
}

int CMulPlay::ReadFirstGPSInfo(int index, int packets, GpsInfo_t* gps) {
  if (index < 0 || index >= PlayerCount() || !gps) return 1;
  return players_[index]->ReadFirstGPSInfo(packets, gps);
}

int CMulPlay::SetPlayRect(int index, const QorRect* rect) {
  if (index < 0 || index >= PlayerCount()) return 1;
  players_[index]->SetCropRect(rect);
  return 0;
}

int CMulPlay::ShowOSDText(int index, int line, const char* text, int x, int y, int from_bottom,
                          COLORREF colour) {
  if (index == -1) {
    for (int k = 0; k < PlayerCount(); ++k) players_[k]->SetOsdText(line, text, x, y, from_bottom, colour);
    return 0;
  }
  if (index < 0 || index >= PlayerCount()) return 1;
  players_[index]->SetOsdText(line, text, x, y, from_bottom, colour);
  return 0;
}

int CMulPlay::SetDisplayCallBack(void* user, DisplayCallBack cb) {
  for (int k = 0; k < PlayerCount(); ++k) players_[k]->SetDisplayCallBack(user, cb);
  return 0;
}

int CMulPlay::SetEndCallBack(void* user, EndCallBack cb) {
  CAutoLock lock(&main_lock_);
  end_cb_ = cb;
  end_user_ = user;
  return 0;
}

int CMulPlay::SetBFrameCallBack(void* user, BFrameCallBack cb) {
  CAutoLock lock(&side_lock_);
  side_cb_ = cb;
  side_user_ = user;
  return 0;
}

int CMulPlay::SetMsgInitDraw(HWND window, uint32_t message) {
  CAutoLock lock(&notice_lock_);
  notice_window_ = window;
  notice_message_ = message;
  return 0;
}

void CMulPlay::PostInitDraw(int index) {
  CAutoLock lock(&notice_lock_);
  if (notice_window_) QorPostWindowMessage(notice_window_, notice_message_, static_cast<WPARAM>(index), 0);
}

void CMulPlay::OnSideData(int index, const uint8_t* data, int length, uint32_t pts_lo, uint32_t pts_hi) {
  CAutoLock lock(&side_lock_);
  if (side_cb_) side_cb_(index, data, length, pts_lo, pts_hi, side_user_);
}

uint32_t CMulPlay::ClockThreadMain(void* self) { return static_cast<CMulPlay*>(self)->ClockThread(); }

uint32_t CMulPlay::ClockThread() {
  EngineThreadMark mark;
  for (;;) {
    if (clock_thread_.WaitStop(10)) return 0;
    Tick(plat::TickCount());
    // While paused the clock needs no 10 ms steps. The wait is taken outside the main lock
    // so the controlling thread is not held up by it.
    if (paused_.load() && clock_thread_.WaitStop(50)) return 0;
  }
}

void CMulPlay::Tick(uint32_t now) {
  CAutoLock lock(&main_lock_);
  if (paused_.load()) {
    was_paused_ = true;
    last_tick_ = now;
    return;
  }
  if (was_paused_ || resync_tick_) {
    // Time spent paused, or before a seek or restart, does not count.
    last_tick_ = now;
    was_paused_ = false;
    resync_tick_ = false;
  }
  if (priming_) {
    // The clock stays until the players are ready, or have had long enough.
    last_tick_ = now;
    // `now` was taken before the lock: a seek may have begun priming after it.
    if (!PlayersPrimed() && static_cast<int32_t>(now - priming_since_) < static_cast<int32_t>(kPrimeLimitMs)) return;
    priming_ = false;
    priming_flag_.store(false);
    return;
  }
  if (CheckEnd() == 1) {
    // Standing at the end: a later seek back runs on from its target, not from the time the
    // clock stopped.
    last_tick_ = now;
    return;
  }
  AdvanceClock(now);
  {
    std::lock_guard<std::mutex> lock(move_mutex_);
    ++moves_;
  }
  move_cv_.notify_all();
}

void CMulPlay::WaitClockMove(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(move_mutex_);
  const uint64_t seen = moves_;
  move_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return moves_ != seen; });
}

void CMulPlay::AdvanceClock(uint32_t now) {
  const uint32_t elapsed = now - last_tick_;
  const int32_t rate = rate_.load();
  if (rate != carry_rate_) {
    carry_us_ = 0;
    carry_rate_ = rate;
  }
  clock_.store(AdvancePlayClock(clock_.load(), rate, elapsed, &carry_us_));
  last_tick_ = now;
}

bool CMulPlay::PlayersPrimed() const {
  for (int k = 0; k < PlayerCount(); ++k)
    if (!players_[k]->Primed(clock_epoch_.load(std::memory_order_acquire))) return false;
  return true;
}

int CMulPlay::CheckEnd() {
  if (clock_.load() <= end_) {
    end_reported_.store(0);
    return 0;
  }
  for (int k = 0; k < PlayerCount(); ++k) {
    // A player has ended when its reader is at the end and no picture is left queued.
    if (!players_[k]->HasEnded()) {
      end_reported_.store(0);
      return 0;
    }
  }
  if (end_cb_ && !end_reported_.load()) {
    end_reported_.store(1);
    end_cb_(0, end_user_);
  }
  return end_reported_.load();
}
