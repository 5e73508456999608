// The BSD container routines: the layout against a file laid out from the format's
// tables, the section checks, bounded reads, the index steps, the writer's limits, the
// repair and the head update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "media_engine/RFile/BSD/jy_wqk_file.h"
#include "tests/media_engine/rfile/bsd_fixture.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/test_support.h"

using namespace bsdtest;
using qortest::Patch32;
using qortest::Patch64;
using qortest::PatchFile;
using qortest::ReadFileBytes;
using qortest::ScratchDir;
using qortest::TruncateFile;
using qortest::WriteFileBytes;

namespace {

// Reads a little-endian 32-bit value at byte offset at; for example, bytes 10 27 00 00 give 0x2710
// = 10000. The top byte is widened to uint32_t before its 24-bit shift, so a byte of 0x80 or more
// does not shift into an int's sign bit. The caller keeps at + 3 inside b.
uint32_t Le32(const std::vector<uint8_t>& b, int64_t at) {
  const size_t i = static_cast<size_t>(at);
  return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (static_cast<uint32_t>(b[i + 3]) << 24);
}

// Owns one read handle. The constructor opens with the plain or the scanning routine and keeps the
// answer in result. The destructor closes only a handle that was handed out. Next and All read
// into the shared buffer buf, which the tests' direct index-step calls also borrow.
struct Reader {
  jy_wqk_hand_t* h = nullptr;
  const jy_wqk_file_info_t* head = nullptr;
  // The open routine's answer. The tests expect 0 for an opened file, -2 when the plain open finds
  // a file that reads as not closed, and -1 for the other damage they check.
  int32_t result;
  explicit Reader(const std::string& path, bool scan = false)
      : result(scan ? jy_wqk_read_open_scan(&h, path.c_str(), &head) : jy_wqk_read_open(&h, path.c_str(), &head)) {}
  ~Reader() {
    if (h) jy_wqk_close(h);
  }
  // Returns the read routine's answer unchanged. Only on 0 does it copy the first len bytes of buf
  // into *p, so a failed read leaves *p as it was.
  int32_t Next(BsdPacket* p = nullptr) {
    uint8_t chn;
    int32_t type, len;
    int64_t pts;
    const int32_t r = jy_wqk_read_frame(h, &chn, &type, &len, &pts, buf.data(), static_cast<int64_t>(buf.size()));
    if (r == 0 && p) *p = BsdPacket{chn, type, pts, std::vector<uint8_t>(buf.begin(), buf.begin() + len)};
    return r;
  }
  // Collects packets until Next answers non-zero or 100000 have been read. The cap makes a reader
  // that never stops fail the size checks instead of hanging the test.
  std::vector<BsdPacket> All() {
    std::vector<BsdPacket> out;
    BsdPacket p;
    while (out.size() < 100000 && Next(&p) == 0) out.push_back(p);
    return out;
  }
  // Shared by Next and by the tests' index-step calls, which pass 1 << 16 as its capacity.
  std::vector<uint8_t> buf = std::vector<uint8_t>(1 << 16);
};

// Asserts the count first, so the loop never indexes past got. want must hold at least count
// packets. Each failure is tagged with its index k.
void ExpectSamePackets(const std::vector<BsdPacket>& got, const std::vector<BsdPacket>& want, size_t count) {
  ASSERT_EQ(got.size(), count);
  for (size_t k = 0; k < count; ++k) {
    EXPECT_EQ(got[k].chn, want[k].chn) << k;
    EXPECT_EQ(got[k].type, want[k].type) << k;
    EXPECT_EQ(got[k].pts, want[k].pts) << k;
    EXPECT_EQ(got[k].payload, want[k].payload) << k;
  }
}

// Positions of the packets the index holds, key frames (type 0) and alarms (type 4), in file
// order. For MakeSyntheticBsd's recording that gives the 15 entries the entry test expects of an
// intact file, and the 15 × 28 bytes after which the "garbled zero" cases patch the next tag.
std::vector<size_t> Indexed(const BsdRecording& rec) {
  std::vector<size_t> out;
  for (size_t k = 0; k < rec.packets.size(); ++k)
    if (rec.packets[k].type == 0 || rec.packets[k].type == 4) out.push_back(k);
  return out;
}

// The writer's bytes must equal the layout built from the tables for the same recording. Only the
// two clock values are copied over from the written head: the open time from head offset 1156 and
// the close time from 1160.
TEST(BsdFormat, WriterLaysOutTheFileOfTheTables) {
  ScratchDir dir("bsd_layout");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("w.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  const std::vector<uint8_t> written = ReadFileBytes(path);
  // The file must hold more than 24 + 1164 = 1188 bytes. That covers the last byte read below, at
  // 24 + 1160 + 3 = 1187.
  ASSERT_GT(written.size(), static_cast<size_t>(kHeadAt + 1164));
  // Open and close time are the clock's; everything else is fixed by the recording.
  const std::vector<uint8_t> laid =
      LayBsdFile(rec, true, Le32(written, kHeadAt + 1156), Le32(written, kHeadAt + kHeadCloseTime));
  ASSERT_EQ(written.size(), laid.size());
  size_t first_difference = written.size();
  // Stops at the first differing byte, so a failure names one offset instead of every later byte
  // that moved with it.
  for (size_t i = 0; i < written.size() && first_difference == written.size(); ++i)
    if (written[i] != laid[i]) first_difference = i;
  EXPECT_EQ(first_difference, written.size()) << "first difference at byte " << first_difference;
}

// Reads a file the writer never touched, so the head, the index and the packets are checked
// against the tables alone.
TEST(BsdFormat, ReaderReadsTheLaidOutFile) {
  ScratchDir dir("bsd_laid");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("l.264");
  ASSERT_TRUE(WriteFileBytes(path, LayBsdFile(rec, true, 1700000000, 1700000100)));
  Reader r(path);
  ASSERT_EQ(r.result, 0);
  // The channel mask expects channels 0 to 3 (0xF) and the stream mask stream 0 only (1).
  EXPECT_EQ(r.head->vchn_mask, 0xFu);
  EXPECT_EQ(r.head->record_type, 1);  // alarms were written
  EXPECT_EQ(r.head->stream_type_mask, 1u);
  EXPECT_EQ(r.head->fix_file_flag, rec.fix_file_flag);
  EXPECT_EQ(r.head->chn_arr_len, 4);
  EXPECT_EQ(r.head->chn_arr[3][0], 3);
  EXPECT_EQ(r.head->close_time, 1700000100u);
  EXPECT_EQ(r.head->first_pts, rec.packets[0].pts);
  // The data end is where a packet after the last one would begin: the byte just past the last
  // packet.
  EXPECT_EQ(r.head->data_end, static_cast<uint32_t>(PacketOffset(rec, rec.packets.size())));
  const std::vector<size_t> indexed = Indexed(rec);
  // One entry per key frame or alarm. Each entry points at its packet's header offset and carries
  // its pts.
  ASSERT_EQ(r.h->idx_count, static_cast<int32_t>(indexed.size()));
  for (size_t i = 0; i < indexed.size(); ++i) {
    jy_wqk_packet_header_t e;
    ASSERT_EQ(jy_wqk_index_entry(r.h, static_cast<int32_t>(i), &e), 0);
    EXPECT_EQ(e.offset, static_cast<uint32_t>(PacketOffset(rec, indexed[i])));
    EXPECT_EQ(e.pts, rec.packets[indexed[i]].pts);
  }
  ExpectSamePackets(r.All(), rec.packets, rec.packets.size());
  // No end marker: the end of the file ends reading, at the data end.
  EXPECT_LT(r.Next(), 0);
  EXPECT_FALSE(jy_wqk_before_data_end(r.h));

  // The index steps walk the entries, alarms and every channel's key frames alike.
  r.h->next_idx_offset = 0;
  uint8_t chn;
  int32_t type, len;
  int64_t pts;
  for (size_t i = 0; i < indexed.size(); ++i) {
    ASSERT_EQ(jy_wqk_read_forward_iframe(r.h, &chn, &type, &len, &pts, r.buf.data(), 1 << 16), 0) << i;
    EXPECT_EQ(pts, rec.packets[indexed[i]].pts);
    EXPECT_EQ(std::vector<uint8_t>(r.buf.begin(), r.buf.begin() + len), rec.packets[indexed[i]].payload);
  }
  // A forward step past the last entry answers -1. The backward step then returns the last entry's
  // packet and leaves the cursor on it, at count - 1.
  EXPECT_EQ(jy_wqk_read_forward_iframe(r.h, &chn, &type, &len, &pts, r.buf.data(), 1 << 16), -1);
  ASSERT_EQ(jy_wqk_read_backward_iframe(r.h, &chn, &type, &len, &pts, r.buf.data(), 1 << 16), 0);
  EXPECT_EQ(pts, rec.packets[indexed.back()].pts);
  EXPECT_EQ(r.h->next_idx_offset, static_cast<int32_t>(indexed.size()) - 1);
  // With the cursor at 0, the backward step answers -1.
  r.h->next_idx_offset = 0;
  EXPECT_EQ(jy_wqk_read_backward_iframe(r.h, &chn, &type, &len, &pts, r.buf.data(), 1 << 16), -1);
}

// This layout has close time 0 and an empty idx1. The plain open refuses it with -2 and hands out
// no handle. The scanning open rebuilds the channel mask, the first pts and the index from the
// packets themselves.
TEST(BsdFormat, UnclosedLayoutNeedsTheRepairAndScansAsRepaired) {
  ScratchDir dir("bsd_unclosed");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("u.264");
  ASSERT_TRUE(WriteFileBytes(path, LayBsdFile(rec, false, 1700000000, 0)));
  {
    Reader plain(path);
    EXPECT_EQ(plain.result, -2);
    EXPECT_EQ(plain.h, nullptr);
  }
  Reader scan(path, true);
  ASSERT_EQ(scan.result, 0);
  EXPECT_EQ(scan.head->vchn_mask, 0xFu);
  EXPECT_EQ(scan.head->first_pts, rec.packets[0].pts);
  EXPECT_EQ(scan.h->idx_count, static_cast<int32_t>(Indexed(rec).size()));
  ExpectSamePackets(scan.All(), rec.packets, rec.packets.size());
}

TEST(BsdFormat, ReadsTakeTheBufferCapacity) {
  ScratchDir dir("bsd_capacity");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("c.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  Reader r(path);
  ASSERT_EQ(r.result, 0);
  // Smaller than the first packet's payload, so both reads below must fail without consuming
  // anything.
  uint8_t small[32];
  uint8_t chn;
  int32_t type, len = 0;
  int64_t pts;
  // A longer payload fails without moving and reports its length.
  EXPECT_EQ(jy_wqk_read_frame(r.h, &chn, &type, &len, &pts, small, sizeof small), kWqkBufferTooSmall);
  EXPECT_EQ(len, static_cast<int32_t>(rec.packets[0].payload.size()));
  // pos still names the first packet's header at kDataAt.
  EXPECT_EQ(r.h->pos, kDataAt);
  // The index step fails the same way and keeps its cursor at entry 0.
  EXPECT_EQ(jy_wqk_read_forward_iframe(r.h, &chn, &type, &len, &pts, small, sizeof small), kWqkBufferTooSmall);
  EXPECT_EQ(r.h->next_idx_offset, 0);
  BsdPacket p;
  // The full-size buffer then gets the very first packet, which shows the failed reads moved
  // nothing.
  ASSERT_EQ(r.Next(&p), 0);
  EXPECT_EQ(p.payload, rec.packets[0].payload);
}

// Each case rewrites a sound file and applies one damage. It then checks the plain open's answer,
// and whether the scanning open still opens the file and finds every packet.
TEST(BsdFormat, SectionChecks) {
  ScratchDir dir("bsd_sections");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("s.264");
  // Offset of idx1's length field, right after its four-byte tag: 2072 + 4 = 2076.
  const int64_t idx_len = kIndexTagAt + 4;
  const int64_t head = kHeadAt;
  struct Case {
    const char* name;
    std::function<bool()> damage;
    int32_t open;  // jy_wqk_read_open's result
    bool scans;    // jy_wqk_read_open_scan opens it
  };
  // The head runs from 24 up to the idx1 tag at 2072, 2048 bytes, so a length of 2047 at offset 20
  // is refused. Changing magic bytes 4 to 6 still opens. Zeroed close time, last pts or data end,
  // and idx1 lengths of -28, 30 (not a multiple of 28), 5,240,788 (28 × 187,171) or 0x7FFFFFFF,
  // read as not closed (-2) but scannable. Cuts that end the file before kDataAt leave neither
  // open working.
  const Case cases[] = {
      {"intact", [] { return true; }, 0, true},
      {"empty", [&] { return TruncateFile(path, 0); }, -1, false},
      {"short magic", [&] { return TruncateFile(path, 3); }, -1, false},
      {"magic wqk_ only", [&] { return PatchFile(path, 4, {'x', 'x', 'x'}); }, 0, true},
      {"wrong magic", [&] { return PatchFile(path, 0, {'w', 'q', 'k', '-'}); }, -1, false},
      {"head length", [&] { return Patch32(path, 20, 2047); }, -1, false},
      {"no channel mask", [&] { return Patch64(path, head + kHeadChannelMask, 0); }, -1, false},
      {"no fix flag", [&] { return Patch32(path, head + kHeadFixFlag, 0); }, -1, false},
      {"no chn_arr", [&] { return Patch32(path, head + 128, 0); }, -1, false},
      {"close time 0", [&] { return Patch32(path, head + kHeadCloseTime, 0); }, -2, true},
      {"last pts 0", [&] { return Patch64(path, head + kHeadLastPts, 0); }, -2, true},
      {"data end 0", [&] { return Patch32(path, head + kHeadDataEnd, 0); }, -2, true},
      {"idx1 empty", [&] { return Patch32(path, idx_len, 0); }, -2, true},
      {"idx1 -28", [&] { return Patch32(path, idx_len, static_cast<uint32_t>(-28)); }, -2, true},
      {"idx1 30", [&] { return Patch32(path, idx_len, 30); }, -2, true},
      {"idx1 5,240,788", [&] { return Patch32(path, idx_len, 5240788); }, -2, true},
      {"idx1 0x7FFFFFFF", [&] { return Patch32(path, idx_len, 0x7FFFFFFF); }, -2, true},
      {"garbled zero", [&] { return PatchFile(path, kIndexAt + 28 * 15, {'z', 'e', 'r', '0'}); }, -1, true},
      {"garbled data", [&] { return PatchFile(path, kDataTagAt, {'d', 'a', 't', '4'}); }, -1, true},
      {"data length 0", [&] { return Patch32(path, kDataTagAt + 4, 0); }, -1, true},
      {"cut inside the index", [&] { return TruncateFile(path, kIndexAt + 100); }, -1, false},
      {"cut inside the data tag", [&] { return TruncateFile(path, kDataTagAt + 5); }, -1, false},
  };
  // Every case starts from a freshly written file, so damage never accumulates across cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBsdFile(path, rec));
    ASSERT_TRUE(c.damage());
    {
      Reader r(path);
      EXPECT_EQ(r.result, c.open);
      // A handle is handed out exactly when the open answers 0.
      EXPECT_EQ(r.h != nullptr, c.open == 0);
    }
    Reader s(path, true);
    // The scanning open answers only 0 or -1 here.
    EXPECT_EQ(s.result, c.scans ? 0 : -1);
    if (s.h) {
      // Nothing is lost: the scan finds every packet.
      EXPECT_EQ(s.All().size(), rec.packets.size());
    }
  }
}

// The expected count is the number of the first damaged entry. The index keeps every entry before
// the first one that fails its checks and drops it and all after it.
TEST(BsdFormat, IndexEndsAtTheFirstEntryThatFailsItsChecks) {
  ScratchDir dir("bsd_entries");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("e.264");
  // Byte offset of index entry i, at 28 bytes per entry; for example, entry 6 sits at 2080 + 168 =
  // 2248.
  auto entry = [](int32_t i) { return kIndexAt + 28 * static_cast<int64_t>(i); };
  struct Case {
    const char* name;
    std::function<bool()> damage;
    int32_t entries;
  };
  // Fields damaged: +0 tag, +4 flag, +8 picture type byte, +20 payload length, +24 offset.
  // "offsets running back" points entry 6 at kDataAt, the first packet, behind entry 5. The
  // head-area offset 4096 lies below kDataAt, so entry 0 fails and no entry remains.
  const Case cases[] = {
      {"intact", [] { return true; }, 15},
      {"offset past the file", [&] { return Patch32(path, entry(6) + 24, 0x7FFF0000); }, 6},
      {"payload past the file", [&] { return Patch32(path, entry(6) + 20, 0x02000000); }, 6},
      {"offsets running back", [&] { return Patch32(path, entry(6) + 24, static_cast<uint32_t>(kDataAt)); }, 6},
      {"foreign flag", [&] { return Patch32(path, entry(3) + 4, 77); }, 3},
      {"picture type", [&] { return PatchFile(path, entry(2) + 8, {1}); }, 2},
      {"tag of another type", [&] { return PatchFile(path, entry(1), {'p', '.', '.', 'p'}); }, 1},
      {"offset in the head area", [&] { return Patch32(path, entry(0) + 24, 4096); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBsdFile(path, rec));
    ASSERT_TRUE(c.damage());
    Reader r(path);
    // A failing entry only shortens the index; the open still answers 0.
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(r.h->idx_count, c.entries);
    EXPECT_EQ(r.All().size(), rec.packets.size());  // sequential reading does not use the index
  }
}

// Entry 1's pts field, at +12, is moved by 5 µs, so the entry stays well-formed but no longer
// matches its packet's header. The first step, on entry 0, succeeds. The second refuses entry 1
// with -1 and keeps both the cursor at 1 and the read position where the first step left it.
TEST(BsdFormat, StepsUseAPacketOnlyWhenItsHeaderIsTheEntry) {
  ScratchDir dir("bsd_steps");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("s.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  // Entry 1 keeps its checks but names a pts its packet does not carry.
  ASSERT_TRUE(Patch64(path, kIndexAt + 28 + 12, static_cast<uint64_t>(kPts0 + 5)));
  Reader r(path);
  ASSERT_EQ(r.result, 0);
  uint8_t chn;
  int32_t type, len;
  int64_t pts;
  ASSERT_EQ(jy_wqk_read_forward_iframe(r.h, &chn, &type, &len, &pts, r.buf.data(), 1 << 16), 0);
  const int64_t pos = r.h->pos;
  EXPECT_EQ(jy_wqk_read_forward_iframe(r.h, &chn, &type, &len, &pts, r.buf.data(), 1 << 16), -1);
  EXPECT_EQ(r.h->next_idx_offset, 1);
  EXPECT_EQ(r.h->pos, pos);
}

// Channel c's key frames lie at kPts0 + g × 200,000 + c × 10,000 µs for groups g = 0, 1, 2.
// Reading starts at the channel's last key frame at or before the target, or at its first when the
// target precedes them all. For example, channel 3 at +500,000 lands on 400,000 + 30,000 =
// 430,000.
TEST(BsdFormat, SeekLandsOnTheChannelsOwnKeyFrame) {
  ScratchDir dir("bsd_seek");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("k.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  Reader r(path);
  ASSERT_EQ(r.result, 0);
  struct Case {
    int32_t chn;
    int64_t target;
    int64_t key;  // pts of the key frame reading starts with
  } cases[] = {
      {2, kPts0 + 5000, kPts0 + 20000},             // before its first key frame
      {1, kPts0 + 210000, kPts0 + 210000},          // on one
      {0, kPts0 + 225000, kPts0 + 200000},          // channel 1's key frame lies between
      {3, kPts0 + 500000, kPts0 + 430000},          // in the last group
      {0, kPts0 + 99000000, kPts0 + 400000},        // past the last packet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target - kPts0);
    ASSERT_EQ(jy_wqk_seek(r.h, c.chn, c.target), 0);
    BsdPacket p;
    ASSERT_EQ(r.Next(&p), 0);
    EXPECT_EQ(p.type, 0);
    EXPECT_EQ(p.chn, c.chn);
    EXPECT_EQ(p.pts, c.key);
  }
  // No key frame of the channel: reading starts at the data start.
  r.Next();
  // Channel 9 has no key frame at all: the seek answers -1 and puts pos back at the data start.
  EXPECT_EQ(jy_wqk_seek(r.h, 9, kPts0), -1);
  EXPECT_EQ(r.h->pos, kDataAt);
  // skip_to_iframe likewise refuses channel 9, while channel 2 succeeds from the data start.
  EXPECT_EQ(jy_wqk_skip_to_iframe(r.h, 9), -1);
  ASSERT_EQ(jy_wqk_skip_to_iframe(r.h, 2), 0);
  EXPECT_EQ(r.h->next_idx_offset, 2);
}

// Writer settings for two channels (mask 0x3, two chn_arr entries) and a fixed fix flag. The
// memset leaves every other field zero, record_type included, so each test sets only what it
// varies.
jy_wqk_file_info_t WriterInfo(uint32_t total_size) {
  jy_wqk_file_info_t info;
  std::memset(&info, 0, sizeof info);
  info.vchn_mask = 0x3;
  info.chn_arr_len = 2;
  info.fix_file_flag = 0x1234;
  info.total_size = total_size;
  return info;
}

TEST(BsdWriter, CapacityAtLeastTenMebibytes) {
  ScratchDir dir("bsd_capacity_limit");
  const std::string path = dir.File("t.264");
  jy_wqk_write_hand_t* h = nullptr;
  jy_wqk_file_info_t info = WriterInfo(10485759);
  // One byte under 10 MiB: the open answers -1, hands out no handle and creates no file.
  EXPECT_EQ(jy_wqk_write_open(&h, path.c_str(), &info), -1);
  EXPECT_EQ(h, nullptr);
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // refused before anything was created
  info.total_size = 10485760;
  ASSERT_EQ(jy_wqk_write_open(&h, path.c_str(), &info), 0);
  const std::vector<uint8_t> payload(100, 1);
  // 100 payload bytes plus a 28-byte header make the 128 bytes counted below.
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 0, 100, kPts0, payload.data()), 0);
  // Room: 10,485,760 - 0x500000 - 128 bytes written so far.
  const int32_t rest = 10485760 - 0x500000 - 128;
  // rest = 10,485,760 - 5,242,880 - 128 = 5,242,752. A packet of rest - 28 payload bytes fills the
  // capacity exactly, and one byte more is refused. The same rest-byte buffer backs both calls.
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 1, rest - 28 + 1, kPts0 + 1, std::vector<uint8_t>(rest).data()), -1);
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 1, rest - 28, kPts0 + 2, std::vector<uint8_t>(rest).data()), 0);
  // Close answers the last pts in whole seconds; kPts0 + 2 µs divides down to kPts0 / 1,000,000.
  EXPECT_EQ(jy_wqk_write_close(h), kPts0 / 1000000);

  // Capacity 0: the existing file's size, here exactly the data written.
  info.total_size = 0;
  ASSERT_EQ(jy_wqk_write_open(&h, path.c_str(), &info), 0);
  EXPECT_EQ(h->file_info.total_size, 10485760u);
  jy_wqk_write_close(h);
  // One byte under 10 MiB, the existing file's size fails the same floor as an explicit capacity.
  ASSERT_TRUE(TruncateFile(path, 10485759));
  EXPECT_EQ(jy_wqk_write_open(&h, path.c_str(), &info), -1);
}

