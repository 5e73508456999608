#include "media_engine/play/Player.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/utility.h"
#include "media_engine/RFile/RecFile.h"
#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/audio/WaveSound.h"
#include "media_engine/decode/FFmpegVideoDecoder.h"
#include "media_engine/play/EngineThread.h"
#include "media_engine/play/FramePacer.h"
#include "media_engine/play/MulPlay.h"
#include "media_engine/play/PlaySwitches.h"
#include "media_engine/play/WaterMark.h"
#include "media_engine/render/Renderer.h"
#include "common/BFrameRecord.h"
#include "platform/tick.h"

namespace {

// Above this rate only key frames are read.
constexpr int32_t kKeyFramesOnlyRate = 4;
// The last picture is shown again after this long without a new one (a covered window).
constexpr uint32_t kRedrawMs = 100;
// After a show, the next picture is decoded at once only when it is due within this time
// (one tick of the play clock at normal speed); else at a later step.
constexpr uint64_t kAheadWaitUs = 10000;
// Reads per step at most, so a long run of side data does not hold the player lock.
constexpr int kMaxReadsPerStep = 64;
// The decoders read a little past a frame's end.
constexpr int32_t kDecoderPadding = 64;
// The sound device's format code for 8 kHz mono 16-bit.
constexpr int32_t kSoundFormat = 3;

uint32_t TagOfKind(int32_t kind) {
  switch (kind) {
    case 0:
      return kFrameTagKeyVideo;
    case 1:
      return kFrameTagVideo;
    case 2:
      return kFrameTagAudio;
    default:
      return kFrameTagSideData;
  }
}

bool IsPicture(uint32_t tag) { return tag == kFrameTagKeyVideo || tag == kFrameTagVideo; }

void OnPictureSize(void* user, int32_t, int32_t) { static_cast<CPlayer*>(user)->NotifyPictureSize(); }

// The sound device's refill takes its frames from the player's audio queue.
int32_t FetchAudioFrame(void* user, uint8_t* buffer, int32_t capacity) {
  CFrameQueue* queue = static_cast<CFrameQueue*>(user);
  FrameDesc_t desc;
  switch (queue->Get(&desc, buffer, capacity)) {
    case CFrameQueue::GetResult::kFrame:
      return desc.length;
    case CFrameQueue::GetResult::kDiscarded:
      return -1;
    default:
      return 0;
  }
}

}  // namespace

CPlayer::CPlayer(CMulPlay* handle, int index)
    : handle_(handle),
      index_(index),
      renderer_(new CDirectDraw()),
      sound_(new CWaveSound()),
      present_buffer_(static_cast<size_t>(kVideoBytes) + kDecoderPadding, 0) {}

CPlayer::~CPlayer() {
  Close();
  video_queue_.Free();
  audio_queue_.Free();
}

int CPlayer::Open(int channel, const char* path, HWND window, const PwdItem_t* pwds, int pwd_count,
                  int pwd_required, int audio_type, int hevc) {
  Close();
  int result = 1;
  CRecFile* reader = CreateRecFile(channel, path, pwds, pwd_count, pwd_required, &result);
  if (!reader) return result;
  const int code = OpenReader(reader, channel, window, audio_type, hevc);
  if (code == 0) {
    // Kept to open another reader of the same channel (the first fix is searched there).
    CAutoLock lock(&lock_);
    open_path_ = path;
    open_pwds_.assign(pwds, pwds + (pwds && pwd_count > 0 ? pwd_count : 0));
    open_pwd_required_ = pwd_required;
  }
  return code;
}

int CPlayer::OpenReader(CRecFile* reader, int channel, HWND window, int audio_type, int hevc) {
  if (!reader) return 1;
  Close();
  CAutoLock lock(&lock_);
  reader_ = reader;
  // A reader made by the caller has no path to open again; Open fills these in.
  open_channel_ = channel;
  open_path_.clear();
  open_pwds_.clear();
  open_pwd_required_ = 0;
  RecFileInfo_t info;
  reader_->GetInfo(&info);
  first_pts_ = info.first_pts;
  duration_ms_ = info.duration;
  start_time_ = info.start;
  alarm_ = info.alarm;
  channel_count_ = info.channel_count;
  reader_end_ = false;
  ended_.store(false);

  CreateDecoders(audio_type, hevc);

  video_queue_.Init(kVideoNodes, kVideoBytes);
  audio_queue_.Init(kAudioNodes, kAudioBytes);
  ResetQueues();
  renderer_->SetWindow(window);
  renderer_->SetChannelIndex(channel);
  sound_->Link(&FetchAudioFrame, &audio_queue_, audio_decoder_);
  return 0;
}

