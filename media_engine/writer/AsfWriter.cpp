/*
 * Holds the slot table as one instance, created lazily under a global mutex, with a mutex per slot
 * so different channels write at the same time. Open builds an ASF library writer with video,
 * audio and binary streams and begins writing. WriteFrame picks each frame's stream, key flag and
 * millisecond time, counted from the slot's first key frame. Close, CloseAll and Open's reopen all
 * finish the file through CloseSlot, which also resets the slot's timing so the next file waits
 * for a key frame again.
 */
#include "media_engine/writer/AsfWriter.h"

#include <cstdint>
#include <new>

namespace {

std::mutex g_instance_mutex;
CAsfWriter* g_instance = nullptr;

// (pts - first) / 1000 in milliseconds, or false when it does not fit a 64-bit value.
bool SlotTime(int64_t pts, int64_t first, int64_t* ms) {
  int64_t diff;
  // The builtin reports overflow instead of wrapping; division truncates toward zero, so pts
  // 1,040,000 with first 1,000,000 gives 40 ms, and a diff of -999 gives 0.
  if (__builtin_sub_overflow(pts, first, &diff)) return false;
  *ms = diff / 1000;
  return true;
}

}  // namespace

CAsfWriter* CAsfWriter::Instance() {
  std::lock_guard<std::mutex> hold(g_instance_mutex);
  // Under the mutex, so two first callers build only one table; on allocation failure every caller
  // gets null until an allocation succeeds.
  if (!g_instance) g_instance = new (std::nothrow) CAsfWriter();
  return g_instance;
}

void CAsfWriter::Destroy() {
  std::lock_guard<std::mutex> hold(g_instance_mutex);
  if (!g_instance) return;
  g_instance->CloseAll();
  delete g_instance;
  g_instance = nullptr;
}

void CAsfWriter::CloseSlot(Slot* s, int32_t* result) {
  if (s->writer) {
    const int32_t ended = ASF_EndWriting(s->writer);
    const int32_t closed = ASF_DestroyWriter(s->writer);
    // Both calls run even when ending fails, so the library writer is always destroyed; result is
    // only ever raised to 1, never cleared.
    if (ended != 0 || closed != 0) *result = 1;
  }
  // Clearing started and the times makes the next file on this slot wait for its own first key
  // frame.
  s->writer = nullptr;
  s->started = false;
  s->first_pts = 0;
  s->last_timestamp = 0;
}

int32_t CAsfWriter::Open(int32_t slot, const char* path, const AsfVideoParam_t* video, const AsfAudioParam_t* audio,
                         const void* user_data, int32_t user_data_length) {
  if (slot < 0 || slot >= kSlots) return 1;
  Slot& s = slots_[slot];
  std::lock_guard<std::mutex> hold(s.mutex);
  int32_t ignored = 0;
  CloseSlot(&s, &ignored);  // reopening an open slot finishes its file first
  s.video = s.audio = s.binary = 0;
  // Checked after the close above, so a rejected call still leaves the slot closed.
  if (!path || !video || !audio || user_data_length < 0 || (user_data_length > 0 && !user_data)) return 1;
  AsfWriter* w = nullptr;
  if (ASF_CreateWriter(&w, path, video->codec == 2 ? kAsfVideoHevc : kAsfVideoH264) != 0) return 1;
  if (ASF_SetVideoStreamParams(w, &s.video, video) != 0 || ASF_SetAudioStreamParams(w, &s.audio, audio) != 0 ||
      ASF_SetBinaryStreamParams(w, &s.binary, user_data, user_data_length) != 0 || ASF_BeginWriting(w) != 0) {
    // A writer that failed part-way is destroyed here, and writer stays null, so later WriteFrame
    // calls answer 1.
    ASF_DestroyWriter(w);
    s.video = s.audio = s.binary = 0;
    return 1;
  }
  s.writer = w;
  return 0;
}

int32_t CAsfWriter::WriteFrame(const FrameInfo_t* frame, const uint8_t* payload) {
  // Channel is compared as unsigned, so any value of 32 or more is refused.
  if (!frame || frame->Channel >= uint32_t(kSlots)) return 1;
  Slot& s = slots_[frame->Channel];
  std::lock_guard<std::mutex> hold(s.mutex);
  // The cap keeps the int32_t length passed to the library non-negative.
  if (!s.writer || frame->Length == 0 || frame->Length > uint32_t(INT32_MAX) || !payload) return 1;
  const int32_t type = frame->FrameType > uint32_t(kInfo) ? -1 : int32_t(frame->FrameType);
  const int64_t pts = frame->Pts;
  if (!s.started) {
    // Dropped frames change neither started nor the slot's times.
    if (type != kKeyVideo) return -1;
    s.started = true;
    s.first_pts = pts;
    s.last_timestamp = 0;
  }
  // Video keeps its own time while it moves forward and fits; everything else goes 5 ms
  // after the previous frame.
  int64_t t = 0;
  bool own_time = false;
  if (type == kVideo || type == kKeyVideo || type == kOtherVideo) {
    // The t == 0 clause lets the first key frame take time 0; after that, a repeat at 40 ms
    // following 40 fails t > last_timestamp and is stepped to 45.
    own_time = SlotTime(pts, s.first_pts, &t) && t >= 0 && t <= kMaxTimestamp &&
               (t > s.last_timestamp || (t == 0 && s.last_timestamp == 0));
  }
  // Clamped, so once kMaxTimestamp is reached every later frame on the slot gets that same time.
  if (!own_time) t = s.last_timestamp + kStepMs > kMaxTimestamp ? kMaxTimestamp : s.last_timestamp + kStepMs;
  s.last_timestamp = t;

  // Types other than audio and info, including kEvent and the -1 of unknown types, use the video
  // stream; only kKeyVideo and kAudio set key.
  int32_t stream = s.video;
  int32_t key = 0;
  if (type == kAudio) {
    stream = s.audio;
    key = 1;
  } else if (type == kInfo) {
    stream = s.binary;
  } else if (type == kKeyVideo) {
    key = 1;
  }
  // t stays between 0 and kMaxTimestamp, so the high word passed here is always 0.
  return ASF_WriteFrame(s.writer, stream, static_cast<uint32_t>(t), static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32),
                        payload, int32_t(frame->Length), key);
}

int32_t CAsfWriter::Close(int32_t slot) {
  if (slot < 0 || slot >= kSlots) return 1;
  Slot& s = slots_[slot];
  std::lock_guard<std::mutex> hold(s.mutex);
  int32_t result = 0;
  // result starts at 0, so closing a slot with no writer gives 0.
  CloseSlot(&s, &result);
  return result;
}

void CAsfWriter::CloseAll() {
  // Slots are locked one at a time, never all at once.
  for (Slot& s : slots_) {
    std::lock_guard<std::mutex> hold(s.mutex);
    int32_t ignored = 0;
    CloseSlot(&s, &ignored);
    s.video = s.audio = s.binary = 0;
  }
}