TEST(BsdWriter, PacketsWaitForKeyFramesOfTheirChannelByte) {
  ScratchDir dir("bsd_keys");
  const std::string path = dir.File("k.264");
  jy_wqk_file_info_t info = WriterInfo(16 << 20);
  info.fix_file_flag = 0;  // drawn at random
  jy_wqk_write_hand_t* h = nullptr;
  ASSERT_EQ(jy_wqk_write_open(&h, path.c_str(), &info), 0);
  EXPECT_NE(h->file_info.fix_file_flag, 0u);
  const std::vector<uint8_t> pl(50, 7);
  // Each result is 0 for written or 1 for skipped. Pictures wait for a key frame of their own
  // channel byte, stream bits included, so channel bytes 2 and 0x12 are tracked apart.
  struct Step {
    uint8_t chn;
    int32_t type;
    int32_t result;
  } steps[] = {
      {0, 2, 1},     // sound before any key frame
      {2, 1, 1},     // a picture before its channel's key frame
      {0, 0, 0},     // channel 0's key frame
      {2, 1, 1},     // still none of channel byte 2
      {0x12, 0, 0},  // a key frame of channel 2's stream 1 is not one of channel byte 2
      {2, 1, 1},
      {0x12, 1, 0},
      {2, 0, 0},
      {2, 1, 0},
      {1, 3, 0},     // side data after any key frame
      {1, 7, 0},     // an unknown type is written all the same
      {0, 4, 0},     // an alarm
  };
  // Counts written packets and doubles as the pts offset.
  int written = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(jy_wqk_write_frame(h, s.chn, s.type, 50, kPts0 + written, pl.data()), s.result)
        << int(s.chn) << "/" << s.type;
    if (s.result == 0) ++written;
  }
  EXPECT_EQ(h->packets, written);
  // A zero or negative length, or a null payload, is refused with -1 rather than skipped with 1.
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 1, 0, kPts0, pl.data()), -1);
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 1, -5, kPts0, pl.data()), -1);
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 1, 50, kPts0, nullptr), -1);
  const uint32_t flag = h->file_info.fix_file_flag;
  ASSERT_GE(jy_wqk_write_close(h), 0);

  Reader r(path);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.head->fix_file_flag, flag);
  EXPECT_EQ(r.head->record_type, 1);
  // 0x40005 sets bits 0, 2 and 18 (0x12 = 18): one bit per whole channel byte that wrote a key
  // frame.
  EXPECT_EQ(r.head->vchn_mask, 0x40005u);  // key frames of channel bytes 0, 2 and 0x12
  // Streams 0 and 1 both appear.
  EXPECT_EQ(r.head->stream_type_mask, 0x3u);
  // Four entries: the key frames of channel bytes 0, 0x12 and 2, plus the alarm.
  EXPECT_EQ(r.h->idx_count, 4);
  EXPECT_EQ(r.All().size(), static_cast<size_t>(written));
}

