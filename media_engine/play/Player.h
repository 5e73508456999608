// A channel player: one channel of one recording shown in one window, as one of the
// players of a play handle (CMulPlay). It owns the channel's reader, a video queue (key and
// other pictures with the side-data records in file order) and an audio queue, the video
// and audio decoders, the renderer and the sound device, and a channel thread that reads
// ahead, decodes the next picture before its time and, when the handle's play clock
// reaches it, hands the side data before it to the caller and shows it.
//
// Locks: the channel thread holds the player lock for each step; the controlling thread
// takes it for seeks, flushes and sound pauses, after the handle's main lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/base/MutexLock.h"
#include "media_engine/base/Thread.h"
#include "media_engine/decode/VideoDecoder.h"
#include "media_engine/api/Vorpex.h"
#include "media_engine/queue/FrameQueue.h"

class CMulPlay;
class CRecFile;
class CVDEC;
class CADEC;
class CDirectDraw;
class CWaveSound;
struct FramePacket_t;

class CPlayer {
 public:
  // Queue sizes: pictures and side data; sound.
  static constexpr int32_t kVideoNodes = 300;
  static constexpr int32_t kVideoBytes = 1536000;
  static constexpr int32_t kAudioNodes = 1000;
  static constexpr int32_t kAudioBytes = 512000;
  // Pictures kept queued ahead of the clock.
  static constexpr int kReadAheadPictures = 10;

  CPlayer(CMulPlay* handle, int index);
  CPlayer(const CPlayer&) = delete;
  CPlayer& operator=(const CPlayer&) = delete;
  virtual ~CPlayer();

  // 0, or the reader factory's code (1 failure, 3 a password is needed).
  int Open(int channel, const char* path, HWND window, const PwdItem_t* pwds, int pwd_count, int pwd_required,
           int audio_type, int hevc);
  // The rest of Open, on a reader the caller made and opened; the player takes it. 0, or 1
  // for a null reader.
  int OpenReader(CRecFile* reader, int channel, HWND window, int audio_type, int hevc);
  int Close();
  // Restarts from the first key frame and runs the channel thread. 1 without a reader.
  int Start();
  // 1 when no channel thread runs; else stops it, switches the sound off, 0.
  int StopChannel();
  void Seek(uint64_t pts);
  void FlushQueues();
  int SoundOn();
  int SoundOff();
  void PauseSound(int flag);
  // The sound device follows the handle's rate: open at rate 0, closed at any other.
  void ApplyRate();
  void ShowFirstFrame(int flag);

  void GetFileInfo(MediaFileInfo_t* info) const;
  void GetVideoSize(int32_t* width, int32_t* height) const;
  // The first valid GPS fix among the first `packets` packets of the channel, read through a
  // second reader of its own, so the reader that plays loses nothing. 0 found, 1 not found
  // (or no recording open).
  int ReadFirstGPSInfo(int packets, GpsInfo_t* out);
  // 0 written, 1 nothing written.
  int Capture(const char* path);
  bool CopyTerminalInfo(void* out100) const;
  bool CopyIoNames(void* out180) const;
  bool CopyExamine(void* out32) const;

  void SetDisplayCallBack(void* user, DisplayCallBack cb);
  // The per-picture decode callback, handed to the video decoder now and at every open.
  void SetDecodeCallback(void* user, DecodeCallBack cb);
  // One step backwards: when the video queue holds no picture, the previous key frame is
  // read into it; then, with the player lock released, a pause of kBackwardStepMs.
  void BackwardStep();
  static constexpr uint32_t kBackwardStepMs = 100;
  // Whether the video queue holds a frame that is not side data.
  bool QueueHoldsPicture();
  void SetCropRect(const QorRect* rect);
  void SetOsdText(int line, const char* text, int x, int y, int from_bottom, COLORREF colour);
  void UpdateWindowRect();
  void SetVolume(int volume);

  int64_t FirstPts() const { return first_pts_; }
  int64_t DurationSeconds() const;
  // True once the reader met its end and every queued frame was handed out: the last
  // picture has been shown and the side data after it delivered.
  bool HasEnded() const { return ended_.load(std::memory_order_acquire); }
  // True once a step that began at the handle's clock epoch `epoch` (CMulPlay::ClockEpoch)
  // found its next picture decoded and not yet due, or nothing left to show: the clock may
  // run. A step of an earlier epoch judged against a time the clock has left.
  bool Primed(uint32_t epoch) const { return primed_at_.load(std::memory_order_acquire) == uint64_t{epoch} + 1; }
  int index() const { return index_; }
  // From the video decoder: a first picture, or a new picture size at a key frame.
  void NotifyPictureSize();
  // The pts of the oldest queued sound frame; false when none is queued.
  bool OldestQueuedAudio(int64_t* pts) { return audio_queue_.FindFirstNonInfo(pts); }
  bool SoundDeviceOpen() const { return sound_open_.load(); }
  // Bytes of decoded sound the device has played or holds since it was last opened.
  int64_t SoundBytes() const;

