// Reads a large generated QOR recording frame by frame and compares the throughput with a
// plain sequential read of the same file.
//
//   qor_read_bench [megabytes=400] [folder=/tmp]
//
// The file is written with the container's own writer (two video channels with sound and
// side data, frames repeated from a few synthetic sizes), then read three ways, each three
// times from the page cache, best run kept:
//   plain read      read() in 1 MiB pieces, nothing parsed
//   qor_read_frame  the container routine over every frame of the file
//   CFileQor        each channel's reader in turn as its player drives it: the channel's
//                   frames are read into pooled packets and given back, the others' passed
//                   over by their headers
//   frame path      the same, with each packet put into its player's video queue and taken
//                   out into its presentation buffer, ten pictures at a time, as the
//                   player reads ahead: what the frames cost before the decoder
// MB/s count the file's bytes (1 MB = 10^6 bytes).
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/best_of.h"
#include "media_engine/RFile/FileQor.h"
#include "media_engine/RFile/qor_format.h"
#include "media_engine/play/Player.h"
#include "media_engine/queue/FrameQueue.h"

namespace {

struct FrameShape {
  uint32_t channel;
  int32_t kind;
  int32_t bytes;
};

constexpr int32_t kChannels = 2;

// One second of a two-channel recording at 25 pictures per second.
std::vector<FrameShape> OneSecond() {
  std::vector<FrameShape> s;
  for (int i = 0; i < 25; ++i) {
    for (uint32_t c = 0; c < static_cast<uint32_t>(kChannels); ++c) s.push_back({c, i == 0 ? 0 : 1, i == 0 ? 90000 : 14000 + 997 * (i % 7)});
    s.push_back({0, 2, 80});
    if (i == 12) s.push_back({0, 3, 28});
  }
  return s;
}

bool Generate(const std::string& path, int64_t target_bytes) {
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return false;
  const bool sized = ::ftruncate(fd, kQorFrameOffset + target_bytes + (1 << 20)) == 0;
  ::close(fd);
  if (!sized) return false;
  qor_handle_t* h = nullptr;
  if (qor_open(&h, path.c_str(), kQorModeWrite) != 0) return false;
  const int64_t start = 1700000000;
  qor_set_times(h, start, start);
  uint8_t priv[kQorPrivateSize] = {0};
  priv[12] = (1u << kChannels) - 1u;  // the channel mask
  qor_write_private(h, priv);
  std::vector<uint8_t> payload(90000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  const std::vector<FrameShape> second = OneSecond();
  uint64_t pts = static_cast<uint64_t>(start) * 1000000u;
  bool ok = true;
  while (ok && h->vid_pos < kQorFrameOffset + target_bytes) {
    for (size_t i = 0; ok && i < second.size(); ++i, pts += 13333) {
      const FrameShape& f = second[i];
      ok = qor_write_frame(h, payload.data(), f.bytes, f.channel, f.kind, pts) == 0;
    }
  }
  return qor_close(h) == 0 && ok;
}


}  // namespace

int main(int argc, char** argv) {
  const int64_t mb = argc > 1 ? std::atoll(argv[1]) : 400;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const std::string path = folder + "/qor_read_bench.qor";
  if (mb <= 0 || mb > 2000) {
    std::fprintf(stderr, "size must be 1 to 2000 MB\n");
    return 2;
  }
  if (!Generate(path, mb * 1000000)) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
    ::unlink(path.c_str());
    return 1;
  }

  int64_t file_bytes = 0;
  const double plain = bench::BestSeconds([&] { file_bytes = bench::ReadWholeFile(path.c_str()); });

  int64_t frames = 0, frame_bytes = 0;
  const double routine = bench::BestSeconds([&] {
    qor_handle_t* h = nullptr;
    if (qor_open(&h, path.c_str(), kQorModeRead) != 0) return;
    std::vector<uint8_t> buf(1 << 20);
    int32_t len, kind;
    uint32_t chn;
    uint64_t pts;
    frames = frame_bytes = 0;
    while (qor_read_frame(h, buf.data(), static_cast<int64_t>(buf.size()), &len, &chn, &kind, &pts) == 0) {
      ++frames;
      frame_bytes += len + kQorFrameHeaderSize;
    }
    qor_close(h);
  });

  // Every channel's reader in turn, as the players of a two-channel recording read the
  // same file: every payload byte is delivered once, every header looked at twice.
  int64_t packets = 0, packet_bytes = 0;
  const double reader = bench::BestSeconds([&] {
    packets = packet_bytes = 0;
    for (int32_t channel = 0; channel < kChannels; ++channel) {
      CFileQor r(channel);
      r.Open(path.c_str(), nullptr, 0, 0);
      FramePacket_t* p = nullptr;
      while (r.ReadFrame(&p) == 0) {
        ++packets;
        packet_bytes += p->length;
        r.FreeFrame(p);
      }
    }
  });
  // The same through each player's video queue into its presentation buffer (the queue
  // sizes of media_engine/play/Player.h).
  int64_t taken = 0, taken_bytes = 0;
  const double path_seconds = bench::BestSeconds([&] {
    taken = taken_bytes = 0;
    for (int32_t channel = 0; channel < kChannels; ++channel) {
      CFileQor r(channel);
      r.Open(path.c_str(), nullptr, 0, 0);
      CFrameQueue queue;
      queue.Init(CPlayer::kVideoNodes, CPlayer::kVideoBytes);
      std::vector<uint8_t> present(static_cast<size_t>(CPlayer::kVideoBytes) + 64);
      auto drain = [&] {
        FrameDesc_t desc;
        while (queue.Get(&desc, present.data(), static_cast<int32_t>(present.size())) ==
               CFrameQueue::GetResult::kFrame) {
          ++taken;
          taken_bytes += desc.length;
        }
      };
      FramePacket_t* p = nullptr;
      int queued = 0;
      while (r.ReadFrame(&p) == 0) {
        const FrameDesc_t desc{p->kind == 0 ? kFrameTagKeyVideo : kFrameTagVideo, p->length, p->pts};
        if (!queue.Put(desc, p->data)) {
          drain();
          queued = 0;
          queue.Put(desc, p->data);
        }
        r.FreeFrame(p);
        if (++queued == CPlayer::kReadAheadPictures) {
          drain();
          queued = 0;
        }
      }
      drain();
    }
  });
  ::unlink(path.c_str());

  const double file_mb = static_cast<double>(file_bytes) / 1e6;
  const double frame_mb = static_cast<double>(frame_bytes) / 1e6;
  std::printf("file: %.0f MB, %lld frames (%.0f MB of frames); the channels' readers: %lld packets, %.0f MB\n",
              file_mb,
              static_cast<long long>(frames), frame_mb, static_cast<long long>(packets),
              static_cast<double>(packet_bytes) / 1e6);
  std::printf("plain read      %8.0f MB/s\n", file_mb / plain);
  std::printf("qor_read_frame  %8.0f MB/s  (%.2f of plain)\n", frame_mb / routine, (frame_mb / routine) / (file_mb / plain));
  std::printf("CFileQor        %8.0f MB/s  (%.2f of plain)\n", frame_mb / reader, (frame_mb / reader) / (file_mb / plain));
  std::printf("frame path      %8.0f MB/s  (%.2f of plain; %lld frames, %.0f MB through the queue)\n",
              frame_mb / path_seconds, (frame_mb / path_seconds) / (file_mb / plain), static_cast<long long>(taken),
              static_cast<double>(taken_bytes) / 1e6);
  return 0;
}
