// Fuzzes the BSD container routines, the ".264" reader and the repair over damaged files.
//
// A BSD file keeps its packets 5 MiB into the file, so the input is laid out sparsely:
// its first 4096 bytes are the file's head area (magic, "head", "idx1" and the first
// entries, the "zero" tag of a short index), the next 8 bytes the "data" tag at 0x4FFFF8,
// and the rest the packets from 0x500000.
#include <cstdint>
#include <string>
#include <vector>

#include "media_engine/RFile/BSD/jy_wqk_file.h"
#include "media_engine/RFile/FileBsd.h"
#include "tests/media_engine/rfile/fuzz_file.h"

namespace {

void Walk(jy_wqk_hand_t* h, int32_t chn, int64_t seek_pts) {
  std::vector<uint8_t> buf(4096);
  uint8_t c;
  int32_t type, len;
  int64_t pts;
  const int64_t cap = static_cast<int64_t>(buf.size());
  for (int i = 0; i < 300 && jy_wqk_read_frame(h, &c, &type, &len, &pts, buf.data(), cap) == 0; ++i) {
  }
  jy_wqk_before_data_end(h);
  for (int i = 0; i < 50 && jy_wqk_read_backward_iframe(h, &c, &type, &len, &pts, buf.data(), cap) == 0; ++i) {
  }
  jy_wqk_seek(h, chn, seek_pts);
  for (int i = 0; i < 50 && jy_wqk_read_forward_iframe(h, &c, &type, &len, &pts, buf.data(), cap) == 0; ++i) {
  }
  h->next_idx_offset = 0;
  for (int i = 0; i < 50 && jy_wqk_skip_to_iframe(h, chn) == 0; ++i)
    if (jy_wqk_read_forward_iframe(h, &c, &type, &len, &pts, buf.data(), cap) != 0) break;
  int64_t first, largest;
  jy_wqk_scan_pts(h, kWqkDataOffset, 64, &first, &largest);
  jy_wqk_packet_header_t e;
  jy_wqk_index_entry(h, h->idx_count - 1, &e);
}

// Through the stored index, or through the index a scan of the packets builds.
void Routines(const std::string& path, bool scan, int32_t chn, int64_t seek_pts) {
  jy_wqk_hand_t* h = nullptr;
  const int32_t opened = scan ? jy_wqk_read_open_scan(&h, path.c_str(), nullptr) : jy_wqk_read_open(&h, path.c_str(), nullptr);
  if (opened == 0) {
    Walk(h, chn, seek_pts);
    jy_wqk_close(h);
  }
}

void Reader(const std::string& path, int32_t n, int64_t seek_pts) {
  const int32_t channel = ChooseBsdChannel(path.c_str(), n);
  CFileBsd reader(channel < 0 ? 0 : channel % 16);
  reader.Open(path.c_str(), nullptr, 0, 0);
  FramePacket_t* p = nullptr;
  for (int i = 0; i < 300 && reader.ReadFrame(&p) == 0; ++i) reader.FreeFrame(p);
  reader.SeekTime(seek_pts, 0);
  for (int i = 0; i < 100 && reader.ReadNextIFrame(&p) == 0; ++i) reader.FreeFrame(p);
  reader.SeekFirst();
  for (int i = 0; i < 20 && reader.ReadFrame(&p) == 0; ++i) reader.FreeFrame(p);
  reader.ReadPrevIFrame(&p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = fuzzfile::MemoryFile("fuzz_bsd");
  if (fd < 0 || !fuzzfile::Lay(fd, data, size, {{4096, 0}, {8, kWqkDataTagOffset}, {0, kWqkDataOffset}})) return 0;
  const std::string path = fuzzfile::PathOf(fd);
  // Seek targets, channels and which open the routines use from the head's uninterpreted
  // bytes, so they vary with the input; one open per input keeps an input to one walk.
  int64_t seek_pts = 0;
  for (size_t i = 0; i < 8 && 24 + 40 + i < size; ++i) seek_pts |= static_cast<int64_t>(data[24 + 40 + i]) << (8 * i);
  const uint8_t choice = size > 24 + 48 ? data[24 + 48] : 0;
  const int32_t chn = choice % 4;
  const bool scan = (choice & 4) != 0;
  Routines(path, scan, chn, seek_pts);
  Reader(path, chn, seek_pts);
  // The repair writes into the fuzzer's own copy; the result must read again.
  if (jy_wqk_read_fix(path.c_str()) == 0) Routines(path, scan, chn, seek_pts);
  static const uint8_t user[kWqkUserDataSize] = {1, 2, 3};
  jy_wqk_upd_head(path.c_str(), chn - 1, user, size > 90 ? data[90] * 4 : 0);
  return 0;
}