TEST(BsdWriter, AChannelByteOf31SetsTheUpperHalfOfTheMask) {
  ScratchDir dir("bsd_bit31");
  const std::string path = dir.File("m.264");
  jy_wqk_file_info_t info = WriterInfo(16 << 20);
  jy_wqk_write_hand_t* h = nullptr;
  ASSERT_EQ(jy_wqk_write_open(&h, path.c_str(), &info), 0);
  const uint8_t pl[4] = {1, 2, 3, 4};
  ASSERT_EQ(jy_wqk_write_frame(h, 0x1F, 0, 4, kPts0, pl), 0);
  ASSERT_GE(jy_wqk_write_close(h), 0);
  Reader r(path);
  ASSERT_EQ(r.result, 0);
  // Expected: bit 31 for channel byte 0x1F and all 32 bits above it as well.
  EXPECT_EQ(r.head->vchn_mask, 0xFFFFFFFF80000000ull);
}

TEST(BsdWriter, AFullIndexFitsAndRefusesEveryFurtherPacket) {
  ScratchDir dir("bsd_full");
  const std::string path = dir.File("f.264");
  jy_wqk_file_info_t info = WriterInfo(16 << 20);
  jy_wqk_write_hand_t* h = nullptr;
  ASSERT_EQ(jy_wqk_write_open(&h, path.c_str(), &info), 0);
  const uint8_t pl[1] = {9};
  // One-byte key frames, one index entry each, until the index is full.
  for (int32_t i = 0; i < kWqkMaxEntries; ++i)
    ASSERT_EQ(jy_wqk_write_frame(h, 0, 0, 1, kPts0 + i, pl), 0) << i;
  // Once the index is full, both another key frame and a sound packet are refused.
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 0, 1, kPts0 + kWqkMaxEntries, pl), -1);
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 2, 1, kPts0 + kWqkMaxEntries, pl), -1);
  // Close answers the last accepted pts, kPts0 + kWqkMaxEntries - 1, in whole seconds.
  ASSERT_EQ(jy_wqk_write_close(h), (kPts0 + kWqkMaxEntries - 1) / 1000000);
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  // The "zero" section holds 24 bytes.
  const int64_t zero_tag = kIndexAt + 28LL * kWqkMaxEntries;
  EXPECT_EQ(std::string(bytes.begin() + zero_tag, bytes.begin() + zero_tag + 4), "zero");
  EXPECT_EQ(Le32(bytes, zero_tag + 4), 24u);
  Reader r(path);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.h->idx_count, kWqkMaxEntries);
}