 private:
  // The video decoder (HEVC or H.264 by the flag), linked to the renderer, the size notice
  // and the decode callback, and the audio decoder of the audio type, reset for it.
  void CreateDecoders(int audio_type, int hevc);
  static uint32_t ChannelThreadMain(void* self);
  uint32_t ChannelThread();
  // One step under the player lock; false when there was nothing to do (the thread waits).
  bool Step();
  void ReadAhead(int pictures);
  void ReadKeyFrameAhead();
  void ReadPrevKeyFrameAhead();
  // Queues the key frame the reader's `read` gives (as a key frame, whatever its kind).
  void QueueKeyFrame(int32_t (CRecFile::*read)(FramePacket_t**));
  // Queues a packet; false when the queue had no room (the packet is kept for later).
  bool QueuePacket(const FramePacket_t* packet);
  bool PutHeld();
  bool IsNextDue(int64_t pts) const;
  // Whether the picture will be due once the clock has moved on by `us` microseconds.
  bool IsDueWithin(int64_t pts, uint64_t us) const;
  // Hands out queued side data up to and including the next picture, shown at once (or the
  // picture decoded ahead, with the side data before it); 0 when nothing was there, else 1.
  int Present();
  // Takes the side data up to and including the next picture from the video queue and
  // decodes the picture ahead of its time; Present shows them when the picture is due. 0
  // when the queue was empty, else 1.
  int DecodeAhead();
  // At the end of the stream: takes the next picture the decoder still holds as the picture
  // decoded ahead, one frame interval after the picture before it. False when it holds none.
  bool DrainAhead();
  // Notes a frame handed to the video decoder.
  void NoteDecoded(int64_t pts);
  // Hands out the side data taken with the picture decoded ahead, then shows the picture.
  void ShowAhead();
  void DropAhead();
  void ResetQueues();
  void UpdateWaterMark(const uint8_t* frame, int32_t length);
  void OpenSound();
  void CloseSound();
  void DropStaleAudio();

  CMulPlay* handle_;
  int index_;
  CThread channel_thread_;
  int32_t picture_shown_ = 0;
  CFrameQueue video_queue_;
  CFrameQueue audio_queue_;
  std::unique_ptr<CDirectDraw> renderer_;
  CVDEC* video_decoder_ = nullptr;
  CADEC* audio_decoder_ = nullptr;
  std::unique_ptr<CWaveSound> sound_;
  DecodeCallBack decode_cb_ = nullptr;
  void* decode_cb_user_ = nullptr;
  std::vector<uint8_t> present_buffer_;
  CMutexLock lock_;
  uint32_t last_picture_tick_ = 0;
  CRecFile* reader_ = nullptr;
  // What Open was given, to open another reader of the same channel.
  int open_channel_ = 0;
  std::string open_path_;
  std::vector<PwdItem_t> open_pwds_;
  int open_pwd_required_ = 0;
  int64_t first_pts_ = 0;
  int32_t duration_ms_ = 0;
  SYSTEMTIME start_time_{};
  int32_t alarm_ = 0;
  int32_t channel_count_ = 0;
  std::atomic<int32_t> sound_on_{0};
  std::atomic<bool> sound_open_{false};

  // Under the player lock.
  bool reader_end_ = false;   // the last read met the end of the recording or a failure
  bool reader_finished_ = false;  // with reader_end_: it was the end, not a failure
  int queued_pictures_ = 0;   // pictures in the video queue
  // A frame the video queue had no room for, put first at the next read.
  std::vector<uint8_t> held_payload_;
  FrameDesc_t held_desc_{};
  bool held_ = false;
  // The picture decoded ahead of its time (the decoder keeps it) and the side data that came
  // before it in the file, kept until the picture is due.
  struct AheadSide {
    int64_t pts = 0;
    std::vector<uint8_t> bytes;
  };
  bool ahead_ = false;
  int64_t ahead_pts_ = 0;
  bool ahead_accepted_ = false;  // the decoder took the frame
  std::vector<AheadSide> ahead_side_;
  size_t ahead_side_count_ = 0;
  // Frames went into the video decoder since it last gave up what it held at the end of
  // the stream; the pts of the last two.
  bool decoder_fed_ = false;
  int64_t fed_pts_ = 0;
  int64_t fed_pts_before_ = 0;
  std::atomic<bool> ended_{false};
  std::atomic<uint64_t> primed_at_{0};  // the clock epoch + 1 of the step that found it primed; 0 when not
};
