// The conversion exports: argument checks, how the mask maps sources to paths and channel
// indexes, sizes reported before a failing source, start and stop states, exports called
// from inside the callback, and a soak of starts and stops from two threads.
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/api/Vorpex.h"
#include "tests/media_engine/convert/convert_fixture.h"
#include "tests/support/test_support.h"

using namespace convtest;
using qortest::AccessUnit;

namespace {

// A 16-row table of fixed-width paths, one row per mask bit, held as the contiguous
// char[16][MAX_PATH] block the open export takes.
struct PathTable {
  std::vector<char> bytes = std::vector<char>(16 * MAX_PATH, 0);
  // Copying at most MAX_PATH - 1 bytes leaves the row's last byte zero from the initial fill, so a
  // long path is cut but still terminated.
  void Set(int bit, const std::string& path) { std::strncpy(&bytes[static_cast<size_t>(bit) * MAX_PATH], path.c_str(), MAX_PATH - 1); }
  const char (*get() const)[MAX_PATH] { return reinterpret_cast<const char(*)[MAX_PATH]>(bytes.data()); }
};

TEST(ConvertExports, ArgumentChecks) {
  EXPECT_EQ(ASF_SetConvertCallBack(nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(ASF_StartConvert(nullptr, 0, 0, "x.avi", 5000), 1);
  EXPECT_EQ(ASF_StopConvert(nullptr), 1);
  EXPECT_EQ(ASF_CloseConvert(nullptr), 1);

  PathTable t;
  t.Set(0, AddMemStream("a", ColourSource("red", 64, 48, 5)));
  int32_t w[10], h[10];
  // The sentinel shows that each refused open below leaves the caller's handle as it was.
  ASF_HANDLE handle = reinterpret_cast<ASF_HANDLE>(0x1234);
  const PwdItem_t* no_passwords = nullptr;
  // Refused in order: a count of 0, a negative count, no path table, no widths, no heights, no
  // handle slot, and a password count of 2 with no password list.
  EXPECT_EQ(ASF_OpenConvert(t.get(), 0, 0, 0, nullptr, 0, w, h, &handle, 1), 1);
  EXPECT_EQ(ASF_OpenConvert(t.get(), -3, 0, 0, nullptr, 0, w, h, &handle, 1), 1);
  EXPECT_EQ(ASF_OpenConvert(nullptr, 1, 0, 0, nullptr, 0, w, h, &handle, 1), 1);
  EXPECT_EQ(ASF_OpenConvert(t.get(), 1, 0, 0, nullptr, 0, nullptr, h, &handle, 1), 1);
  EXPECT_EQ(ASF_OpenConvert(t.get(), 1, 0, 0, nullptr, 0, w, nullptr, &handle, 1), 1);
  EXPECT_EQ(ASF_OpenConvert(t.get(), 1, 0, 0, nullptr, 0, w, h, nullptr, 1), 1);
  EXPECT_EQ(ASF_OpenConvert(t.get(), 1, 0, 0, no_passwords, 2, w, h, &handle, 1), 1);
  EXPECT_EQ(handle, reinterpret_cast<ASF_HANDLE>(0x1234));
  // No factory call was logged, so every refusal happened before any source was opened.
  EXPECT_TRUE(MemOpens().empty());

  ASSERT_EQ(ASF_OpenConvert(t.get(), 1, 0, 0, nullptr, 0, w, h, &handle, 1), 0);
  EXPECT_EQ(ASF_StopConvert(handle), 0);  // never started
  EXPECT_EQ(ASF_StartConvert(handle, 0, 160, nullptr, 5000), 1);
  qortest::ScratchDir dir("export_args");
  // An output path inside a directory that does not exist makes the start fail with 1.
  EXPECT_EQ(ASF_StartConvert(handle, 0, 160, (dir.path() + "/missing/x.avi").c_str(), 5000), 1);
  const std::string out = dir.File("x.avi");
  ASSERT_EQ(ASF_StartConvert(handle, 0, 160, out.c_str(), 5000), 0);
  EXPECT_EQ(ASF_StartConvert(handle, 0, 160, out.c_str(), 5000), 1);  // started already
  EXPECT_EQ(ASF_StopConvert(handle), 0);
  // A second stop of an already stopped handle is also 0.
  EXPECT_EQ(ASF_StopConvert(handle), 0);
  EXPECT_EQ(ASF_CloseConvert(handle), 0);
  // Empties the stream map and the open log so the next test starts clean.
  ClearMemStreams();
}

// A start after a run ended and was stopped runs like the first: the same chunks again.
TEST(ConvertExports, StartAfterStopRunsLikeTheFirst) {
  PathTable t;
  t.Set(0, AddMemStream("again", ColourSource("yellow", 64, 48, 40)));
  qortest::ScratchDir dir("export_again");
  // The whole check runs once copying (0) and once re-encoding (1).
  for (const int32_t reencode : {0, 1}) {
    int32_t w[10], h[10];
    ASF_HANDLE handle = nullptr;
    ASSERT_EQ(ASF_OpenConvert(t.get(), 1, reencode, 0, nullptr, 0, w, h, &handle, 1), 0);
    std::vector<size_t> chunks;
    for (int run = 0; run < 2; ++run) {
      // A fresh Reports for each run, so each run's final report is read on its own.
      Reports reports;
      ASF_SetConvertCallBack(handle, &reports, &Reports::CallBack);
      const std::string out = dir.File("r" + std::to_string(run) + ".avi");
      // A span that ends before the recording: its end-limit frame goes back to the pool.
      ASSERT_EQ(ASF_StartConvert(handle, 400, 1000, out.c_str(), 5000), 0);
      ASSERT_TRUE(reports.WaitEnd(std::chrono::seconds(30)));
      EXPECT_EQ(reports.Get().back().kind, 1);
      EXPECT_EQ(ASF_StartConvert(handle, 400, 1000, out.c_str(), 5000), 1);  // ended, not stopped
      EXPECT_EQ(ASF_StopConvert(handle), 0);
      const AviFile f = ReadAvi(out);
      ExpectConsistent(f);
      chunks.push_back(f.Video().size());
    }
    // Both runs are written to separate files and compared after the loop, so any state the first
    // run leaves that changes the second shows as a different chunk count.
    EXPECT_EQ(chunks[0], chunks[1]) << reencode;
    EXPECT_GT(chunks[0], 10u);
    EXPECT_EQ(ASF_CloseConvert(handle), 0);
  }
  ClearMemStreams();
}

TEST(ConvertExports, MaskMapsSourcesToPaths) {
  PathTable t;
  // The table points each bit at a stream; the streams are registered again per case because
  // ClearMemStreams also empties the map.
  for (int bit = 0; bit < 16; ++bit) t.Set(bit, AddMemStream("bit" + std::to_string(bit), ColourSource("red", 64, 48, 3)));
  struct Case {
    uint32_t mask;
    int32_t count;
    std::vector<int32_t> bits;  // channel index (and path) of each source
  };
  // Each case lists, in open order, the bit each source gets: mask 0x0A (bits 1 and 3) with count
  // 2 gives 1 and 3, count 3 reuses bit 3 for the extra source, an empty mask gives bit 0 to every
  // source, and 0x8000 gives bit 15.
  const Case cases[] = {
      {0x0A, 2, {1, 3}},
      {0x0A, 3, {1, 3, 3}},
      {0x0, 2, {0, 0}},
      {0xFFF, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // a count of 12 is taken as 10
      {0x8000, 1, {15}},
  };
  for (const Case& c : cases) {
    ClearMemStreams();
    for (int bit = 0; bit < 16; ++bit) AddMemStream("bit" + std::to_string(bit), ColourSource("red", 64, 48, 3));
    int32_t w[12], h[12];
    // Slots start at -1 so those the open does not fill stay visibly untouched.
    std::fill(w, w + 12, -1);
    std::fill(h, h + 12, -1);
    ASF_HANDLE handle = nullptr;
    ASSERT_EQ(ASF_OpenConvert(t.get(), c.count, 0, 0, nullptr, 0, w, h, &handle, c.mask), 0) << c.mask;
    const auto opens = MemOpens();
    // MemOpens logs each factory call with its channel index and path, so its order shows which
    // bit served each source.
    ASSERT_EQ(opens.size(), c.bits.size()) << c.mask;
    for (size_t i = 0; i < opens.size(); ++i) {
      EXPECT_EQ(opens[i].first, c.bits[i]) << c.mask << " source " << i;
      EXPECT_EQ(opens[i].second, "mem:bit" + std::to_string(c.bits[i])) << c.mask << " source " << i;
      EXPECT_EQ(w[i], 64);
      EXPECT_EQ(h[i], 48);
    }
    // Only one slot per source is written; in the count-12 case that is 10, leaving slots 10 and
    // 11 at -1.
    for (size_t i = opens.size(); i < 12; ++i) EXPECT_EQ(w[i], -1) << i;
    EXPECT_EQ(ASF_CloseConvert(handle), 0);
  }
  ClearMemStreams();
}

TEST(ConvertExports, FailingSourceKeepsTheSizesBeforeIt) {
  PathTable t;
  t.Set(0, AddMemStream("ok", ColourSource("red", 88, 72, 3)));
  // The second source opens with the password-needed result and the third path names no registered
  // stream, so the factory returns null for it.
  MemStream locked = ColourSource("red", 64, 48, 3);
  locked.open_result = kRecOpenNeedPassword;
  t.Set(1, AddMemStream("locked", locked));
  t.Set(2, "mem:missing");
  // Mask 0x3 (bits 0 and 1) meets the locked source second and expects 3; mask 0x5 (bits 0 and 2)
  // meets the missing path second and expects 1.
  for (const auto& c : {std::pair<uint32_t, int32_t>{0x3, 3}, std::pair<uint32_t, int32_t>{0x5, 1}}) {
    int32_t w[10], h[10];
    std::fill(w, w + 10, -1);
    std::fill(h, h + 10, -1);
    ASF_HANDLE handle = reinterpret_cast<ASF_HANDLE>(0x99);
    EXPECT_EQ(ASF_OpenConvert(t.get(), 2, 0, 0, nullptr, 0, w, h, &handle, c.first), c.second);
    EXPECT_EQ(handle, reinterpret_cast<ASF_HANDLE>(0x99));
    // Either way the first source's 88x72 is already written to slot 0 while slot 1 and the handle
    // stay as they were.
    EXPECT_EQ(w[0], 88);
    EXPECT_EQ(h[0], 72);
    EXPECT_EQ(w[1], -1);
  }
  ClearMemStreams();
}

// From inside the callback every export refuses (1) and the run goes on to its end.
TEST(ConvertExports, ExportsInsideTheCallbackRefuse) {
  PathTable t;
  t.Set(0, AddMemStream("cb", ColourSource("green", 64, 48, 30)));
  // The counters are atomic because the test thread reads them while the callback updates them.
  struct Ctx {
    ASF_HANDLE handle = nullptr;
    const char (*paths)[MAX_PATH] = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> refused{0};
    std::atomic<int> last_kind{-1};
  } ctx;
  ctx.paths = t.get();
  int32_t w[10], h[10];
  ASSERT_EQ(ASF_OpenConvert(t.get(), 1, 0, 0, nullptr, 0, w, h, &ctx.handle, 1), 0);
  auto callback = [](int32_t kind, int32_t, void* user) -> int32_t {
    Ctx* c = static_cast<Ctx*>(user);
    int32_t ww[10], hh[10];
    ASF_HANDLE other = nullptr;
    // Five exports are tried on every call, so a call that is refused by all of them adds 5; the
    // check below compares refused with 5 per call.
    const int refused = (ASF_StopConvert(c->handle) == 1) + (ASF_CloseConvert(c->handle) == 1) +
                        (ASF_StartConvert(c->handle, 0, 0, "/tmp/never.avi", 5000) == 1) +
                        (ASF_SetConvertCallBack(c->handle, nullptr, nullptr) == 1) +
                        (ASF_OpenConvert(c->paths, 1, 0, 0, nullptr, 0, ww, hh, &other, 1) == 1);
    c->refused += refused;
    ++c->calls;
    c->last_kind = kind;
    return 0;
  };
  ASSERT_EQ(ASF_SetConvertCallBack(ctx.handle, &ctx, callback), 0);
  qortest::ScratchDir dir("export_callback");
  // The end 29 * 40 ms is the last of the 30 frames at 40 ms spacing, so the run can reach its
  // end.
  ASSERT_EQ(ASF_StartConvert(ctx.handle, 0, 29 * 40, dir.File("c.avi").c_str(), 5000), 0);
  // Waits for the nonzero final report; kind 1 shows the run reached its end despite the refused
  // calls.
  EXPECT_TRUE(qortest::WaitFor([&] { return ctx.last_kind.load() > 0; }));
  EXPECT_EQ(ctx.last_kind.load(), 1);
  EXPECT_EQ(ctx.refused.load(), 5 * ctx.calls.load());
  EXPECT_EQ(ASF_CloseConvert(ctx.handle), 0);
  ClearMemStreams();
}

// Starts and stops of two handles, stops from a second thread, the callback set while
// runs go on: every run ends with exactly one final report.
TEST(ConvertExports, SoakOfStartsAndStops) {
  MemStream s = ColourSource("cyan", 64, 48, 50);
  ASSERT_EQ(s.frames.size(), 50u);
  // 300 us per read makes a run of 50 frames take about 15 ms, so the random stop delays of 0 to
  // 14 ms can land inside it.
  s.read_delay_us = 300;
  PathTable t;
  t.Set(0, AddMemStream("soak", s));
  qortest::ScratchDir dir("export_soak");
  ASF_HANDLE handles[2] = {};
  Reports reports[2];
  for (int k = 0; k < 2; ++k) {
    int32_t w[10], h[10];
    // k is passed as the re-encode argument: handle 0 copies, handle 1 re-encodes.
    ASSERT_EQ(ASF_OpenConvert(t.get(), 1, k, 0, nullptr, 0, w, h, &handles[k], 1), 0);
  }
  std::mt19937 rng(7);
  int starts[2] = {0, 0};
  for (int round = 0; round < 12; ++round) {
    for (int k = 0; k < 2; ++k) {
      // The callback is set before every start, while the stopper thread sets handle 1's callback
      // again during its run.
      ASF_SetConvertCallBack(handles[k], &reports[k], &Reports::CallBack);
      const std::string out = dir.File("soak" + std::to_string(k) + ".avi");
      // Start points are random in 0 to 999 ms; every start is expected to succeed because the
      // previous round stopped both handles.
      if (ASF_StartConvert(handles[k], static_cast<int32_t>(rng() % 1000), s.duration_ms, out.c_str(), 5000) == 0)
        ++starts[k];
    }
    const int delay_ms = static_cast<int>(rng() % 15);
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
      ASF_StopConvert(handles[0]);
      ASF_SetConvertCallBack(handles[1], &reports[1], &Reports::CallBack);
    });
    // Handle 1 is stopped at once from this thread and handle 0 after the random delay from the
    // other, then handle 0 is stopped again here after the join.
    ASF_StopConvert(handles[1]);
    stopper.join();
    ASF_StopConvert(handles[0]);
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(ASF_CloseConvert(handles[k]), 0);
    EXPECT_EQ(starts[k], 12);
    int ends = 0;
    // Counts final reports: each successful start must give exactly one nonzero report, however
    // early or from whichever thread it was stopped.
    for (const Report& r : reports[k].Get()) ends += r.kind != 0;
    EXPECT_EQ(ends, starts[k]) << k;
  }
  ClearMemStreams();
}

}  // namespace
