/*
 * Owns up to ten sources and turns their reads into output chunks. Open picks each source's
 * channel from the mask and chooses the reference: the earliest first pts, replaced by the fastest
 * source when that one is faster. For re-encoding it also sizes a mosaic of two I420 canvases and
 * creates an encoder. Seek and SetOutput follow Open. Step then reads every source and composes
 * into one canvas while the worker encodes the other. It waits for the previous job, flushes
 * audio, and finally writes or submits. Finish waits for the last job.
 */
#include "media_engine/convert/SrcData.h"

#include <cstring>
#include <new>

#include "media_engine/avi/avi_out.h"

// Examples: 3 sources give 2x2, 5 give 2x3, and 7 or more give 3x3.
MosaicGrid MosaicGridFor(int32_t sources) {
  if (sources <= 1) return {1, 1};
  if (sources == 2) return {1, 2};
  if (sources <= 4) return {2, 2};
  if (sources <= 6) return {2, 3};
  return {3, 3};
}

CSrcData::CSrcData() = default;

CSrcData::~CSrcData() { Close(); }

void CSrcData::Close() {
  for (CSrcFile*& s : sources_) {
    delete s;
    s = nullptr;
  }
  count_ = 0;
  reference_ = -1;
  std::vector<uint8_t>().swap(canvas_);
  std::vector<uint8_t>().swap(out_);
  y_ = u_ = v_ = nullptr;
  worker_.Stop();
  encoder_.Destroy();
  output_ = nullptr;
}