TEST(BsdWriter, CloseAnswersMinusOneWhenAWriteFailed) {
  ScratchDir dir("bsd_close_fail");
  const std::string path = dir.File("x.264");
  jy_wqk_file_info_t info = WriterInfo(16 << 20);
  jy_wqk_write_hand_t* h = nullptr;
  ASSERT_EQ(jy_wqk_write_open(&h, path.c_str(), &info), 0);
  const uint8_t pl[8] = {};
  ASSERT_EQ(jy_wqk_write_frame(h, 0, 0, 8, kPts0, pl), 0);
  // The descriptor turns read-only under the writer.
  const int ro = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(ro, 0);
  // dup2 reuses the writer's own descriptor number, so the handle keeps h->fd but its writes now
  // fail.
  ASSERT_GE(::dup2(ro, h->fd), 0);
  ::close(ro);
  EXPECT_EQ(jy_wqk_write_frame(h, 0, 1, 8, kPts0 + 1, pl), -1);
  // Close reports the earlier failed write with -1.
  EXPECT_EQ(jy_wqk_write_close(h), -1);
  Reader r(path);
  EXPECT_EQ(r.result, -2);  // still reads as cut off
}

TEST(BsdRoutines, ErrorReportsReturnAndTheProcessLives) {
  // Stderr is captured so the reports can be checked. Each call with a null handle, a null path or
  // an empty path answers -1.
  testing::internal::CaptureStderr();
  uint8_t chn, buf[4];
  int32_t type, len;
  int64_t pts;
  EXPECT_EQ(jy_wqk_read_frame(nullptr, &chn, &type, &len, &pts, buf, 4), -1);
  jy_wqk_hand_t* h = nullptr;
  EXPECT_EQ(jy_wqk_read_open(&h, nullptr, nullptr), -1);
  EXPECT_EQ(jy_wqk_read_open(nullptr, "/tmp/x.264", nullptr), -1);
  EXPECT_EQ(jy_wqk_close(nullptr), -1);
  EXPECT_EQ(jy_wqk_seek(nullptr, 0, 0), -1);
  EXPECT_EQ(jy_wqk_write_frame(nullptr, 0, 0, 4, 0, buf), -1);
  EXPECT_EQ(jy_wqk_write_close(nullptr), -1);
  EXPECT_EQ(jy_wqk_read_fix(nullptr), -1);
  EXPECT_EQ(jy_wqk_upd_head("", 0, nullptr, 0), -1);
  jy_wqk_write_hand_t* w = nullptr;
  jy_wqk_file_info_t info = WriterInfo(16 << 20);
  // 33 chn_arr entries are refused, and so is an empty channel mask. Neither attempt creates the
  // file, as the last check confirms.
  info.chn_arr_len = 33;
  EXPECT_EQ(jy_wqk_write_open(&w, "/tmp/never.264", &info), -1);
  info.chn_arr_len = 1;
  info.vchn_mask = 0;
  EXPECT_EQ(jy_wqk_write_open(&w, "/tmp/never.264", &info), -1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Each failed check prints a line naming the source file, followed by an errno line and a
  // network-error line.
  EXPECT_NE(err.find("  >ERROR, assert failed (RFile/BSD/jy_wqk_file:"), std::string::npos) << err;
  EXPECT_NE(err.find("  >errno : "), std::string::npos);
  EXPECT_NE(err.find("  >network last error : "), std::string::npos);
  EXPECT_NE(access("/tmp/never.264", F_OK), 0);
}

TEST(BsdRepair, SoundAndDamagedFilesAreLeftAlone) {
  ScratchDir dir("bsd_fix_alone");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("a.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  uint64_t hash = FileHash(path);
  // A closed file answers 1, and its hash shows no byte changed.
  EXPECT_EQ(jy_wqk_read_fix(path.c_str()), 1);
  EXPECT_EQ(FileHash(path), hash);
  ASSERT_TRUE(PatchFile(path, kDataTagAt, {'x'}));
  hash = FileHash(path);
  // A broken data tag, a 100-byte file of other bytes and a missing path each answer -1, again
  // without a write.
  EXPECT_EQ(jy_wqk_read_fix(path.c_str()), -1);
  EXPECT_EQ(FileHash(path), hash);
  ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(100, 'w')));
  hash = FileHash(path);
  EXPECT_EQ(jy_wqk_read_fix(path.c_str()), -1);
  EXPECT_EQ(FileHash(path), hash);
  EXPECT_EQ(jy_wqk_read_fix(dir.File("missing.264").c_str()), -1);
}

