// Reads every frame of a generated recorder image of at least 1 GiB through the read
// exports and compares the rate with a plain sequential pread loop over the same bytes.
// Also reports, for information, four one-channel DR_ReadFrame sessions read in turn (as
// the engine reads a four-channel recording), and the heap an open read session holds.
//
//   trevask_read_bench [folder for the image, default /tmp] [size in MiB, default 1100]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "tests/disk_reader/support/ImageWriter.h"

using namespace trevask_test;

namespace {

constexpr uint32_t kBlockSize = 256u << 20;  // the format operation's smallest block size
constexpr uint32_t kHeadArea = 2048;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

struct Image {
  std::string path;
  uint32_t blocks = 0;
  std::vector<uint32_t> frame_bytes;  // per block, bytes of frames (heads and payloads)
  uint64_t frames = 0;
  uint64_t total = 0;
};

// Four channels at 25 frames/s (a key frame each second) and one audio channel, filling
// each block's frame area as a recorder would and continuing in the next block.
bool Generate(Image* img, uint64_t want_bytes) {
  const uint64_t reserved = (512 + kBlockSize / 256 + 4095) / 4096 * 4096;
  const uint64_t area = kBlockSize - reserved - kHeadArea;
  img->blocks = uint32_t((want_bytes + area - 1) / area);
  PartPlan part;
  part.blk_count = img->blocks;
  part.blk_size = kBlockSize;
  FileSink sink(img->path);
  if (!sink.ok()) return false;
  ImageWriter writer(&sink, part);
  if (!writer.WriteHead()) return false;
  uint32_t rng = 1;
  int64_t tick = 0;
  const int64_t t0_us = int64_t(1700000000) * 1000000;
  for (uint32_t b = 0; b < img->blocks; ++b) {
    BlockPlan block;
    block.rec_seq = b + 1;
    block.rec_time = uint32_t((t0_us + tick * 40000) / 1000000);
    uint64_t used = 24;  // end marker
    for (;;) {
      std::vector<FramePlan> tick_frames;
      for (uint32_t ch = 0; ch < 4; ++ch) {
        rng = rng * 1103515245u + 12345u;
        const bool key = tick % 25 == 0;
        const uint32_t size = key ? 150000 + (rng >> 20) : 20000 + (rng >> 16) % 30000;
        FramePlan f = MakeFrame(0, key ? 1 : 0, ch, size, rng);
        f.pts_us = t0_us + tick * 40000;
        tick_frames.push_back(std::move(f));
      }
      FramePlan audio = MakeFrame(0, 3, 0, 320, uint32_t(tick));
      audio.pts_us = t0_us + tick * 40000;
      tick_frames.push_back(std::move(audio));
      uint64_t need = 0;
      for (const FramePlan& f : tick_frames) need += 24 + f.payload.size();
      if (used + need > area) break;
      used += need;
      for (FramePlan& f : tick_frames) block.frames.push_back(std::move(f));
      ++tick;
    }
    BlockLayout layout;
    if (!writer.WriteBlock(b, block, &layout)) return false;
    img->frame_bytes.push_back(layout.frame_area_end);
    img->frames += block.frames.size();
    img->total += layout.frame_area_end;
  }
  return true;
}

// Drops the image's pages from the page cache, so the next pass reads the device.
void DropCache(const Image& img) {
  const int fd = open(img.path.c_str(), O_RDONLY);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

double PreadLoop(const Image& img) {
  const int fd = open(img.path.c_str(), O_RDONLY);
  std::vector<uint8_t> buf(1 << 20);
  uint64_t sum = 0;
  const double start = Now();
  for (uint32_t b = 0; b < img.blocks; ++b) {
    const uint64_t base = kBlocksStart + uint64_t(b) * kBlockSize + kHeadArea;
    for (uint64_t done = 0; done < img.frame_bytes[b];) {
      const size_t n = size_t(std::min<uint64_t>(buf.size(), img.frame_bytes[b] - done));
      if (pread(fd, buf.data(), n, off_t(base + done)) != ssize_t(n)) return -1;
      sum += buf[0];
      done += n;
    }
  }
  const double t = Now() - start;
  close(fd);
  if (sum == 0xFFFFFFFFFFFFull) std::printf(" ");
  return t;
}

struct LibResult {
  double seconds = -1;
  uint64_t frames = 0;
  uint64_t bytes = 0;
  size_t session_heap = 0;  // after the handle and the session are open
  size_t peak_heap = 0;     // largest heap in use during the reads, payload included
  uint32_t largest_payload = 0;
};

LibResult LibraryRead(const Image& img) {
  LibResult r;
  const size_t before = HeapInUse();
  const uint64_t length = kBlocksStart + uint64_t(img.blocks) * kBlockSize + 0x800000;
  const double start = Now();
  CReadDisk* h = DR_Read_Init(img.path.c_str(), 0, length);
  if (!h) return r;
  for (uint32_t b = 0; b < img.blocks; ++b) {
    ReadSession* s = DR_StartUnitRead(h, b);
    for (;;) {
      FrameInfo_t info;
      unsigned char* payload = nullptr;
      const int32_t code = DR_ReadUnitFrame(h, s, &info, &payload);
      if (code == 0) {
        ++r.frames;
        r.bytes += 24 + info.Length;
        if (info.Length > r.largest_payload) r.largest_payload = info.Length;
        if ((r.frames & 255) == 1) {
          const size_t now = HeapInUse() - before;
          if (now > r.peak_heap) r.peak_heap = now;
          if (r.session_heap == 0) r.session_heap = now - info.Length;
        }
      }
      DR_FreeFrame(&payload);
      if (code != 0) break;
    }
    DR_StopUnitRead(h, s);
  }
  DR_Read_Quit(h);
  r.seconds = Now() - start;
  return r;
}

// Four one-channel sessions per block, read a frame at a time in turn. Each session
// follows its recording into the next block up to that channel's first key frame there,
// so a few frames are read twice; the rate counts the bytes delivered.
LibResult ChannelSessionsRead(const Image& img) {
  LibResult r;
  const uint64_t length = kBlocksStart + uint64_t(img.blocks) * kBlockSize + 0x800000;
  const double start = Now();
  CReadDisk* h = DR_Read_Init(img.path.c_str(), 0, length);
  CSearchDisk* search = DR_Search_Init(img.path.c_str(), 0, length);
  if (!h || !search) return r;
  for (uint32_t b = 0; b < img.blocks; ++b) {
    DR_RecordList records;
    DR_SearchUnit(search, b, &records, nullptr);
    std::vector<ReadSession*> sessions;
    for (auto* node = records.head; node; node = node->next) {
      if (node->item.Channel < 4) sessions.push_back(DR_StartRead(h, 0, &node->item));
    }
    DR_FreeSearch(&records);
    for (size_t open = sessions.size(); open > 0;) {
      for (ReadSession*& s : sessions) {
        if (!s) continue;
        FrameInfo_t info;
        unsigned char* payload = nullptr;
        const int32_t code = DR_ReadFrame(h, s, &info, &payload);
        DR_FreeFrame(&payload);
        if (code == 0) {
          ++r.frames;
          r.bytes += 24 + info.Length;
          continue;
        }
        DR_StopRead(h, s);
        s = nullptr;
        --open;
      }
    }
  }
  DR_Search_Quit(search);
  DR_Read_Quit(h);
  r.seconds = Now() - start;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp";
  const uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1100;
  Image img;
  img.path = folder + "/trevask_bench_" + std::to_string(getpid()) + ".img";
  std::printf("generating %llu MiB of frames in %s ...\n", (unsigned long long)mib, img.path.c_str());
  const double g0 = Now();
  if (!Generate(&img, mib << 20)) {
    std::fprintf(stderr, "could not write the image\n");
    unlink(img.path.c_str());
    return 1;
  }
  std::printf("  %u blocks of 256 MiB, %llu frames, %.1f MiB of frame data, %.1f s\n", img.blocks,
              (unsigned long long)img.frames, double(img.total) / (1 << 20), Now() - g0);

  struct Pass {
    double pread = 1e9;
    LibResult lib;
    LibResult channels;
  } hot, cold;
  for (int round = 0; round < 5; ++round) {
    for (bool from_device : {false, true}) {
      Pass& pass = from_device ? cold : hot;
      if (from_device) DropCache(img);
      const double p = PreadLoop(img);
      if (from_device) DropCache(img);
      const LibResult l = LibraryRead(img);
      if (from_device) DropCache(img);
      const LibResult c = ChannelSessionsRead(img);
      if (p > 0 && p < pass.pread) pass.pread = p;
      if (l.seconds > 0 && (pass.lib.seconds < 0 || l.seconds < pass.lib.seconds)) pass.lib = l;
      if (c.seconds > 0 && (pass.channels.seconds < 0 || c.seconds < pass.channels.seconds)) pass.channels = c;
      if (l.frames != img.frames || l.bytes != img.total) {
        std::fprintf(stderr, "library read %llu of %llu frames\n", (unsigned long long)l.frames,
                     (unsigned long long)img.frames);
        unlink(img.path.c_str());
        return 1;
      }
    }
  }
  unlink(img.path.c_str());
  const double mb = double(img.total) / 1e6;
  for (const Pass* pass : {&cold, &hot}) {
    std::printf("%s\n", pass == &cold ? "from the device (image dropped from the page cache before each pass):"
                                       : "from the page cache (memory-bound):");
    std::printf("  plain pread loop (1 MiB reads): %8.0f MB/s\n", mb / pass->pread);
    std::printf("  DR_ReadUnitFrame, every frame:  %8.0f MB/s  (%.2f of the pread loop)\n", mb / pass->lib.seconds,
                pass->pread / pass->lib.seconds);
    const double cmb = double(pass->channels.bytes) / 1e6;
    std::printf("  for information, 4 one-channel DR_ReadFrame sessions in turn: %8.0f MB/s (%.2f of the pread "
                "loop's rate, %llu frames)\n",
                cmb / pass->channels.seconds, (cmb / pass->channels.seconds) / (mb / pass->pread),
                (unsigned long long)pass->channels.frames);
  }
  const LibResult& best = hot.lib;
  std::printf("read session heap: %.0f KiB open, %.0f KiB peak with a payload (largest payload %.0f KiB)\n",
              double(best.session_heap) / 1024, double(best.peak_heap) / 1024, double(best.largest_payload) / 1024);
  return 0;
}
