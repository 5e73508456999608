#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/audio/AudioBuf.h"
#include "platform/debug_output.h"
#include "tests/media_engine/audio/disk_sound.h"
#include "tests/support/wait_for.h"

namespace {

// Counts the trace lines that equal `line`, from any thread.
class TraceCount {
 public:
  explicit TraceCount(std::string line) : line_(std::move(line)) { plat::SetDebugSink(&TraceCount::Sink, this); }
  ~TraceCount() { plat::SetDebugSink(nullptr, nullptr); }
  int count() const { return count_.load(); }

 private:
  static void Sink(const char* text, void* user) {
    auto* self = static_cast<TraceCount*>(user);
    if (self->line_ == text) self->count_.fetch_add(1);
  }
  std::string line_;
  std::atomic<int> count_{0};
};

std::vector<uint8_t> Bytes(int n, int first) {
  std::vector<uint8_t> b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(first + i);
  return b;
}

// A write that does not fit is refused whole; a read of more than is queued takes nothing and
// traces; what is read comes out in order across the ring's end.
TEST(AudioBuf, RefusesShortSpaceAndTracesShortReads) {
  TraceCount failed("CAudioBuf::Read Failed");
  CAudioBuf buf(4, 3);
  EXPECT_EQ(buf.Size(), 12);
  EXPECT_EQ(buf.Queued(), 0);
  std::vector<uint8_t> out(12, 0xEE);

  EXPECT_EQ(buf.Read(out.data(), 1), 0);
  EXPECT_EQ(failed.count(), 1);
  EXPECT_EQ(buf.Write(Bytes(8, 1).data(), 8), 1);
  EXPECT_EQ(buf.Write(Bytes(5, 9).data(), 5), 0);  // 4 free
  EXPECT_EQ(buf.Queued(), 8);
  EXPECT_EQ(buf.Read(out.data(), 9), 0);
  EXPECT_EQ(failed.count(), 2);
  EXPECT_EQ(buf.Queued(), 8);

  EXPECT_EQ(buf.Read(out.data(), 6), 6);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), Bytes(6, 1));
  EXPECT_EQ(buf.Write(Bytes(10, 9).data(), 10), 1);  // wraps: 12 queued, the ring full
  EXPECT_EQ(buf.Write(Bytes(1, 0).data(), 1), 0);
  EXPECT_EQ(buf.Read(out.data(), 12), 12);
  EXPECT_EQ(out, Bytes(12, 7));
  EXPECT_EQ(buf.Queued(), 0);
  EXPECT_EQ(failed.count(), 2);

  EXPECT_EQ(buf.Write(nullptr, 4), 0);
  EXPECT_EQ(buf.Write(out.data(), 0), 0);
  EXPECT_EQ(buf.Read(nullptr, 4), 0);
}

TEST(AudioBuf, SizesThatGiveNoRing) {
  TraceCount failed("CAudioBuf::Read Failed");
  struct Case {
    int32_t block_size, block_count;
  };
  for (const Case& c : {Case{0, 4}, Case{4, 0}, Case{-4, -4}, Case{65536, 65536}}) {
    CAudioBuf buf(c.block_size, c.block_count);
    EXPECT_EQ(buf.Size(), 0) << c.block_size << " x " << c.block_count;
    uint8_t byte = 1;
    EXPECT_EQ(buf.Write(&byte, 1), 0);
    EXPECT_EQ(buf.Read(&byte, 1), 0);
  }
  EXPECT_EQ(failed.count(), 4);
}

// A writer and a reader on two threads, each in pieces of its own sizes and retrying what
// was refused: every byte comes out once and in order.
TEST(AudioBuf, WriterAndReaderThreads) {
  TraceCount failed("CAudioBuf::Read Failed");  // short reads are expected here
  CAudioBuf buf(160, 4);
  constexpr int kTotal = 200000;
  // Between looks the thread only yields: the other side frees or fills room at once.
  const auto yield = [] { std::this_thread::yield(); };
  const qortest::Seconds limit(20);
  std::thread writer([&buf, yield, limit] {
    int sent = 0;
    for (int piece = 1; sent < kTotal; piece = piece % 97 + 1) {
      const int n = piece < kTotal - sent ? piece : kTotal - sent;
      const std::vector<uint8_t> bytes = Bytes(n, sent);
      const bool written = qortest::WaitFor([&] { return buf.Write(bytes.data(), n) == 1; }, limit, yield);
      if (!written) return;
      sent += n;
    }
  });
  int received = 0;
  bool in_order = true;
  for (int piece = 1; received < kTotal && in_order; piece = piece % 131 + 1) {
    const int n = piece < kTotal - received ? piece : kTotal - received;
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    if (!qortest::WaitFor([&] { return buf.Read(bytes.data(), n) == n; }, limit, yield)) break;
    in_order = bytes == Bytes(n, received);
    received += n;
  }
  writer.join();
  EXPECT_TRUE(in_order) << "at byte " << received;
  EXPECT_EQ(received, kTotal);
  EXPECT_EQ(buf.Queued(), 0);
}

}  // namespace