void CPlayer::CreateDecoders(int audio_type, int hevc) {
  video_decoder_ = hevc ? static_cast<CVDEC*>(new CVDECHis265()) : static_cast<CVDEC*>(new CVDECHis());
  // A decoder that fails to start fails every decode: the player shows nothing.
  video_decoder_->Init();
  video_decoder_->SetRenderer(renderer_.get());
  video_decoder_->SetSizeNotice(&OnPictureSize, this);
  video_decoder_->SetDecodeCallBack(decode_cb_, decode_cb_user_);
  audio_decoder_ = CreateAudioDecoder(audio_type);
  if (audio_decoder_) audio_decoder_->Reset(audio_type);
}

int CPlayer::Close() {
  StopChannel();
  CAutoLock lock(&lock_);
  if (reader_) {
    CloseSound();
    sound_->Link(nullptr, nullptr, nullptr);
    reader_->Close();
    delete reader_;
    reader_ = nullptr;
    if (video_decoder_) video_decoder_->Close();
    delete video_decoder_;
    video_decoder_ = nullptr;
    delete audio_decoder_;
    audio_decoder_ = nullptr;
  }
  return 0;
}

void CPlayer::NotifyPictureSize() { handle_->PostInitDraw(index_); }

int64_t CPlayer::DurationSeconds() const { return duration_ms_ / 1000; }

void CPlayer::ResetQueues() {
  DropAhead();
  video_queue_.Reset();
  audio_queue_.Reset();
  queued_pictures_ = 0;
  held_ = false;
}

int CPlayer::Start() {
  if (!reader_) return 1;
  StopChannel();
  {
    CAutoLock lock(&lock_);
    picture_shown_ = 0;
    reader_->SeekFirst();
    ResetQueues();
    reader_end_ = false;
    ended_.store(false);
    primed_at_.store(0);
    if (sound_on_.load()) OpenSound();
  }
  channel_thread_.Start(&CPlayer::ChannelThreadMain, this);
  return 0;
}

int CPlayer::StopChannel() {
  if (channel_thread_.ThreadId() == 0) return 1;
  channel_thread_.Stop(CThread::kInfinite);
  SoundOff();
  return 0;
}

void CPlayer::Seek(uint64_t pts) {
  CAutoLock lock(&lock_);
  if (!reader_) return;
  ResetQueues();
  reader_->SeekTime(static_cast<int64_t>(pts), 0);
  reader_end_ = false;
  ended_.store(false);
  primed_at_.store(0);
}

void CPlayer::FlushQueues() {
  CAutoLock lock(&lock_);
  ResetQueues();
}

void CPlayer::OpenSound() {
  if (sound_open_) return;
  sound_open_ = sound_->Open(kSoundFormat) != 0;
  // A device opened while the handle is paused starts paused: it must not run ahead of the
  // stopped pictures.
  if (sound_open_) sound_->SetPaused(handle_->Paused());
}

void CPlayer::CloseSound() {
  if (!sound_open_) return;
  sound_->Close();
  sound_open_ = false;
}

// Sound queued while the device was closed (or before a seek) is older than the pictures
// now shown; playing it would put the sound behind the pictures for good.
void CPlayer::DropStaleAudio() { audio_queue_.DropUntil(static_cast<int64_t>(handle_->Clock())); }

int CPlayer::SoundOn() {
  if (sound_on_.load()) return 1;
  CAutoLock lock(&lock_);
  if (handle_->Rate() == 0 && reader_) {
    DropStaleAudio();
    OpenSound();
  }
  sound_on_.store(1);
  return 0;
}

int CPlayer::SoundOff() {
  if (!sound_on_.load()) return 1;
  CAutoLock lock(&lock_);
  CloseSound();
  sound_on_.store(0);
  return 0;
}

int64_t CPlayer::SoundBytes() const { return sound_->sound_bytes(); }

void CPlayer::PauseSound(int flag) {
  CAutoLock lock(&lock_);
  if (sound_on_.load() && sound_open_) sound_->SetPaused(flag);
}