TEST(BsdRepair, RepairsACopyTakenWhileWriting) {
  ScratchDir dir("bsd_fix");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("w.264"), copy = dir.File("copy.264");
  ASSERT_TRUE(WriteBsdCopyWhileWriting(path, copy, rec));
  // Cut the copy inside its last payload: that packet is not whole and does not count.
  const size_t n = rec.packets.size();
  // The header is 28 bytes, so the cut falls 2 bytes into the last payload.
  ASSERT_TRUE(TruncateFile(copy, PacketOffset(rec, n - 1) + 30));
  const std::vector<uint8_t> before = ReadFileBytes(copy);
  {
    Reader r(copy);
    EXPECT_EQ(r.result, -2);
  }
  // The repair answers 0 and keeps the file's size.
  ASSERT_EQ(jy_wqk_read_fix(copy.c_str()), 0);
  const std::vector<uint8_t> after = ReadFileBytes(copy);
  ASSERT_EQ(after.size(), before.size());
  // Only sections before kDataAt may change; the packet bytes from 0x500000 on must match byte for
  // byte.
  EXPECT_TRUE(std::equal(before.begin() + kDataAt, before.end(), after.begin() + kDataAt))
      << "the repair wrote at or past 0x500000";

  Reader r(copy);
  ASSERT_EQ(r.result, 0);
  // Expected: the recording without the cut packet.
  BsdRecording whole = rec;
  whole.packets.pop_back();
  EXPECT_EQ(r.h->idx_count, static_cast<int32_t>(Indexed(whole).size()));
  // The data end stops at the cut packet's header, where the whole packets end.
  EXPECT_EQ(r.head->data_end, static_cast<uint32_t>(PacketOffset(rec, n - 1)));
  EXPECT_EQ(r.head->first_pts, rec.packets[0].pts);
  int64_t largest = 0;
  for (const BsdPacket& p : whole.packets) largest = std::max(largest, p.pts);
  // The last pts is the largest pts among the whole packets, and the close time is that pts in
  // whole seconds.
  EXPECT_EQ(r.head->last_pts, largest);
  EXPECT_EQ(r.head->close_time, static_cast<uint32_t>(largest / 1000000));
  EXPECT_EQ(r.head->record_type, 1);
  ExpectSamePackets(r.All(), whole.packets, whole.packets.size());
  // The repaired copy is the file the writer closed, less the cut packet.
  EXPECT_EQ(jy_wqk_read_fix(copy.c_str()), 1);
}

