// The sources of one clip conversion, read in step with a reference source. Stream copy
// writes the reference's frames as they are stored; re-encoding tiles the decoded pictures
// into one mosaic, paced to 25 frames per second, and encodes it as MPEG-4 on a thread of
// its own while the sources read the next step.
//
// The sources' sound reaches the file through the audio flush: the owner keeps what the
// audio source delivers during a step and writes it when the flush is called, after the
// previous step's pictures are written, so nothing writes while the encoder does.
#pragma once
#include <cstdint>
#include <vector>

#include "media_engine/convert/MosaicEncoder.h"
#include "media_engine/convert/SrcFile.h"
#include "media_engine/encode/XvidEncore.h"
#include "platform/win_types.h"

struct avi_out_t;

// The mosaic grid for a number of sources (1 to 10): rows and columns.
struct MosaicGrid {
  int32_t rows;
  int32_t columns;
};
MosaicGrid MosaicGridFor(int32_t sources);

class CSrcData {
 public:
  static constexpr int32_t kMaxSources = 10;
  static constexpr int32_t kMaskBits = 16;

  // What a step did.
  enum StepResult : int32_t {
    kStepEnd = 0,     // the reference ended (or its time went back): the file is complete
    kStepOk = 1,      // a step was taken
    kStepFailed = 2,  // the reference could not be read, or a write or an encode failed
  };

  CSrcData();
  CSrcData(const CSrcData&) = delete;
  CSrcData& operator=(const CSrcData&) = delete;
  virtual ~CSrcData();

  // Opens `count` sources (at most 10): source i reads paths[j] with channel index j, j the
  // bit of the i-th set bit of the mask (the previous source's bit when there are fewer).
  // widths and heights get each source's picture size as it opens. 0, the first failing
  // source's code, or 1 when re-encoding is impossible: sizes that differ, a source without
  // a picture, a mosaic above 8191 in either direction, no encoder instance.
  int32_t Open(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode, int32_t audio_channel,
               SrcAudioCallBack audio_callback, const PwdItem_t* passwords, int32_t password_count, void* user,
               int32_t* widths, int32_t* heights, uint32_t mask);
  void Close();
  // Positions the reference at start ms (its end limit from end ms) and the others next to
  // it; the pacing starts afresh.
  void Seek(int64_t start_ms, int64_t end_ms);
  // Attaches the run's output file; re-encoding starts the encoder's thread. False when it
  // cannot start.
  bool SetOutput(avi_out_t* output);
  void SetMaxGap(int32_t ms) { max_gap_ = ms; }
  // Writes the sound kept since the last call; false when a write failed.
  using AudioFlush = bool (*)(void* user);
  void SetAudioFlush(AudioFlush flush, void* user) {
    audio_flush_ = flush;
    audio_flush_user_ = user;
  }
  // Ends a run: waits for the encoder and, unless the run failed, writes the sound kept.
  // False when something could not be written.
  bool Finish(bool flush_audio);

  // One step: every source reads, then stream copy writes one chunk and re-encoding writes
  // the mosaic once per whole frame period elapsed. *position: milliseconds of the
  // reference from its start; after a failure, that of the last step fully written.
  StepResult Step(int32_t* position);
  // A step without pacing that hands out instead of writing: the encoded mosaic (or the
  // collected frames), its length and key-frame flag. False at the end or on a failure.
  bool StepFrame(const uint8_t** data, int32_t* length, int32_t* keyframe, int32_t* position);

  // Reads every source once, the reference first; true while the reference goes on.
  bool ReadAll();
  // Tiles the sources' last pictures into the canvas being composed.
  void Compose();
  // Appends every source's copied frame to the output buffer: its length, or -1 when the
  // buffer cannot hold them. *key: every frame is a key frame.
  int64_t Collect(bool* key);

  // A source other than the reference failed during the run.
  bool OtherSourceFailed() const { return other_failed_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t codec_flag() const { return codec_flag_; }
  int32_t reference() const { return reference_; }
  int32_t source_count() const { return count_; }
  CSrcFile* source(int32_t i) const { return i >= 0 && i < count_ ? sources_[i] : nullptr; }
  // The canvas composed last.
  const uint8_t* canvas() const { return y_; }

 private:
  int32_t Position() const;
  bool FlushAudio();

  CSrcFile* sources_[kMaxSources] = {};
  int32_t reference_ = -1;
  int32_t count_ = 0;
  int64_t reference_start_ = 0;
  int32_t frame_rate_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t tile_width_ = 0, tile_height_ = 0;    // a tile's cell, even-sized
  int32_t picture_width_ = 0, picture_height_ = 0;  // source 0's picture, placed in each cell
  MosaicGrid grid_{1, 1};
  void UseCanvas(int32_t which);

  // Two canvases: one is composed while the encoder reads the other.
  std::vector<uint8_t> canvas_;
  size_t canvas_bytes_ = 0;
  int32_t composing_ = 0;
  uint8_t* y_ = nullptr;
  uint8_t* u_ = nullptr;
  uint8_t* v_ = nullptr;
  std::vector<uint8_t> out_;
  CXvidEncore encoder_;
  CMosaicEncoder worker_;
  AudioFlush audio_flush_ = nullptr;
  void* audio_flush_user_ = nullptr;
  // The position of the last step handed to the encoder, and of the last fully written.
  int32_t submitted_position_ = 0;
  int32_t written_position_ = 0;
  int32_t reencode_ = 0;
  uint64_t last_reference_time_ = 0;
  int64_t carry_ = 0;
  int32_t frame_period_ = 40;
  int32_t max_gap_ = 0;
  uint32_t mask_ = 0;
  avi_out_t* output_ = nullptr;
  int32_t codec_flag_ = 0;
  bool other_failed_ = false;
};