void CPlayer::ApplyRate() {
  if (!sound_on_.load()) return;
  CAutoLock lock(&lock_);
  if (handle_->Rate() != 0) {
    CloseSound();
  } else if (reader_) {
    DropStaleAudio();
    OpenSound();
  }
}

uint32_t CPlayer::ChannelThreadMain(void* self) { return static_cast<CPlayer*>(self)->ChannelThread(); }

uint32_t CPlayer::ChannelThread() {
  EngineThreadMark mark;
  last_picture_tick_ = plat::TickCount();
  while (!channel_thread_.WaitStop(0)) {
    bool busy;
    {
      CAutoLock lock(&lock_);
      busy = Step();
    }
    const uint32_t now = plat::TickCount();
    if (now < last_picture_tick_) {
      last_picture_tick_ = now;
    } else if (now - last_picture_tick_ >= kRedrawMs) {
      if (video_decoder_) video_decoder_->Redraw();
      last_picture_tick_ = now;
    }
    // Nothing due: wait for the clock's next tick (at most 10 ms), then look again.
    if (!busy) handle_->WaitClockMove(10);
  }
  return 0;
}

bool CPlayer::Step() {
  if (!reader_) return false;
  // Read before the clock: a step of this epoch sees the clock of its seek or later.
  const uint32_t epoch = handle_->ClockEpoch();
  if (handle_->Rate() > kKeyFramesOnlyRate) {
    // A frame held for want of room when the rate rose goes in first, else nothing would
    // ever be read again. Then one key frame at a time, read when no picture is left (side
    // data queued before the rate changed goes out with it).
    if (PutHeld() && queued_pictures_ == 0) ReadKeyFrameAhead();
  } else if (queued_pictures_ < kReadAheadPictures) {
    ReadAhead(kReadAheadPictures);
  }

  bool worked = false;
  bool shown = false;
  if (ahead_ && (!picture_shown_ || IsNextDue(ahead_pts_))) {
    ShowAhead();
    worked = shown = true;
  }
  if (!ahead_) {
    // The next picture is decoded ahead of its time, so a costly picture (a key frame,
    // which recorders write on every channel at the same moment) has until it is due to be
    // decoded in, and being due only means showing it. Right after a show that decoding
    // waits for the clock's next tick unless the picture is due by then: the other
    // channels show their pictures of the same moment first. While the clock waits for the
    // players (the start, a seek) nothing is gained by waiting.
    int64_t pts = 0;
    if (video_queue_.FindFirstNonInfo(&pts)) {
      if (!picture_shown_) {
        // Until a picture was shown, frames are shown without waiting for the clock.
        worked = Present() != 0 || worked;
      } else if (!shown || IsDueWithin(pts, kAheadWaitUs) || handle_->Priming()) {
        worked = DecodeAhead() != 0 || worked;
      } else {
        worked = false;
      }
    } else if ((reader_end_ || held_) && video_queue_.Count() > 0) {
      // Side data with no picture after it: after the last picture nothing follows, and a
      // queue filled with side data alone would never see its picture. It goes out now.
      worked = Present() != 0 || worked;
    } else if (reader_end_ && reader_finished_ && !held_ && decoder_fed_) {
      // The end of the stream: the pictures the decoder still holds come out one by one,
      // each shown when due, before the end is reported. (After a failed read the reader
      // may go on; the decoder keeps its pictures and references.)
      worked = DrainAhead() || worked;
    }
  }
  const bool drained = reader_end_ && !held_ && !ahead_ && !(reader_finished_ && decoder_fed_);
  const bool ended = drained && video_queue_.Count() == 0;
  ended_.store(ended, std::memory_order_release);
  // Ready for the clock to run: the next picture decoded and not yet due, or nothing left
  // to show. Until then, at the start of play and after a seek, the handle holds its clock.
  const bool nothing_left = drained && !video_queue_.FindFirstNonInfo(nullptr);
  const bool primed = ended || nothing_left || handle_->Rate() > kKeyFramesOnlyRate ||
                     (picture_shown_ && ahead_ && !IsNextDue(ahead_pts_));
  primed_at_.store(primed ? uint64_t{epoch} + 1 : 0, std::memory_order_release);
  return worked;
}

bool CPlayer::PutHeld() {
  if (!held_) return true;
  if (!video_queue_.Put(held_desc_, held_payload_.data())) return false;
  if (IsPicture(held_desc_.tag)) ++queued_pictures_;
  held_ = false;
  return true;
}