TEST(BsdRepair, EndsAtThePacketNeedingEntry187171) {
  ScratchDir dir("bsd_fix_full");
  BsdRecording rec;
  rec.vchn_mask = 1;
  rec.channels = {0};
  rec.total_size = 16 << 20;
  // kWqkMaxEntries + 2 one-byte key frames, with a sound packet after the eleventh, laid out
  // unclosed. The repair therefore meets more key frames than idx1 holds.
  for (int32_t i = 0; i < kWqkMaxEntries + 2; ++i) {
    rec.packets.push_back(BsdPacket{0, 0, kPts0 + i, {static_cast<uint8_t>(i)}});
    if (i == 10) rec.packets.push_back(BsdPacket{0, 2, kPts0 + i, {1, 2}});
  }
  const std::string path = dir.File("full.264");
  const std::vector<uint8_t> laid = LayBsdFile(rec, false, 1700000000, 0);
  ASSERT_TRUE(WriteFileBytes(path, laid));
  // The repair still answers 0 and leaves the packet bytes as laid.
  ASSERT_EQ(jy_wqk_read_fix(path.c_str()), 0);
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), laid.size());
  EXPECT_TRUE(std::equal(laid.begin() + kDataAt, laid.end(), bytes.begin() + kDataAt));
  // idx1 is filled exactly to kWqkIndexRoom, and the 24-byte zero section follows it.
  EXPECT_EQ(Le32(bytes, kIndexTagAt + 4), static_cast<uint32_t>(kWqkIndexRoom));
  EXPECT_EQ(Le32(bytes, kIndexAt + kWqkIndexRoom + 4), 24u);
  Reader r(path);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.h->idx_count, kWqkMaxEntries);
  // Packets 0..187,170 (one of them sound) are whole entries' worth; the next key frame ends it.
  EXPECT_EQ(r.head->data_end, static_cast<uint32_t>(PacketOffset(rec, kWqkMaxEntries + 1)));
}

