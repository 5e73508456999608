// The convert handle behind the conversion exports: owns the sources, the output file, the
// sound decoder and the conversion thread, and reports progress through ConvertCallBack.
//
// A run ends in one of two reports: kind 1 when the file is finished on disk with every
// step of the span, kind 2 when it is not (a stop, a read failure of the reference, a
// failed write, encode or finish, or a failing other source); both carry the last
// position written. The thread finishes the file before its last report.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/base/MutexLock.h"
#include "media_engine/base/Thread.h"
#include "media_engine/convert/SrcData.h"

struct avi_out_t;

// kind 0 progress, 1 finished, 2 ended unfinished; position in milliseconds.
using ConvertReport = int32_t (*)(int32_t kind, int32_t position_ms, void* user);

class CAVConvert {
 public:
  enum : int32_t { kReportProgress = 0, kReportFinished = 1, kReportUnfinished = 2 };
  // Steps between progress reports, and between the short pauses that keep the process
  // responsive.
  static constexpr int32_t kReportEvery = 20;
  static constexpr int32_t kPauseEvery = 200;
  static constexpr int32_t kPcmBytes = 4096;

  CAVConvert();
  CAVConvert(const CAVConvert&) = delete;
  CAVConvert& operator=(const CAVConvert&) = delete;
  virtual ~CAVConvert();

  // Opens the sources (CSrcData::Open); 0, or its code.
  int32_t Open(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode, int32_t audio_channel,
               const PwdItem_t* passwords, int32_t password_count, int32_t* widths, int32_t* heights, uint32_t mask);
  // Creates the output file, positions the sources and starts the thread. 0; 1 when a run
  // was started and not stopped, there are no sources, or the file cannot be made.
  int32_t Start(int32_t start_ms, int32_t end_ms, const char* path);
  // Stops the thread (the run ends with kind 2 unless it had ended) and waits for it;
  // then the handle can start again. 0.
  int32_t Stop();
  // Stop, then the sources are released.
  void Close();
  void SetCallBack(ConvertReport callback, void* user);
  void SetMaxGap(int32_t ms);

  const char* compressor() const { return compressor_; }
  CSrcData* sources() const { return sources_; }

 private:
  static uint32_t ThreadMain(void* self);
  uint32_t Run();
  static void OnAudio(const uint8_t* payload, int32_t length, uint32_t pts_low, uint32_t pts_high, void* user);
  // Writes the sound kept since the last flush (CSrcData::AudioFlush).
  static bool FlushAudio(void* user);
  void Report(int32_t kind, int32_t position);

  // Start, Stop and Close of one handle may come from two threads.
  CMutexLock control_lock_;
  std::mutex callback_mutex_;
  ConvertReport callback_ = nullptr;
  void* callback_user_ = nullptr;
  CThread thread_;
  CSrcData* sources_ = nullptr;
  // Used by the conversion thread while it runs, by Start and Stop around it.
  avi_out_t* output_ = nullptr;
  CADECG726* audio_ = nullptr;
  int16_t pcm_[kPcmBytes / 2] = {};
  // Decoded sound of the current step, one chunk per decoded block, written at the flush.
  std::vector<int16_t> pending_pcm_;
  std::vector<int32_t> pending_chunks_;  // samples per chunk
  char compressor_[5] = {};
  int32_t max_gap_ = 0;
  bool started_ = false;
};