bool CPlayer::QueuePacket(const FramePacket_t* packet) {
  FrameDesc_t desc;
  desc.tag = TagOfKind(packet->kind);
  desc.length = packet->length;
  desc.pts = packet->pts;
  if (desc.tag == kFrameTagAudio) {
    // Sound older than the clock would only be played late.
    if (desc.pts < static_cast<int64_t>(handle_->Clock())) return true;
    if (!audio_queue_.Put(desc, packet->data)) {
      DropStaleAudio();
      audio_queue_.Put(desc, packet->data);  // still no room: the sound frame is dropped
    }
    return true;
  }
  if (video_queue_.Put(desc, packet->data)) {
    if (IsPicture(desc.tag)) ++queued_pictures_;
    return true;
  }
  // No room: keep the frame and put it first next time rather than lose it. A frame that
  // can never fit the queue is dropped.
  if (desc.length < 0 || desc.length > kVideoBytes) return true;
  held_desc_ = desc;
  held_payload_.assign(packet->data, packet->data + desc.length);
  held_ = true;
  return false;
}

void CPlayer::ReadAhead(int pictures) {
  if (!PutHeld()) return;
  for (int reads = 0; reads < kMaxReadsPerStep && queued_pictures_ < pictures; ++reads) {
    FramePacket_t* packet = nullptr;
    const int32_t answer = reader_->ReadFrame(&packet);
    if (answer != kRecReadOk || !packet) {
      reader_end_ = true;
      reader_finished_ = answer == kRecReadEnd;
      return;
    }
    reader_end_ = false;
    const bool queued = QueuePacket(packet);
    reader_->FreeFrame(packet);
    if (!queued) return;
  }
}

void CPlayer::ReadKeyFrameAhead() { QueueKeyFrame(&CRecFile::ReadNextIFrame); }

void CPlayer::ReadPrevKeyFrameAhead() { QueueKeyFrame(&CRecFile::ReadPrevIFrame); }

void CPlayer::QueueKeyFrame(int32_t (CRecFile::*read)(FramePacket_t**)) {
  FramePacket_t* packet = nullptr;
  const int32_t answer = (reader_->*read)(&packet);
  if (answer != kRecReadOk || !packet) {
    reader_end_ = true;
    // No key frame before this one ends nothing.
    reader_finished_ = answer == kRecReadEnd && read == &CRecFile::ReadNextIFrame;
    return;
  }
  reader_end_ = false;
  packet->kind = 0;
  QueuePacket(packet);
  reader_->FreeFrame(packet);
}

void CPlayer::BackwardStep() {
  {
    CAutoLock lock(&lock_);
    if (reader_ && !video_queue_.FindFirstNonInfo(nullptr)) ReadPrevKeyFrameAhead();
  }
  // The pause comes after the lock is released: a seek or a stop need not wait for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(kBackwardStepMs));
}

bool CPlayer::QueueHoldsPicture() { return video_queue_.FindFirstNonInfo(nullptr); }

bool CPlayer::IsDueWithin(int64_t pts, uint64_t us) const {
  const uint64_t clock = handle_->Clock() + us;
  const uint64_t upts = static_cast<uint64_t>(pts);
  // Less than 3 ms ahead counts as due.
  return upts < clock || (upts - clock) / 1000u <= 2;
}

// Due when less than 3 ms ahead of the clock.
bool CPlayer::IsNextDue(int64_t pts) const { return IsDueWithin(pts, 0); }

int CPlayer::Present() {
  if (ahead_) {
    ShowAhead();
    return 1;
  }
  FrameDesc_t desc;
  uint8_t* buf = present_buffer_.data();
  const int32_t capacity = static_cast<int32_t>(present_buffer_.size());
  bool took_any = false;
  for (;;) {
    const CFrameQueue::GetResult got = video_queue_.Get(&desc, buf, capacity);
    if (got == CFrameQueue::GetResult::kEmpty) return took_any ? 1 : 0;
    took_any = true;
    if (IsPicture(desc.tag)) --queued_pictures_;
    if (got == CFrameQueue::GetResult::kDiscarded) continue;
    if (desc.tag == kFrameTagSideData) {
      const uint64_t pts = static_cast<uint64_t>(desc.pts);
      handle_->OnSideData(index_, buf, desc.length, static_cast<uint32_t>(pts), static_cast<uint32_t>(pts >> 32));
      continue;
    }
    break;
  }
  UpdateWaterMark(buf, desc.length);
  const uint64_t pts = static_cast<uint64_t>(desc.pts);
  if (video_decoder_ &&
      video_decoder_->Decode(desc.tag, buf, desc.length, capacity, static_cast<uint32_t>(pts),
                             static_cast<uint32_t>(pts >> 32)) != 0) {
    picture_shown_ = 1;
    NoteDecoded(desc.pts);
  }
  last_picture_tick_ = plat::TickCount();
  return 1;
}

