// The process-wide table of 32 ASF writer slots, addressed by a channel number: a caller
// copies up to 32 channels into ASF files at once, frame by frame as FrameInfo_t records
// with their payloads. Each slot writes one file through the engine's ASF library.
//
// Slot times: the slot's first key frame fixes its time origin and nothing is written
// before it. Video keeps its own time from there and never goes backwards (a late or
// repeated frame, or one whose time would not fit, goes 5 ms after its predecessor);
// audio, event and info frames go 5 ms after the frame written before them.
#pragma once
#include <cstdint>
#include <mutex>

#include "media_engine/asf/asf_lib.h"
#include "media_engine/api/Vorpex.h"

class CAsfWriter {
 public:
  static constexpr int32_t kSlots = 32;
  // Frame types of FrameInfo_t.
  enum : int32_t { kVideo = 0, kKeyVideo = 1, kOtherVideo = 2, kAudio = 3, kEvent = 4, kInfo = 5 };
  // The largest timestamp the library stores (2^32 - 1 less its preroll).
  static constexpr int64_t kMaxTimestamp = 0xFFFFFFFFll - 10000;
  static constexpr int64_t kStepMs = 5;

  // The table, made on first use.
  static CAsfWriter* Instance();
  // Closes every slot and frees the table (library detach).
  static void Destroy();

  // Creates the slot's file with a video (H.264, or HEVC for codec 2), an audio and a
  // binary stream holding the user data. A slot already open has its file finished first.
  // 1, with the slot closed, when the slot is outside 0-31, an argument is missing or the
  // file cannot be created or begun.
  int32_t Open(int32_t slot, const char* path, const AsfVideoParam_t* video, const AsfAudioParam_t* audio,
               const void* user_data, int32_t user_data_length);
  // -1 for a frame before the slot's first key frame (not written); 1 for a channel
  // outside 0-31, a closed slot, a missing payload or a frame whose bytes did not reach the
  // file (and every frame after it); else 0.
  int32_t WriteFrame(const FrameInfo_t* frame, const uint8_t* payload);
  // Finishes and closes the slot's file; 1 when the slot is outside 0-31 or the file could
  // not be finished whole. A closed slot gives 0.
  int32_t Close(int32_t slot);
  void CloseAll();

 private:
  struct Slot {
    std::mutex mutex;
    AsfWriter* writer = nullptr;
    int32_t video = 0, audio = 0, binary = 0;
    bool started = false;  // a key frame has been written
    int64_t first_pts = 0;
    int64_t last_timestamp = 0;
  };
  void CloseSlot(Slot* s, int32_t* result);

  Slot slots_[kSlots];
};
