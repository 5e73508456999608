// QOR recordings written with the container's own writer (media_engine/RFile/qor_write),
// and the side-data records a recorder stores in them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/BFrameInfo.h"

namespace qorsample {

struct QorFrame {
  uint32_t channel = 0;
  int32_t kind = 0;  // 0 key, 1 other video, 2 audio, 3 side data
  uint64_t pts = 0;  // microseconds since 1970 on the recorder's clock
  std::vector<uint8_t> payload;
};

struct QorRecording {
  uint32_t channel_mask = 0;
  uint32_t record_type = 0;  // non-zero: an alarm recording
  int64_t start_time = 0;    // seconds; also the index id
  std::vector<QorFrame> frames;  // in file order
};

// Writes the recording into a new file at path, pre-allocated as a recorder does and
// closed properly. False when any routine failed.
bool WriteQorFile(const std::string& path, const QorRecording& rec);

// A side-data record as a recorder stores it: flags, header length 4, then the given blocks
// in the order of their bits (G-sensor as bits 0 and 1 together, speed, GPS, IO event).
// Null blocks are left out.
std::vector<uint8_t> QorSideRecord(const GSensorInfo_t* gsensor, const SpeedInfo_t* speed, const GpsInfo_t* gps,
                                   const IoEventInfo_t* event);

}  // namespace qorsample