// The scan's index room follows the file's size: a file packed to its last byte with the
// smallest key frames still has every one of them indexed, by the scanning open and by the
// repair.
TEST(BsdRepair, AFilePackedWithKeyFramesToItsEndIndexesEveryOne) {
  ScratchDir dir("bsd_fix_packed");
  BsdRecording rec;
  rec.vchn_mask = 1;
  rec.channels = {0};
  // 3000 key frames of one byte each, packed back to back from kDataAt.
  for (int32_t i = 0; i < 3000; ++i) rec.packets.push_back(BsdPacket{0, 0, kPts0 + i, {static_cast<uint8_t>(i)}});
  const std::string path = dir.File("packed.264");
  const std::vector<uint8_t> laid = LayBsdFile(rec, false, 1700000000, 0);
  // The laid file ends right after the last packet's single payload byte.
  ASSERT_EQ(laid.size(), static_cast<size_t>(PacketOffset(rec, rec.packets.size() - 1) + kWqkHeaderSize + 1));
  ASSERT_TRUE(WriteFileBytes(path, laid));
  {
    Reader scan(path, true);
    ASSERT_EQ(scan.result, 0);
    // The scanning open indexes all 3000 packets without the repair.
    EXPECT_EQ(scan.h->idx_count, 3000);
  }
  // After the repair, the plain open agrees, and every packet reads back.
  ASSERT_EQ(jy_wqk_read_fix(path.c_str()), 0);
  Reader fixed(path);
  ASSERT_EQ(fixed.result, 0);
  EXPECT_EQ(fixed.h->idx_count, 3000);
  ExpectSamePackets(fixed.All(), rec.packets, rec.packets.size());
}