int32_t CSrcData::Open(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode, int32_t audio_channel,
                       SrcAudioCallBack audio_callback, const PwdItem_t* passwords, int32_t password_count,
                       void* user, int32_t* widths, int32_t* heights, uint32_t mask) {
  Close();
  if (!paths || count < 1) return 1;
  reencode_ = reencode;
  count_ = 0;
  mask_ = mask;
  reference_ = -1;
  reference_start_ = 0;
  frame_rate_ = 0;
  int32_t fastest = 0;
  int32_t bits[kMaxSources] = {};
  const int32_t wanted = count > kMaxSources ? kMaxSources : count;

  int32_t next_bit = 0;
  for (int32_t i = 0; i < wanted; ++i) {
    CSrcFile* src = new (std::nothrow) CSrcFile();
    if (!src) return 1;
    sources_[i] = src;
    count_ = i + 1;
    // The i-th set bit of the mask; with fewer bits, the previous source's.
    int32_t bit = i > 0 ? bits[i - 1] : 0;
    while (next_bit < kMaskBits && !(mask & (1u << next_bit))) ++next_bit;
    // Example: mask 0b1010 with three sources gives bits 1, 3 and 3. A mask of 0 gives every
    // source bit 0.
    if (next_bit < kMaskBits) bit = next_bit++;
    bits[i] = bit;
    // paths is indexed by the bit, not by i.
    const int32_t r = src->Open(bit, paths[bit], reencode, passwords, password_count);
    if (r != 0) return r;
    // Uses strict greater-than, so among equally fast sources the lowest index stays fastest.
    if (src->frame_rate() > frame_rate_) {
      frame_rate_ = src->frame_rate();
      fastest = i;
    }
    int32_t w = 0, h = 0;
    src->GetPictureSize(&w, &h);
    if (widths) widths[i] = w;
    if (heights) heights[i] = h;
    // Overwritten on each pass, so the last source opened decides the flag.
    codec_flag_ = src->hevc() == 1 ? 1 : 0;
    // The unsigned compare makes a negative first pts count as later than any positive one.
    if (i == 0 || static_cast<uint64_t>(src->first_pts()) < static_cast<uint64_t>(reference_start_)) {
      reference_ = i;
      reference_start_ = src->first_pts();
    }
  }

  int32_t w0 = 0, h0 = 0;
  sources_[0]->GetPictureSize(&w0, &h0);
  if (reencode_) {
    for (int32_t i = 1; i < count_; ++i) {
      int32_t w = 0, h = 0;
      sources_[i]->GetPictureSize(&w, &h);
      if (w != w0 || h != h0) return 1;
    }
    if (w0 <= 0 || h0 <= 0) return 1;  // no picture to encode
  }
  // The earliest source is kept only if it is also the fastest; otherwise the fastest becomes the
  // reference with its own start.
  if (sources_[reference_]->frame_rate() < frame_rate_) {
    reference_ = fastest;
    reference_start_ = sources_[fastest]->first_pts();
  }
  for (int32_t i = 0; i < count_; ++i) {
    // Only the first source whose bit matches gets the callback; with no match, no sound is
    // delivered.
    if (bits[i] == audio_channel) {
      sources_[i]->SetAudioCallBack(audio_callback, user);
      break;
    }
  }
  grid_ = MosaicGridFor(count_);
  picture_width_ = w0;
  picture_height_ = h0;
  try {
    if (reencode_) {
      // Tiles are even-sized, so that each tile's chroma starts where I420 expects it.
      tile_width_ = (w0 + 1) & ~1;
      tile_height_ = (h0 + 1) & ~1;
      // Example: four 705x576 sources give a 2x2 grid of 706x576 tiles and a 1412x1152 mosaic.
      const int64_t width = static_cast<int64_t>(grid_.columns) * tile_width_;
      const int64_t height = static_cast<int64_t>(grid_.rows) * tile_height_;
      if (width > CXvidEncore::kMaxDimension || height > CXvidEncore::kMaxDimension) return 1;
      width_ = static_cast<int32_t>(width);
      height_ = static_cast<int32_t>(height);
      const size_t luma = static_cast<size_t>(width_) * static_cast<size_t>(height_);
      // I420 adds two quarter-size chroma planes. 1412x1152 gives 1,626,624 luma bytes and
      // 2,439,936 bytes per canvas; canvas_ holds two canvases back to back.
      canvas_bytes_ = luma + luma / 2;
      canvas_.assign(2 * canvas_bytes_, 0);
      // Called after assign because the plane pointers point into canvas_'s storage.
      UseCanvas(0);
      out_.assign(static_cast<size_t>(CXvidEncore::MaxFrameBytes(width_, height_)), 0);
      encoder_.Create(width_, height_);
      if (!encoder_.HasInstance()) return 1;
    } else {
      width_ = w0;
      height_ = h0;
      // Stream copy starts the collect buffer at the copy size; Collect enlarges it when the
      // frames need more.
      out_.assign(CSrcFile::kCopyBufferBytes, 0);
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

void CSrcData::Seek(int64_t start_ms, int64_t end_ms) {
  // With last_reference_time_ at 0, the first step after a seek has no elapsed time and submits
  // nothing.
  last_reference_time_ = 0;
  carry_ = 0;
  other_failed_ = false;
  submitted_position_ = written_position_ = 0;
  if (reference_ < 0) return;
  CSrcFile* ref = sources_[reference_];
  ref->SeekTo(start_ms);
  ref->SetEnd(end_ms);
  // The others follow the reference's pts, so the reference must have landed first.
  for (int32_t i = 0; i < count_; ++i)
    if (i != reference_) sources_[i]->SeekToPts(ref->current_time());
}

bool CSrcData::SetOutput(avi_out_t* output) {
  output_ = output;
  // Integer milliseconds: 25 fps gives 40. A rate of 0 keeps the previous period.
  if (reference_ >= 0 && sources_[reference_]->frame_rate() > 0)
    frame_period_ = 1000 / sources_[reference_]->frame_rate();
  if (!reencode_ || !output) return true;
  // The stride passed is width_ because canvas luma rows are packed width_ bytes apart.
  return worker_.Start(&encoder_, output, width_, out_.data(), out_.size());
}

void CSrcData::UseCanvas(int32_t which) {
  composing_ = which;
  const size_t luma = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  // which is 0 or 1. U follows the luma plane, and V follows U a quarter of the luma size later.
  y_ = canvas_.data() + static_cast<size_t>(which) * canvas_bytes_;
  u_ = y_ + luma;
  v_ = u_ + luma / 4;
}

// Having no flush callback counts as success.
bool CSrcData::FlushAudio() { return !audio_flush_ || audio_flush_(audio_flush_user_); }

bool CSrcData::Finish(bool flush_audio) {
  bool ok = true;
  if (reencode_) {
    // Waits first so the last submitted pictures precede the kept sound; the sound is skipped when
    // the encoder failed.
    ok = worker_.Wait();
    worker_.Stop();
  }
  if (flush_audio && ok) ok = FlushAudio();
  return ok;
}

bool CSrcData::ReadAll() {
  if (reference_ < 0) return false;
  CSrcFile* ref = sources_[reference_];
  // Target 0 makes the reference read unconditionally. The others read only while they are not
  // more than kNearMs ahead of it.
  ref->ReadNext(0);
  for (int32_t i = 0; i < count_; ++i) {
    if (i == reference_) continue;
    // A failing source keeps its last picture; the run goes on and ends unfinished.
    if (!sources_[i]->ended()) sources_[i]->ReadNext(ref->current_time());
    if (sources_[i]->failed()) other_failed_ = true;
  }
  return !ref->ended();
}

int32_t CSrcData::Position() const {
  // Times are in microseconds, and the result is clamped to 0..INT32_MAX ms. Example: 90,000,000
  // us past the start gives 90000.
  const int64_t ms = (sources_[reference_]->current_time() - reference_start_) / 1000;
  return ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}

void CSrcData::Compose() {
  if (!y_) return;
  const int32_t cw = width_ / 2;
  for (int32_t s = 0; s < count_ && s < grid_.rows * grid_.columns; ++s) {
    const int32_t r = s / grid_.columns;
    const int32_t c = s % grid_.columns;
    // Example with a 2x2 grid, 706x576 tiles and width 1412: source 3 (row 1, column 1) starts at
    // luma offset 576*1412+706 = 814,018 and at chroma offset 288*706+353 = 203,681.
    const int64_t y_at = static_cast<int64_t>(r) * tile_height_ * width_ + static_cast<int64_t>(c) * tile_width_;
    const int64_t uv_at = static_cast<int64_t>(r) * (tile_height_ / 2) * cw + static_cast<int64_t>(c) * (tile_width_ / 2);
    sources_[s]->CopyPicture(y_ + y_at, width_, u_ + uv_at, v_ + uv_at, cw, picture_width_, picture_height_);
  }
}

int64_t CSrcData::Collect(bool* key) {
  int64_t total = 0;
  bool all_key = true;
  for (int32_t s = 0; s < count_; ++s) {
    int32_t len = 0;
    // The first pass only sums lengths, so out_ grows at most once before anything is copied.
    sources_[s]->CopyFrame(&len, nullptr);
    total += len;
  }
  if (static_cast<uint64_t>(total) > out_.size()) {
    try {
      out_.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
      return -1;
    }
  }
  int64_t at = 0;
  for (int32_t s = 0; s < count_; ++s) {
    int32_t len = 0;
    bool k = false;
    const uint8_t* frame = sources_[s]->CopyFrame(&len, &k);
    if (len > 0 && frame) std::memcpy(out_.data() + at, frame, static_cast<size_t>(len));
    at += len;
    all_key = all_key && k;
  }
  // A step with no bytes collected is never marked key.
  if (key) *key = all_key && total > 0;
  return total;
}

CSrcData::StepResult CSrcData::Step(int32_t* position) {
  int32_t unused = 0;
  if (!position) position = &unused;
  if (reference_ < 0) return kStepFailed;
  // The sources read, decode and compose while the encoder writes the previous step's
  // pictures from the other canvas.
  const bool going = ReadAll();
  // Compose writes the canvas not handed to the worker, overlapping with the previous job.
  if (going && reencode_) Compose();
  if (reencode_) {
    // Waiting here, before the audio flush, keeps sound from being written while the worker writes
    // video.
    if (!worker_.Wait()) {
      *position = written_position_;
      return kStepFailed;
    }
    // Only a completed job advances the written position.
    written_position_ = submitted_position_;
  }
  if (!FlushAudio()) {
    *position = written_position_;
    return kStepFailed;
  }
  if (!going) {
    *position = Position();
    // Tells a reference that ended by failure apart from one that reached its end.
    return sources_[reference_]->failed() ? kStepFailed : kStepEnd;
  }
  const uint64_t now = static_cast<uint64_t>(sources_[reference_]->current_time());
  if (!reencode_ && count_ == 1) {
    // One source: its frame is the chunk, written from where it lies.
    int32_t length = 0;
    bool key = false;
    const uint8_t* frame = sources_[0]->CopyFrame(&length, &key);
    // Written straight from the source's buffer, with no copy into out_.
    if (avi_out_write_frame(output_, frame, length, key ? 1 : 0) != 0) {
      *position = written_position_;
      return kStepFailed;
    }
    written_position_ = Position();
  } else if (!reencode_) {
    bool key = false;
    const int64_t length = Collect(&key);
    if (length < 0 || avi_out_write_frame(output_, out_.data(), length, key ? 1 : 0) != 0) {
      *position = written_position_;
      return kStepFailed;
    }
    written_position_ = Position();
  } else {
    int64_t elapsed = 0;
    // Pacing adds the ms since the previous step to the kept remainder. Example with a 40 ms
    // period, max_gap_ 100 and steps 30 ms apart: step 2 gives 30 (no frame, carry 30), and step 3
    // gives 60 (one frame, carry 20).
    if (last_reference_time_ != 0) {
      // Time going back ends the run like the end of the recording.
      if (now < last_reference_time_) {
        *position = Position();
        return kStepEnd;
      }
      elapsed = static_cast<int64_t>((now - last_reference_time_) / 1000) + carry_;
    }
    last_reference_time_ = now;
    int64_t frames = 0;
    // A gap above max_gap_ gives a single frame and drops the remainder. With max_gap_ at 0, any
    // positive elapsed time gives exactly one frame.
    if (elapsed > max_gap_) {
      frames = 1;
      carry_ = 0;
    } else if (frame_period_ > 0) {
      frames = elapsed / frame_period_;
      carry_ = elapsed % frame_period_;
    }
    if (frames > 0) {
      // The worker reads this canvas until the next Wait, so composing switches to the other one.
      worker_.Submit(y_, frames);
      UseCanvas(1 - composing_);
    }
    // Recorded on every step, even one that submitted nothing.
    submitted_position_ = Position();
  }
  *position = Position();
  return kStepOk;
}

// Encodes synchronously on this thread into out_, without the worker or pacing. The returned data
// stays valid only until out_ is next written.
bool CSrcData::StepFrame(const uint8_t** data, int32_t* length, int32_t* keyframe, int32_t* position) {
  if (!ReadAll()) return false;
  int64_t len = 0;
  int32_t key = 0;
  if (reencode_) {
    Compose();
    int32_t l = 0;
    // A negative length counts as a failed encode.
    if (!encoder_.Encode(y_, width_, out_.data(), &key, &l) || l < 0) return false;
    len = l;
  } else {
    bool k = false;
    len = Collect(&k);
    if (len < 0 || len > INT32_MAX) return false;
    key = k ? 1 : 0;
  }
  if (data) *data = out_.data();
  if (length) *length = static_cast<int32_t>(len);
  if (keyframe) *keyframe = key;
  if (position) *position = Position();
  return true;
}
