// Writes a large recording through the ASF writer slots and reads it back through the ASF
// reader, each beside the plain system calls on the same bytes:
//
//   asf_bench [megabytes=400] [folder=/tmp]
//
//   plain write()   every frame's payload written with write(), in order
//   writer slots    the same frames through CAsfWriter (packets, headers, index)
//   plain read      read() of the written ASF file in 256 KiB pieces, nothing parsed: the
//                   reader's own piece, and here a plain read's fastest (1 MiB was ~4% slower)
//   CFileAsf        the reader as a player drives it: every frame into a pooled packet
//
// The writes are run three times each, best run kept. The two reads (from the page cache)
// are run alternately in seven pairs and timed by this process's CPU time, so that other
// work on a loaded machine neither counts nor falls on one path more than the other; the
// figures are the median times and the median of the pairs' ratios. MB/s count payload
// bytes for the frame paths and file bytes for the plain read (1 MB = 10^6 bytes).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/best_of.h"
#include "bench/support/cpu_share.h"
#include "media_engine/RFile/FileAsf.h"
#include "media_engine/writer/AsfWriter.h"

namespace {

struct Shape {
  int32_t type;
  int32_t bytes;
  int64_t offset_us;
};

// One second at 25 pictures: a key frame, pictures of 14 to 20 KB, two sound frames after
// each picture and an info frame.
std::vector<Shape> OneSecond() {
  std::vector<Shape> s;
  for (int i = 0; i < 25; ++i) {
    s.push_back({i == 0 ? 1 : 0, i == 0 ? 90000 : 14000 + 997 * (i % 7), i * 40000});
    s.push_back({3, 168, i * 40000 + 5000});
    s.push_back({3, 168, i * 40000 + 25000});
    if (i == 12) s.push_back({5, 44, i * 40000 + 1});
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mb = argc > 1 ? std::atoll(argv[1]) : 400;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  if (mb <= 0 || mb > 4000) {
    std::fprintf(stderr, "size must be 1 to 4000 MB\n");
    return 2;
  }
  const std::string asf_path = folder + "/asf_bench.asf", raw_path = folder + "/asf_bench.raw";
  std::vector<uint8_t> payload(90000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  const std::vector<Shape> second = OneSecond();
  const int64_t target = mb * 1000000;
  const int64_t pts0 = 1700000000000000;
  CAsfWriter* table = CAsfWriter::Instance();
  const AsfVideoParam_t video{0, 1280, 720, 16, 4096, 25, 1, 0};
  AsfAudioParam_t audio{};
  audio.channels = 1;
  audio.audio_type = 3;
  audio.sample_rate = 8000;
  audio.byte_rate = 2000;
  audio.block_align = 1;
  std::vector<uint8_t> user(108, 0);

  // Both write paths go over the same frames.
  auto frames = [&](const std::function<bool(const FrameInfo_t&)>& each) {
    int64_t bytes = 0;
    for (int64_t s = 0; bytes < target; ++s)
      for (const Shape& f : second) {
        const FrameInfo_t info{pts0 + s * 1000000 + f.offset_us, static_cast<uint32_t>(f.type), 0,
                               static_cast<uint32_t>(f.bytes)};
        if (!each(info)) return int64_t{-1};
        bytes += f.bytes;
      }
    return bytes;
  };
  int64_t payload_bytes = 0;
  const double plain_write = bench::BestSeconds([&] {
    const int fd = ::open(raw_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    payload_bytes = frames([&](const FrameInfo_t& f) {
      return ::write(fd, payload.data(), f.Length) == static_cast<ssize_t>(f.Length);
    });
    ::close(fd);
  });
  ::unlink(raw_path.c_str());
  bool write_ok = true;
  const double slot_write = bench::BestSeconds([&] {
    write_ok = table->Open(0, asf_path.c_str(), &video, &audio, user.data(), 108) == 0 &&
               frames([&](const FrameInfo_t& f) { return table->WriteFrame(&f, payload.data()) == 0; }) > 0 &&
               table->Close(0) == 0;
  });
  if (payload_bytes < 0 || !write_ok) {
    std::fprintf(stderr, "writing failed\n");
    ::unlink(asf_path.c_str());
    return 1;
  }

  int64_t file_bytes = 0, packets = 0, read_bytes = 0;
  auto plain_read = [&] { file_bytes = bench::ReadWholeFile(asf_path.c_str(), 256 << 10); };
  auto reader_read = [&] {
    CFileAsf r;
    r.Open(asf_path.c_str(), nullptr, 0, 0);
    packets = read_bytes = 0;
    FramePacket_t* p = nullptr;
    while (r.ReadFrame(&p) == 0) {
      ++packets;
      read_bytes += p->length;
      r.FreeFrame(p);
    }
  };
  auto cpu_seconds = [](const std::function<void()>& run) {
    const double t0 = bench::CpuSeconds(RUSAGE_SELF);
    run();
    return bench::CpuSeconds(RUSAGE_SELF) - t0;
  };
  std::vector<double> plain_s, reader_s, ratios;
  for (int pair = 0; pair < 7; ++pair) {
    plain_s.push_back(cpu_seconds(plain_read));
    reader_s.push_back(cpu_seconds(reader_read));
    // Reader MB/s over plain MB/s.
    ratios.push_back((static_cast<double>(read_bytes) / reader_s.back()) /
                     (static_cast<double>(file_bytes) / plain_s.back()));
  }
  const double plain_read_s = bench::Median(plain_s), reader = bench::Median(reader_s);
  ::unlink(asf_path.c_str());

  const double payload_mb = static_cast<double>(payload_bytes) / 1e6;
  const double file_mb = static_cast<double>(file_bytes) / 1e6;
  const double read_mb = static_cast<double>(read_bytes) / 1e6;
  std::printf("payload: %.0f MB; ASF file: %.0f MB; read back: %lld frames, %.0f MB\n", payload_mb, file_mb,
              static_cast<long long>(packets), read_mb);
  std::printf("plain write()   %8.0f MB/s\n", payload_mb / plain_write);
  std::printf("writer slots    %8.0f MB/s  (%.2f of plain)\n", payload_mb / slot_write,
              plain_write / slot_write);
  std::printf("plain read      %8.0f MB/s  (CPU time, median of 7)\n", file_mb / plain_read_s);
  std::printf("CFileAsf        %8.0f MB/s  (%.2f of plain, median of 7 pairs)\n", read_mb / reader,
              bench::Median(ratios));
  return 0;
}
