/*
 * Converts the opened sources into an AVI file on a worker thread. Start creates the file with a
 * video and a PCM audio stream, positions the sources and starts the thread. Run steps the sources
 * until they end, fail or are stopped, then finishes the file and sends its final report. OnAudio
 * decodes and keeps incoming sound blocks, and FlushAudio writes them when the sources ask.
 */
#include "media_engine/convert/AVConvert.h"

#include <cstring>
#include <new>

#include "common/utility.h"
#include "media_engine/avi/avi_out.h"
#include "media_engine/play/EngineThread.h"

namespace {

// The file's sound: 8000 Hz mono 16-bit PCM. Its byte rate, 16,000 per second, is given
// as 128 kbit/s so that the header times the track right.
constexpr int32_t kAudioChannels = 1;
constexpr int32_t kAudioRate = 8000;
constexpr int32_t kAudioBits = 16;
constexpr int32_t kAudioFormatPcm = 1;
constexpr int32_t kAudioKbps = 128;
constexpr double kFileFrameRate = 25.0;

}  // namespace

CAVConvert::CAVConvert() = default;

CAVConvert::~CAVConvert() { Close(); }

int32_t CAVConvert::Open(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode, int32_t audio_channel,
                         const PwdItem_t* passwords, int32_t password_count, int32_t* widths, int32_t* heights,
                         uint32_t mask) {
  CAutoLock hold(&control_lock_);
  if (sources_) return 1;
  sources_ = new (std::nothrow) CSrcData();
  if (!sources_) return 1;
  const int32_t r = sources_->Open(paths, count, reencode, audio_channel, &CAVConvert::OnAudio, passwords,
                                   password_count, this, widths, heights, mask);
  if (r != 0) {
    delete sources_;
    sources_ = nullptr;
    return r;
  }
  // The stream's four-character code is xvid when re-encoding; otherwise it follows the sources'
  // codec flag. The array holds the four characters plus the terminator.
  std::strcpy(compressor_, reencode ? "xvid" : sources_->codec_flag() == 1 ? "hev1" : "h264");
  return 0;
}

void CAVConvert::SetCallBack(ConvertReport callback, void* user) {
  std::lock_guard<std::mutex> hold(callback_mutex_);
  callback_ = callback;
  callback_user_ = user;
}

void CAVConvert::SetMaxGap(int32_t ms) {
  CAutoLock hold(&control_lock_);
  max_gap_ = ms;
}

int32_t CAVConvert::Start(int32_t start_ms, int32_t end_ms, const char* path) {
  CAutoLock hold(&control_lock_);
  // A second Start without a Stop returns 1 and leaves the running conversion untouched.
  if (started_ || !sources_ || !path) return 1;
  output_ = avi_out_open(path);
  if (!output_) return 1;
  if (avi_out_set_video(output_, sources_->width(), sources_->height(), kFileFrameRate, compressor_) != 0 ||
      avi_out_add_audio(output_, kAudioChannels, kAudioRate, kAudioBits, kAudioFormatPcm, kAudioKbps) != 0) {
    avi_out_close(output_);
    output_ = nullptr;
    return 1;
  }
  // Sound read while the sources are positioned is dropped: the decoder comes after.
  sources_->Seek(start_ms, end_ms);
  sources_->SetMaxGap(max_gap_);
  sources_->SetAudioFlush(&CAVConvert::FlushAudio, this);
  // Without this, leftover sound from an earlier run would be written at the first flush.
  pending_pcm_.clear();
  pending_chunks_.clear();
  audio_ = new (std::nothrow) CADECG726();
  if (audio_) audio_->Reset(kAudioG726Recorder);
  // On any failure the set-up is undone: the sources get Finish(false), then the decoder and the
  // file are released.
  if (!audio_ || !sources_->SetOutput(output_) || !thread_.Start(&CAVConvert::ThreadMain, this)) {
    sources_->Finish(false);
    delete audio_;
    audio_ = nullptr;
    avi_out_close(output_);
    output_ = nullptr;
    return 1;
  }
  started_ = true;
  return 0;
}

