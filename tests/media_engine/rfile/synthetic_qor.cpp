/*
 * Builds the synthetic recording and the byte-level helpers that tests use to find frames in the
 * written file and damage them. FrameOffset assumes the writer lays frames out back to back in
 * vector order, each a fixed header plus its payload, starting at kQorFrameOffset. The patch
 * helpers write little-endian values through PatchFile, which opens an existing file without
 * creating it.
 */
#include "tests/media_engine/rfile/synthetic_qor.h"

#include <fcntl.h>
#include <unistd.h>

#include "media_engine/RFile/qor_format.h"

namespace qortest {

QorRecording MakeSyntheticRecording() {
  QorRecording rec;
  rec.channel_mask = 0x3;
  rec.start_time = kFixtureStart;
  size_t serial = 0;
  // Byte i of the serial-th payload is serial*31+i (mod 256), so no two payloads match. The length
  // argument is evaluated before the call increments serial: frame 0 gets 100 bytes and frame 1
  // gets 60+5*1 = 65.
  auto payload = [&serial](size_t len) {
    std::vector<uint8_t> p(len);
    for (size_t i = 0; i < len; ++i) p[i] = static_cast<uint8_t>(serial * 31 + i);
    ++serial;
    return p;
  };
  for (int g = 0; g < 3; ++g) {
    for (int i = 0; i < 5; ++i) {
      // Each group holds five pictures 40 ms apart: group 1, picture 2 is index 7, so its pts is
      // kFixturePts0 + 280000. Only picture 0 is a key frame, which gives six key frames that
      // alternate between channels 0 and 1.
      const uint64_t pts = kFixturePts0 + static_cast<uint64_t>(g * 5 + i) * 40000u;
      rec.frames.push_back(QorFrame{0, i == 0 ? 0 : 1, pts, payload(100 + 7 * serial)});
      rec.frames.push_back(QorFrame{1, i == 0 ? 0 : 1, pts + 20000, payload(60 + 5 * serial)});
      if (i == 2) {
        rec.frames.push_back(QorFrame{0, 2, pts + 1000, payload(80)});
        rec.frames.push_back(QorFrame{1, 3, pts + 20001, GpsRecord('A', 50)});
      }
    }
  }
  return rec;
}

int64_t FrameOffset(const QorRecording& rec, size_t k) {
  int64_t off = kQorFrameOffset;
  // A k past the end is clamped, which gives the end of the frame data; k = 2 gives
  // kQorFrameOffset + 2 headers + 100 + 65.
  for (size_t j = 0; j < k && j < rec.frames.size(); ++j)
    off += kQorFrameHeaderSize + static_cast<int64_t>(rec.frames[j].payload.size());
  return off;
}

int CountChannel(const QorRecording& rec, uint32_t channel, size_t k) {
  int n = 0;
  // The comparison adds 0 or 1 for each frame.
  for (size_t j = 0; j < k && j < rec.frames.size(); ++j) n += rec.frames[j].channel == channel;
  return n;
}

bool PatchFile(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes) {
  // Without O_CREAT, a missing file makes the patch fail instead of creating it.
  const int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  // A short write counts as failure; the descriptor is closed either way.
  const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return ok;
}

bool Patch32(const std::string& path, int64_t offset, uint32_t v) {
  std::vector<uint8_t> b(4);
  // Least significant byte first: 0xDEADBEEF is written as EF BE AD DE.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return PatchFile(path, offset, b);
}

bool Patch64(const std::string& path, int64_t offset, uint64_t v) {
  std::vector<uint8_t> b(8);
  for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  return PatchFile(path, offset, b);
}

bool TruncateFile(const std::string& path, int64_t size) { return ::truncate(path.c_str(), size) == 0; }

}  // namespace qortest
