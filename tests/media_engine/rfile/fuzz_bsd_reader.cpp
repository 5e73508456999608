// Fuzzes the BSD container routines, the ".264" reader and the repair over damaged files.
//
// A BSD file keeps its packets 5 MiB into the file, so the input is laid out sparsely:
// its first 4096 bytes are the file's head area (magic, "head", "idx1" and the first
// entries, the "zero" tag of a short index), the next 8 bytes the "data" tag at 0x4FFFF8,
// and the rest the packets from 0x500000.
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "media_engine/RFile/BSD/jy_wqk_file.h"
#include "media_engine/RFile/FileBsd.h"

namespace {

constexpr size_t kHeadBytes = 4096;
constexpr size_t kDataTagBytes = 8;

int FuzzFile() {
  static int fd = -1;
  if (fd < 0) {
    fd = memfd_create("fuzz_bsd", 0);
    // The routines print their diagnostics on standard output and their reports on
    // standard error; keep the fuzzer's log clean.
    if (!std::freopen("/dev/null", "w", stdout)) return -1;
  }
  return fd;
}

bool Lay(int fd, const uint8_t* data, size_t size) {
  if (ftruncate(fd, 0) != 0) return false;
  auto put = [&](size_t from, size_t len, int64_t at) {
    if (from >= size) return true;
    if (len > size - from) len = size - from;
    return pwrite(fd, data + from, len, at) == static_cast<ssize_t>(len);
  };
  const size_t packets = size > kHeadBytes + kDataTagBytes ? size - kHeadBytes - kDataTagBytes : 0;
  return put(0, kHeadBytes, 0) && put(kHeadBytes, kDataTagBytes, kWqkDataTagOffset) &&
         put(kHeadBytes + kDataTagBytes, packets, kWqkDataOffset) &&
         ftruncate(fd, kWqkDataOffset + static_cast<int64_t>(packets)) == 0;
}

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

void Routines(const std::string& path, int32_t chn, int64_t seek_pts) {
  jy_wqk_hand_t* h = nullptr;
  if (jy_wqk_read_open(&h, path.c_str(), nullptr) == 0) {
    Walk(h, chn, seek_pts);
    jy_wqk_close(h);
  }
  if (jy_wqk_read_open_scan(&h, path.c_str(), nullptr) == 0) {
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
  const int fd = FuzzFile();
  if (fd < 0 || !Lay(fd, data, size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // Seek targets and channels from the head's uninterpreted bytes, so they vary with the
  // input.
  int64_t seek_pts = 0;
  for (size_t i = 0; i < 8 && 24 + 40 + i < size; ++i) seek_pts |= static_cast<int64_t>(data[24 + 40 + i]) << (8 * i);
  const int32_t chn = size > 24 + 48 ? data[24 + 48] % 4 : 0;
  Routines(path, chn, seek_pts);
  Reader(path, chn, seek_pts);
  // The repair writes into the fuzzer's own copy; the result must read again.
  if (jy_wqk_read_fix(path.c_str()) == 0) Routines(path, chn, seek_pts);
  static const uint8_t user[kWqkUserDataSize] = {1, 2, 3};
  jy_wqk_upd_head(path.c_str(), chn - 1, user, size > 90 ? data[90] * 4 : 0);
  return 0;
}