int32_t CAVConvert::Stop() {
  CAutoLock hold(&control_lock_);
  if (!started_) return 0;
  // The wait has no time limit because the thread uses audio_ and output_ through the callbacks
  // until it ends.
  thread_.Stop(CThread::kInfinite);
  delete audio_;
  audio_ = nullptr;
  // The thread finishes the file; should it not have run, the file is finished here.
  if (output_) avi_out_close(output_);
  output_ = nullptr;
  started_ = false;
  return 0;
}

void CAVConvert::Close() {
  Stop();
  CAutoLock hold(&control_lock_);
  delete sources_;
  sources_ = nullptr;
}

uint32_t CAVConvert::ThreadMain(void* self) { return static_cast<CAVConvert*>(self)->Run(); }

uint32_t CAVConvert::Run() {
  // Exports called from the callback on this thread refuse to run.
  EngineThreadMark mark;
  DebugPrint(1, "ConvertProcess Begin ");
  int32_t position = 0;
  CSrcData::StepResult result = CSrcData::kStepOk;
  bool stopped = false;
  // n starts at 0, so reports come after steps 0, 20, 40 and so on, and pause checks after steps
  // 0, 200, 400 and so on.
  for (int32_t n = 0;; ++n) {
    if (thread_.StopRequested()) {
      stopped = true;
      break;
    }
    result = sources_->Step(&position);
    if (result != CSrcData::kStepOk) break;
    if (n % kReportEvery == 0) Report(kReportProgress, position);
    // The 5 ms wait both yields the processor and catches a stop request.
    if (n % kPauseEvery == 0 && thread_.WaitStop(5)) {
      stopped = true;
      break;
    }
  }
  // The pictures still being encoded and the sound kept go in before the file is finished.
  const bool drained = sources_->Finish(result != CSrcData::kStepFailed);
  const bool closed = avi_out_close(output_) == 0;
  output_ = nullptr;
  // A run counts as finished only if no stop came before or during the drain, the end of the span
  // was reached, no other source failed, and both the drain and the close succeeded.
  const bool finished = !stopped && !thread_.StopRequested() && result == CSrcData::kStepEnd &&
                        !sources_->OtherSourceFailed() && drained && closed;
  Report(finished ? kReportFinished : kReportUnfinished, position);
  DebugPrint(1, "ConvertProcess End ");
  return 0;
}

void CAVConvert::OnAudio(const uint8_t* payload, int32_t length, uint32_t, uint32_t, void* user) {
  CAVConvert* self = static_cast<CAVConvert*>(user);
  // Sound that arrives before Start has set up the decoder and file, or after the thread has
  // closed the file, is dropped.
  if (!self || !self->audio_ || !self->output_ || !payload) return;
  const int32_t block = self->audio_->InputBlockBytes();
  if (block <= 0) return;
  // Whole blocks only; a shorter tail is dropped. Each block becomes one chunk.
  for (int32_t at = 0; at + block <= length; at += block) {
    int32_t samples = 0;
    if (!self->audio_->Decode(payload + at, block, self->pcm_, kPcmBytes, &samples) || samples <= 0) continue;
    self->pending_pcm_.insert(self->pending_pcm_.end(), self->pcm_, self->pcm_ + samples);
    self->pending_chunks_.push_back(samples);
  }
}

bool CAVConvert::FlushAudio(void* user) {
  CAVConvert* self = static_cast<CAVConvert*>(user);
  bool ok = true;
  size_t at = 0;
  for (const int32_t samples : self->pending_chunks_) {
    // Each sample is 2 bytes. After a failed write the remaining chunks are still counted, so the
    // offset stays aligned.
    if (ok && avi_out_write_audio(self->output_, self->pending_pcm_.data() + at, static_cast<int64_t>(samples) * 2) != 0)
      ok = false;
    at += static_cast<size_t>(samples);
  }
  self->pending_pcm_.clear();
  self->pending_chunks_.clear();
  return ok;
}

void CAVConvert::Report(int32_t kind, int32_t position) {
  // The callback is copied under the mutex and called outside it, so it can call SetCallBack
  // without deadlocking.
  ConvertReport callback;
  void* user;
  {
    std::lock_guard<std::mutex> hold(callback_mutex_);
    callback = callback_;
    user = callback_user_;
  }
  if (callback) callback(kind, position, user);
}