int CPlayer::DecodeAhead() {
  FrameDesc_t desc;
  uint8_t* buf = present_buffer_.data();
  const int32_t capacity = static_cast<int32_t>(present_buffer_.size());
  bool took_any = false;
  for (;;) {
    const CFrameQueue::GetResult got = video_queue_.Get(&desc, buf, capacity);
    if (got == CFrameQueue::GetResult::kEmpty) {
      // The picture was dropped by the queue: the side data taken before it goes out now,
      // as Present would hand it out.
      if (ahead_side_count_ > 0) ShowAhead();
      return took_any ? 1 : 0;
    }
    took_any = true;
    if (IsPicture(desc.tag)) --queued_pictures_;
    if (got == CFrameQueue::GetResult::kDiscarded) continue;
    if (desc.tag == kFrameTagSideData) {
      if (ahead_side_count_ == ahead_side_.size()) ahead_side_.emplace_back();
      AheadSide& side = ahead_side_[ahead_side_count_++];
      side.pts = desc.pts;
      side.bytes.assign(buf, buf + desc.length);
      continue;
    }
    break;
  }
  UpdateWaterMark(buf, desc.length);
  const uint64_t pts = static_cast<uint64_t>(desc.pts);
  ahead_ = true;
  ahead_pts_ = desc.pts;
  ahead_accepted_ = video_decoder_ && video_decoder_->DecodeAhead(desc.tag, buf, desc.length, capacity,
                                                                  static_cast<uint32_t>(pts),
                                                                  static_cast<uint32_t>(pts >> 32)) != 0;
  if (ahead_accepted_) NoteDecoded(desc.pts);
  return 1;
}

void CPlayer::NoteDecoded(int64_t pts) {
  decoder_fed_ = true;
  fed_pts_before_ = fed_pts_;
  fed_pts_ = pts;
}

bool CPlayer::DrainAhead() {
  const int64_t pts = fed_pts_ + int64_t{FrameIntervalMs(fed_pts_before_, fed_pts_)} * 1000;
  const uint64_t upts = static_cast<uint64_t>(pts);
  if (!video_decoder_ ||
      !video_decoder_->DrainAhead(kFrameTagVideo, static_cast<uint32_t>(upts), static_cast<uint32_t>(upts >> 32))) {
    decoder_fed_ = false;
    return false;
  }
  fed_pts_before_ = fed_pts_;
  fed_pts_ = pts;
  ahead_ = true;
  ahead_pts_ = pts;
  ahead_accepted_ = true;
  return true;
}

void CPlayer::ShowAhead() {
  for (size_t i = 0; i < ahead_side_count_; ++i) {
    const AheadSide& side = ahead_side_[i];
    const uint64_t pts = static_cast<uint64_t>(side.pts);
    handle_->OnSideData(index_, side.bytes.data(), static_cast<int>(side.bytes.size()), static_cast<uint32_t>(pts),
                        static_cast<uint32_t>(pts >> 32));
  }
  ahead_side_count_ = 0;
  if (ahead_ && video_decoder_) video_decoder_->ShowDecoded();
  if (ahead_accepted_) picture_shown_ = 1;
  ahead_ = false;
  ahead_accepted_ = false;
  last_picture_tick_ = plat::TickCount();
}

void CPlayer::DropAhead() {
  if (video_decoder_) video_decoder_->DropDecoded();
  ahead_ = false;
  ahead_accepted_ = false;
  ahead_side_count_ = 0;
}

void CPlayer::UpdateWaterMark(const uint8_t* frame, int32_t length) {
  if (!WaterMarkSwitch()) {
    renderer_->SetWaterMarkText("", 0);
    return;
  }
  if (!reader_->watermark) return;
  if (CheckWaterMark(frame, length)) {
    renderer_->SetWaterMarkText("WaterMark: Valid", 1);
  } else {
    renderer_->SetWaterMarkText("WaterMark: UnValid", 0);
  }
}

