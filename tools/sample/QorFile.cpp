/*
 * Writes sample QOR recordings and builds their side-data records. WriteQorFile sizes the file,
 * then calls the writer in order: open, times, private header, a zeroed media info for each mask
 * channel below kQorMaxChannels, frames, close. QorSideRecord appends the given blocks after a
 * zeroed header and fills the flags and header length last.
 */
#include "tools/sample/QorFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/le_bytes.h"
#include "common/BFrameRecord.h"
#include "media_engine/RFile/qor_format.h"

namespace qorsample {

bool WriteQorFile(const std::string& path, const QorRecording& rec) {
  uint64_t bytes = 0;
  for (const QorFrame& f : rec.frames) bytes += kQorFrameHeaderSize + f.payload.size();
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The size covers every frame with its header after the frame offset, plus 4096 bytes, and is
  // set before the writer opens the file.
  const bool sized = ::ftruncate(fd, static_cast<off_t>(kQorFrameOffset + bytes + 4096)) == 0;
  ::close(fd);
  if (!sized) return false;

  qor_handle_t* h = nullptr;
  if (qor_open(&h, path.c_str(), kQorModeWrite) != 0) return false;
  bool ok = qor_set_times(h, rec.start_time, rec.start_time) == 0;
  uint8_t priv[kQorPrivateSize] = {0};
  // record_type and channel_mask go little-endian into private bytes 8-11 and 12-15.
  for (int i = 0; i < 4; ++i) {
    priv[8 + i] = static_cast<uint8_t>(rec.record_type >> (8 * i));
    priv[12 + i] = static_cast<uint8_t>(rec.channel_mask >> (8 * i));
  }
  // Each step runs only while the earlier ones succeeded, so the first failure stops further
  // writes.
  ok = ok && qor_write_private(h, priv) == 0;
  uint8_t media[kQorMediaInfoSize] = {0};
  for (int c = 0; c < kQorMaxChannels; ++c)
    if (rec.channel_mask & (1u << c)) ok = ok && qor_write_media_info(h, media, c) == 0;
  for (const QorFrame& f : rec.frames)
    ok = ok && qor_write_frame(h, f.payload.data(), static_cast<int32_t>(f.payload.size()), f.channel, f.kind,
                               f.pts) == 0;
  // qor_close comes first in the expression so the handle is closed even after a failure.
  ok = qor_close(h) == 0 && ok;
  return ok;
}

std::vector<uint8_t> QorSideRecord(const GSensorInfo_t* gsensor, const SpeedInfo_t* speed, const GpsInfo_t* gps,
                                   const IoEventInfo_t* event) {
  std::vector<uint8_t> rec(kBFrameHeaderLength, 0);
  uint16_t flags = 0;
  auto append = [&rec](size_t size) {
    rec.resize(rec.size() + size, 0);
    // The returned pointer is valid only until the next append resizes rec, so each block is
    // filled before the next is added.
    return rec.data() + rec.size() - size;
  };
  if (gsensor) {
    flags |= kBFrameGSensorHead | kBFrameGSensorTail;
    GSensorInfoToBytes(*gsensor, append(kBFrameBlockSize[0] + kBFrameBlockSize[1]));
  }
  if (speed) {
    flags |= kBFrameSpeed;
    uint8_t* p = append(kBFrameBlockSize[2]);
    p[0] = speed->acc;
    for (int i = 0; i < 9; ++i) p[1 + i] = speed->recorder[i];
    le::Put16(p + 10, static_cast<uint16_t>(speed->speed_x10));
  }
  if (gps) {
    flags |= kBFrameGps;
    GpsInfoToBytes(*gps, append(kBFrameBlockSize[3]));
  }
  if (event) {
    flags |= kBFrameIoEvent;
    IoEventInfoToBytes(*event, append(kBFrameBlockSize[4]));
  }
  le::Put16(rec.data(), flags);
  le::Put16(rec.data() + 2, kBFrameHeaderLength);
  return rec;
}

}  // namespace qorsample
