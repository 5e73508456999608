// Reads a large generated ".264" recording as a player does and compares the throughput
// with a plain sequential read of the same file; times the opening of the file and of a
// copy that was never closed.
//
//   bsd_read_bench [megabytes=400] [folder=/tmp]
//
// The file is written with the container's own writer: four video channels at 25 pictures
// per second, sound on channel 0, GPS fixes and G-sensor samples, an alarm per channel
// every ten seconds. It is then read two ways, each three times from the page cache, best
// run kept:
//   plain read  read() in 1 MiB pieces, nothing parsed
//   CFileBsd    the reader of channel 0 as a player drives it: every packet of the file
//               is passed (other channels' payloads unread), channel 0's are copied into
//               pooled packets and given back; then the readers of all four channels in
//               turn, as four players of the file read it
// MB/s count the bytes of the file's packets for the reader and the whole file for the
// plain read (1 MB = 10^6 bytes). The cut-off copy has close time 0 and an empty index,
// as a crash leaves it: opening it scans every packet header.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/support/best_of.h"
#include "common/le_bytes.h"
#include "media_engine/RFile/BSD/jy_wqk_file.h"
#include "media_engine/RFile/FileBsd.h"

namespace {

constexpr int64_t kStart = 1700000000;

std::vector<uint8_t> Gps(int32_t n) {
  std::vector<uint8_t> p(44, 0);
  le::Put16(p.data(), 1);
  le::Put16(p.data() + 2, 40);
  p[4] = 'A';
  le::Put32(p.data() + 12, static_cast<uint32_t>(n));
  return p;
}

bool Generate(const std::string& path, int64_t target_bytes, int64_t* packet_bytes) {
  jy_wqk_file_info_t info;
  std::memset(&info, 0, sizeof info);
  info.vchn_mask = 0xF;
  info.chn_arr_len = 4;
  for (int c = 0; c < 4; ++c) info.chn_arr[c][0] = static_cast<uint8_t>(c);
  const int64_t total = kWqkDataOffset + target_bytes + (16 << 20);
  info.total_size = static_cast<uint32_t>(total > 0xFFFFFFFFLL ? 0xFFFFFFFFLL : total);
  jy_wqk_write_hand_t* h = nullptr;
  if (jy_wqk_write_open(&h, path.c_str(), &info) != 0) return false;
  std::vector<uint8_t> payload(90000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  std::vector<uint8_t> gsensor = {2, 0, 6, 0, 10, 0, 20, 0, 30, 0};
  std::vector<uint8_t> alarm = {1, 0, 0, 0, 8, 0, 0, 0, 1, 0, 0, 0};
  bool ok = true;
  int64_t pts = kStart * 1000000;
  for (int64_t second = 0; ok && h->pos < kWqkDataOffset + target_bytes; ++second) {
    for (int i = 0; ok && i < 25; ++i, pts += 40000) {
      for (uint8_t c = 0; ok && c < 4; ++c) {
        const int32_t bytes = i == 0 ? 90000 : 14000 + 997 * ((i + c) % 7);
        ok = jy_wqk_write_frame(h, c, i == 0 ? 0 : 1, bytes, pts + c * 1000, payload.data()) == 0;
      }
      ok = ok && jy_wqk_write_frame(h, 0, 2, 320, pts + 5000, payload.data()) == 0;
      if (i % 5 == 0) ok = ok && jy_wqk_write_frame(h, 1, 3, 10, pts + 6000, gsensor.data()) == 0;
      if (i == 12) ok = ok && jy_wqk_write_frame(h, 0, 3, 44, pts + 7000, Gps(static_cast<int32_t>(second)).data()) == 0;
      if (i == 20 && second % 10 == 0)
        for (uint8_t c = 0; ok && c < 4; ++c) ok = jy_wqk_write_frame(h, c, 4, 12, pts + 8000 + c, alarm.data()) == 0;
    }
  }
  *packet_bytes = h->bytes;
  return jy_wqk_write_close(h) >= 0 && ok;
}

// A copy as a crash leaves it: close time 0 and an empty index.
bool CutOffCopy(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  bool ok = in >= 0 && out >= 0;
  struct stat st;
  ok = ok && ::fstat(in, &st) == 0;
  for (off_t left = ok ? st.st_size : 0; ok && left > 0;) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    ok = n > 0;
    left -= n;
  }
  uint8_t zero[4] = {0, 0, 0, 0};
  ok = ok && ::pwrite(out, zero, 4, 24 + 1160) == 4 && ::pwrite(out, zero, 4, 2076) == 4;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  return ok;
}


double OpenSeconds(const std::string& path, int32_t* ok) {
  return bench::BestSeconds([&] {
    const int32_t channel = ChooseBsdChannel(path.c_str(), 0);
    CFileBsd r(channel < 0 ? 0 : channel);
    r.Open(path.c_str(), nullptr, 0, 0);
    RecFileInfo_t info;
    r.GetInfo(&info);
    *ok = channel == 0 && info.duration > 0;
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mb = argc > 1 ? std::atoll(argv[1]) : 400;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::string path = folder + "/bsd_read_bench.264", cut = folder + "/bsd_read_bench_cut.264";
  if (mb <= 0 || mb > 4000) {
    std::fprintf(stderr, "size must be 1 to 4000 MB\n");
    return 2;
  }
  // The container prints a line per routine; the figures go to standard error.
  int64_t packet_bytes = 0;
  if (!std::freopen("/dev/null", "w", stdout) || !Generate(path, mb * 1000000, &packet_bytes) || !CutOffCopy(path, cut)) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    ::unlink(path.c_str());
    ::unlink(cut.c_str());
    return 1;
  }

  int64_t file_bytes = 0;
  const double plain = bench::BestSeconds([&] { file_bytes = bench::ReadWholeFile(path.c_str()); });

  int64_t packets = 0, delivered = 0;
  int32_t last = 0;
  const double reader = bench::BestSeconds([&] {
    CFileBsd r(0);
    r.Open(path.c_str(), nullptr, 0, 0);
    r.SeekFirst();
    packets = delivered = 0;
    FramePacket_t* p = nullptr;
    while ((last = r.ReadFrame(&p)) == 0) {
      ++packets;
      delivered += p->length;
      r.FreeFrame(p);
    }
  });

  // Four players of the file, one after the other: each passes every packet once.
  const double four = bench::BestSeconds([&] {
    for (int32_t c = 0; c < 4; ++c) {
      CFileBsd r(c);
      r.Open(path.c_str(), nullptr, 0, 0);
      r.SeekFirst();
      FramePacket_t* p = nullptr;
      while (r.ReadFrame(&p) == 0) r.FreeFrame(p);
    }
  });

  int32_t open_ok = 0, cut_ok = 0;
  const double open_file = OpenSeconds(path, &open_ok);
  const double open_cut = OpenSeconds(cut, &cut_ok);
  ::unlink(path.c_str());
  ::unlink(cut.c_str());

  const double file_mb = static_cast<double>(file_bytes) / 1e6;
  const double packet_mb = static_cast<double>(packet_bytes) / 1e6;
  std::fprintf(stderr, "file: %.0f MB (%.0f MB of packets), channel 0: %lld packets, %.0f MB, end %d\n", file_mb,
               packet_mb, static_cast<long long>(packets), static_cast<double>(delivered) / 1e6, last);
  std::fprintf(stderr, "plain read  %8.0f MB/s\n", file_mb / plain);
  std::fprintf(stderr, "CFileBsd    %8.0f MB/s  (%.2f of plain)\n", packet_mb / reader,
               (packet_mb / reader) / (file_mb / plain));
  std::fprintf(stderr, "4 x CFileBsd %7.0f MB/s  (%.2f of plain; every channel read once)\n", packet_mb / four,
               (packet_mb / four) / (file_mb / plain));
  std::fprintf(stderr, "open        %8.2f ms%s\n", open_file * 1e3, open_ok ? "" : "  (failed)");
  std::fprintf(stderr, "open cut    %8.2f ms%s\n", open_cut * 1e3, cut_ok ? "" : "  (failed)");
  return 0;
}