TEST(BsdHeadUpdate, RewritesOnlyTheHeadFields) {
  ScratchDir dir("bsd_upd");
  const BsdRecording rec = MakeSyntheticBsd();
  const std::string path = dir.File("u.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  const std::vector<uint8_t> before = ReadFileBytes(path);
  std::vector<uint8_t> user(1000);
  // The pattern i × 7 + 1 makes each user byte differ from its neighbours, so a shifted copy would
  // show.
  for (size_t i = 0; i < user.size(); ++i) user[i] = static_cast<uint8_t>(i * 7 + 1);
  // Type 5 with 10 user bytes: the type lands at head + 4 and the bytes at head + 1248. Every
  // other byte of the file must stay unchanged.
  ASSERT_EQ(jy_wqk_upd_head(path.c_str(), 5, user.data(), 10), 0);
  std::vector<uint8_t> after = ReadFileBytes(path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(Le32(after, kHeadAt + 4), 5u);
  for (size_t i = 0; i < after.size(); ++i) {
    const bool user_byte = i >= size_t(kHeadAt + 1248) && i < size_t(kHeadAt + 1258);
    const bool type_byte = i >= size_t(kHeadAt + 4) && i < size_t(kHeadAt + 8);
    if (user_byte) {
      EXPECT_EQ(after[i], user[i - (kHeadAt + 1248)]);
    } else if (!type_byte) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
  // A negative type clears the first pts; at most 800 bytes of user data.
  ASSERT_EQ(jy_wqk_upd_head(path.c_str(), -1, user.data(), 1000), 0);
  after = ReadFileBytes(path);
  EXPECT_EQ(Le32(after, kHeadAt + kHeadFirstPts), 0u);
  EXPECT_TRUE(std::equal(user.begin(), user.begin() + 800, after.begin() + kHeadAt + 1248));
  EXPECT_EQ(Le32(after, kIndexTagAt), Le32(before, kIndexTagAt));

  const uint64_t hash = FileHash(path);
  // Breaking the head's tag at offset 16 makes the update answer -1 and leave every byte as it
  // was.
  ASSERT_TRUE(PatchFile(path, 16, {'h', 'e', 'a', 'x'}));
  const uint64_t damaged = FileHash(path);
  EXPECT_EQ(jy_wqk_upd_head(path.c_str(), 1, nullptr, 0), -1);
  EXPECT_EQ(FileHash(path), damaged);
  EXPECT_NE(hash, damaged);
}

}  // namespace
