// Fuzzes the QOR container routines and the QOR reader over damaged files.
//
// A QOR file keeps its frames 4 MiB into the file, so the input is laid out sparsely:
// its first 3072 bytes are the file's head (version, statistics, private and media-info
// sections), the next 2048 bytes the first 64 index entries, and the rest the frame area.
#include <cstdint>
#include <string>
#include <vector>

#include "media_engine/RFile/FileQor.h"
#include "media_engine/RFile/qor_format.h"
#include "tests/media_engine/rfile/fuzz_file.h"

namespace {

void Routines(const std::string& path, uint64_t seek_pts) {
  qor_handle_t* h = nullptr;
  if (qor_open(&h, path.c_str(), kQorModeRead) != 0) return;
  uint8_t priv[kQorPrivateSize], media[kQorMediaInfoSize];
  qor_read_private(h, priv);
  for (int32_t c = 0; c < 3; ++c) qor_read_media_info(h, media, c);
  qor_dump_index(h);
  std::vector<uint8_t> buf(4096);
  int32_t len, kind;
  uint32_t chn;
  uint64_t pts;
  for (int i = 0; i < 300 && qor_read_frame(h, buf.data(), 4096, &len, &chn, &kind, &pts) == 0; ++i) {
  }
  qor_backward_iframe(h);
  qor_seek_time(h, 0, seek_pts);
  for (int i = 0; i < 100 && qor_read_next_iframe(h, buf.data(), 4096, &len, &chn, &kind, &pts) == 0; ++i) {
  }
  for (int i = 0; i < 100 && qor_read_prev_iframe(h, buf.data(), 4096, &len, &chn, &kind, &pts) == 0; ++i) {
  }
  qor_seek_last_iframe(h, 1);
  qor_close(h);
}

void Reader(const std::string& path, int32_t channel, int64_t seek_pts) {
  CFileQor reader(channel);
  reader.Open(path.c_str(), nullptr, 0, 0);
  FramePacket_t* p = nullptr;
  for (int i = 0; i < 300 && reader.ReadFrame(&p) == 0; ++i) reader.FreeFrame(p);
  reader.SeekTime(seek_pts, 0);
  for (int i = 0; i < 100 && reader.ReadNextIFrame(&p) == 0; ++i) reader.FreeFrame(p);
  reader.SeekFirst();
  for (int i = 0; i < 20 && reader.ReadFrame(&p) == 0; ++i) reader.FreeFrame(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = fuzzfile::MemoryFile("fuzz_qor");
  if (fd < 0 || !fuzzfile::Lay(fd, data, size, {{3072, 0}, {2048, kQorIndexOffset}, {0, kQorFrameOffset}})) return 0;
  const std::string path = fuzzfile::PathOf(fd);
  // Seek targets from the statistics' unused bytes, so they vary with the input.
  uint64_t seek_pts = 0;
  for (size_t i = 0; i < 8 && 200 + i < size; ++i) seek_pts |= static_cast<uint64_t>(data[200 + i]) << (8 * i);
  Routines(path, seek_pts);
  Reader(path, size > 300 ? data[300] % 4 : 0, static_cast<int64_t>(seek_pts));
  return 0;
}