void CPlayer::ShowFirstFrame(int flag) {
  CAutoLock lock(&lock_);
  if (!reader_) return;
  if (flag) {
    ReadAhead(kReadAheadPictures);
    for (int i = 0; i < 10 && !picture_shown_; ++i) {
      if (Present() == 0) break;
    }
  } else {
    ReadAhead(8);
    for (int i = 0; i < 3; ++i) Present();
  }
}

void CPlayer::GetFileInfo(MediaFileInfo_t* info) const {
  info->start = start_time_;
  info->start.wDayOfWeek = 0;
  info->start.wMilliseconds = 0;
  const int32_t seconds = duration_ms_ / 1000;
  std::memset(&info->duration, 0, sizeof(info->duration));
  info->duration.wHour = static_cast<WORD>(seconds / 3600);
  info->duration.wMinute = static_cast<WORD>(seconds / 60 % 60);
  info->duration.wSecond = static_cast<WORD>(seconds % 60);
  info->total_seconds = seconds;
  info->first_pts = first_pts_;
  info->alarm = alarm_;
  info->channel_count = channel_count_;
}

void CPlayer::GetVideoSize(int32_t* width, int32_t* height) const {
  if (!video_decoder_) {
    *width = 352;
    *height = 288;
    return;
  }
  video_decoder_->GetSize(width, height);
}

int CPlayer::ReadFirstGPSInfo(int packets, GpsInfo_t* out) {
  int channel;
  std::string path;
  std::vector<PwdItem_t> pwds;
  int pwd_required;
  {
    CAutoLock lock(&lock_);
    if (!reader_ || open_path_.empty()) return 1;
    channel = open_channel_;
    path = open_path_;
    pwds = open_pwds_;
    pwd_required = open_pwd_required_;
  }
  // The packets read are used up: they come from a reader of their own, opened from the
  // start for this search, never from the one the channel thread plays from.
  int32_t result = 1;
  std::unique_ptr<CRecFile> search(CreateRecFile(channel, path.c_str(), pwds.data(), static_cast<int32_t>(pwds.size()),
                                                 pwd_required, &result));
  if (!search) return 1;
  int answer = 1;
  for (int i = 0; i < packets && answer != 0; ++i) {
    FramePacket_t* packet = nullptr;
    if (search->ReadFrame(&packet) != 0 || !packet) break;
    if (packet->kind == kPacketSideData && packet->length > 0) {
      GpsInfo_t gps;
      if (BFrameGetValidGps(packet->data, static_cast<size_t>(packet->length), &gps)) {
        *out = gps;
        answer = 0;
      }
    }
    search->FreeFrame(packet);
  }
  search->Close();
  return answer;
}

int CPlayer::Capture(const char* path) {
  if (!video_decoder_) return 1;
  return video_decoder_->Snapshot(path);
}

// The optional blocks are copied out whether present or not (zeros when absent).
bool CPlayer::CopyTerminalInfo(void* out) const {
  TerminalInfo_t block{};
  if (reader_) block = reader_->terminal_info;
  std::memcpy(out, &block, sizeof block);
  return reader_ && reader_->terminal_present;
}

bool CPlayer::CopyIoNames(void* out) const {
  IoNames_t block{};
  if (reader_) block = reader_->io_names;
  std::memcpy(out, &block, sizeof block);
  return reader_ && reader_->io_names_present;
}

bool CPlayer::CopyExamine(void* out) const {
  ExamineInfo_t block{};
  if (reader_) block = reader_->examine_info;
  std::memcpy(out, &block, sizeof block);
  return reader_ && reader_->examine_present;
}

void CPlayer::SetDisplayCallBack(void* user, DisplayCallBack cb) { renderer_->SetDisplayCallBack(user, cb); }
void CPlayer::SetDecodeCallback(void* user, DecodeCallBack cb) {
  CAutoLock lock(&lock_);
  decode_cb_ = cb;
  decode_cb_user_ = user;
  if (video_decoder_) video_decoder_->SetDecodeCallBack(cb, user);
}
void CPlayer::SetCropRect(const QorRect* rect) { renderer_->SetCropRect(rect); }
void CPlayer::SetOsdText(int line, const char* text, int x, int y, int from_bottom, COLORREF colour) {
  renderer_->SetOsdText(line, text, x, y, from_bottom, colour);
}
void CPlayer::UpdateWindowRect() { renderer_->UpdateWindowRect(); }
void CPlayer::SetVolume(int volume) { sound_->SetVolume(volume); }
