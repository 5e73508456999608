// Whole-disk search as the player runs it: DR_GetUnitList, then DR_SearchUnit on every
// unit. Printed beside a plain pread loop that reads only what the format requires per
// block (head, tail with extended tail, index counts, segment and event arrays): the
// ratio of the two times, bytes and reads is the figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/le_bytes.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/search/SearchDisk.h"
#include "tests/disk_reader/search/search_image.h"

using namespace searchtest;

namespace {

constexpr uint32_t kBlocks = 1200;
// Index 700 holds the newest block and 701 the oldest: by the formula below, i = 700 gives age
// (700 + 1200 - 700 - 1) % 1200 = 1199 and i = 701 gives age 0.
constexpr uint32_t kNewest = 700;  // the ring has wrapped
// Each measurement keeps the fastest of this many rounds.
constexpr int kRounds = 20;

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Builds one part where each block is 3600 s of record time after the next older one. Each block
// has three segments per channel on four channels, one key-frame entry per segment and four
// events.
Part MakePart() {
  Part p;
  p.blk_size = 0x10000;
  for (uint32_t i = 0; i < kBlocks; ++i) {
    const uint32_t age = (i + kBlocks - kNewest - 1) % kBlocks;  // 0 = oldest
    Block b;
    b.rec_seq = 1000 + age;
    b.rec_time = 1600000000 + age * 3600;
    b.chn_bitmap = 0xF;
    for (uint32_t ch = 0; ch < 4; ++ch) {
      for (uint32_t g = 0; g < 3; ++g) {
        const uint32_t s = b.rec_time + g * 1200;
        b.segs[ch].push_back({s, s + 1100, g * 1000, g * 1000 + 900, 50000000});
        b.iframes[ch].push_back({int64_t(s) * 1000000, g * 1000});
      }
    }
    // Event e carries bit e and a time in microseconds, 100 s plus 600 s per event after the
    // block's record time.
    for (uint32_t e = 0; e < 4; ++e) b.events.push_back({1ull << e, int64_t(b.rec_time + 100 + e * 600) * 1000000, 0});
    b.tail_start = b.rec_time;
    b.tail_end = b.rec_time + 3500;
    p.blocks.push_back(b);
  }
  // These two bad bits are the two flagged blocks the summary line reports.
  p.bad_bits = {17, 500};
  return p;
}

struct Run {
  double seconds = 1e9;
  uint64_t reads = 0;
  uint64_t bytes = 0;
  int32_t records = 0;
};

// Every round opens its own handle, so the search init, the unit list and each unit's search all
// count in the time.
Run SearchWholeDisk(const std::string& img, uint64_t length) {
  Run best;
  for (int round = 0; round < kRounds; ++round) {
    const double t0 = Now();
    CSearchDisk* h = DR_Search_Init(img.c_str(), 0, length);
    CCommList<UnitItem_t> units;
    DR_GetUnitList(h, &units);
    int32_t records_total = 0;
    for (auto* u = units.head; u; u = u->next) {
      CCommList<RecordItem_t> records;
      CCommList<EventItem_t> events;
      records_total += DR_SearchUnit(h, u->item.UnitIndex, &records, &events);
      DR_FreeSearchUnit(&records, &events);
    }
    DR_FreeUnitList(&units);
    const double t = Now() - t0;
    // The I/O counters are read through the handle before DR_Search_Quit releases it.
    const trevask::PartIo& io = reinterpret_cast<trevask::CSearchDisk*>(h)->part().io();
    // Reads and bytes are replaced only together with a faster time, so all three figures come
    // from one round.
    if (t < best.seconds) best = {t, io.read_calls(), io.read_bytes(), records_total};
    DR_Search_Quit(h);
  }
  return best;
}

// Head, tail + extended tail, counts, and the segment and event arrays of every block.
Run PlainPreadLoop(const std::string& img, const Part& p) {
  Run best;
  const uint64_t x = IndexOffset(p);
  std::vector<uint8_t> buf(1 << 20);
  for (int round = 0; round < kRounds; ++round) {
    const int fd = ::open(img.c_str(), O_RDONLY);
    Run r;
    const double t0 = Now();
    // Each call counts as a read, with its full requested size, even when pread comes up short.
    auto rd = [&](uint64_t at, size_t n) {
      ++r.reads;
      r.bytes += n;
      return ::pread(fd, buf.data(), n, off_t(at)) == ssize_t(n);
    };
    for (uint32_t i = 0; i < kBlocks; ++i) {
      const uint64_t base = kFirstBlock + uint64_t(i) * p.blk_size;
      // These are the block head (840 bytes) and the 32-byte tail that starts 512 bytes before the
      // block's end.
      rd(base, 840);
      rd(base + p.blk_size - 512, 32);
      // Without the 260-byte count area the array sizes are unknown, so the block's arrays are
      // skipped.
      if (!rd(base + x, 260)) continue;
      uint64_t iframes = 0, segs = 0;
      // The count area holds 32 key-frame counts, then 32 segment counts, then the event count at
      // byte 256.
      for (int c = 0; c < 32; ++c) {
        iframes += le::U32(&buf[4 * c]);
        segs += le::U32(&buf[4 * (32 + c)]);
      }
      const uint64_t events = le::U32(&buf[256]);
      // Key-frame entries (16 bytes each) are skipped. Segments (20 bytes) and events (24 bytes)
      // come in one read: 12 entries skip 192 bytes, and 12 segments plus 4 events read 336 bytes.
      rd(base + x + 260 + iframes * 16, size_t(segs * 20 + events * 24));
    }
    r.seconds = Now() - t0;
    ::close(fd);
    if (r.seconds < best.seconds) best = r;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const std::string img = dir + "/trevask_search_bench.img";
  const Part p = MakePart();
  if (!WriteImage(img, p)) {
    std::fprintf(stderr, "cannot write %s\n", img.c_str());
    return 1;
  }
  const Run lib = SearchWholeDisk(img, PartBytes(p));
  const Run plain = PlainPreadLoop(img, p);
  std::printf("whole-disk search, %u blocks (ring wrapped, 2 flagged), %d records\n", kBlocks, lib.records);
  std::printf("  library : %8.2f ms  %7.1f bytes/block  %6.2f reads/block  (%llu reads)\n", lib.seconds * 1e3,
              double(lib.bytes) / kBlocks, double(lib.reads) / kBlocks, (unsigned long long)lib.reads);
  std::printf("  pread   : %8.2f ms  %7.1f bytes/block  %6.2f reads/block  (%llu reads)\n", plain.seconds * 1e3,
              double(plain.bytes) / kBlocks, double(plain.reads) / kBlocks, (unsigned long long)plain.reads);
  // Ratios above 1 mean the library spent more time, bytes or reads than the plain loop.
  std::printf("  ratio   : time %.2f  bytes %.2f  reads %.2f\n", lib.seconds / plain.seconds,
              double(lib.bytes) / double(plain.bytes), double(lib.reads) / double(plain.reads));
  std::remove(img.c_str());
  return 0;
}
