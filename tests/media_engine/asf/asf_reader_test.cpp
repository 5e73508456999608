// The ASF library's reading side over hand-built files: every field width of the packet
// parsing information, compressed payloads, fragments that do not continue, damaged
// headers, unfinished files and seeks with and without a usable simple index.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_engine/asf/asf_lib.h"
#include "tests/media_engine/asf/asf_builder.h"
#include "tests/support/test_support.h"

using namespace asftest;

namespace {

// One frame as read back, with its data copied out.
struct Got {
  int64_t timestamp;
  int32_t stream;
  int32_t key;
  std::vector<uint8_t> bytes;
};

// Reads until ASF_ReadFrame returns non-zero, copying each frame's data before ASF_FreeFrame
// releases it; the result that stopped reading goes to end_result when given.
std::vector<Got> ReadAll(AsfReader* r, int32_t* end_result = nullptr) {
  std::vector<Got> got;
  AsfFrame_t f;
  int32_t result;
  while ((result = ASF_ReadFrame(r, &f)) == 0) {
    got.push_back(Got{f.timestamp, f.stream, f.key, std::vector<uint8_t>(f.data, f.data + f.length)});
    ASF_FreeFrame(&f);
  }
  if (end_result) *end_result = result;
  return got;
}

class AsfRead : public ::testing::Test {
 protected:
  // Writes the bytes to the shared scratch path and opens a reader that TearDown destroys; each
  // call overwrites the same file.
  AsfReader* Open(const std::vector<uint8_t>& file) {
    EXPECT_TRUE(qortest::WriteFileBytes(path_, file));
    AsfReader* r = nullptr;
    EXPECT_EQ(ASF_CreateReader(&r, path_.c_str()), 0);
    readers_.push_back(r);
    return r;
  }
  int32_t TryOpen(const std::vector<uint8_t>& file) {
    qortest::WriteFileBytes(path_, file);
    // Seeded with a non-null value so that a failed create must be seen to reset it to null.
    AsfReader* r = reinterpret_cast<AsfReader*>(0x1);
    const int32_t result = ASF_CreateReader(&r, path_.c_str());
    if (result == 0) readers_.push_back(r);
    else EXPECT_EQ(r, nullptr);
    return result;
  }
  void TearDown() override {
    for (AsfReader* r : readers_) ASF_DestroyReader(r);
  }
  qortest::ScratchDir dir_{"asf_read"};
  std::string path_ = dir_.File("t.asf");
  std::vector<AsfReader*> readers_;
};

// Seven frames over streams 1 to 3 at times 0 to 120 ms; the big ones span several packets at the
// packet sizes used, while the small ones often share one.
std::vector<Frame> SampleFrames(size_t big, size_t small) {
  return {
      Frame{1, true, 0, Bytes(big, 1)},        Frame{2, true, 5, Bytes(small, 2)},
      Frame{3, false, 10, Bytes(small / 2 + 1, 3)}, Frame{1, false, 40, Bytes(big / 3 + 7, 4)},
      Frame{2, true, 45, Bytes(small, 5)},     Frame{1, false, 80, Bytes(small + 3, 6)},
      Frame{1, true, 120, Bytes(big + 11, 7)},
  };
}

TEST_F(AsfRead, EveryFieldWidthReadsBack) {
  struct Case {
    const char* name;
    Layout layout;
    uint32_t packet_size;
    size_t big, small;
  };
  // Builds a default Layout with one change applied.
  auto with = [](auto change) {
    Layout l;
    change(l);
    return l;
  };
  // Where a packet length field is set, BuildPacket writes padding 0, so any padding width fits;
  // "packet length as byte" keeps packets at 200 bytes so the used count fits one byte, and the
  // byte-offset case keeps objects at 240 bytes so each offset does.
  const Case cases[] = {
      {"multiple payloads, word lengths", Layout(), 1024, 3000, 100},
      {"no error correction", with([](Layout& l) { l.error_correction = false; }), 1024, 3000, 100},
      {"single payloads", with([](Layout& l) { l.multiple = false; }), 700, 3000, 100},
      {"single payloads, packet length field",
       with([](Layout& l) { l.multiple = false; l.packet_length_type = 2; l.padding_type = 0; }), 700, 3000, 100},
      {"packet length as byte, sequence as dword",
       with([](Layout& l) { l.packet_length_type = 1; l.padding_type = 0; l.sequence_type = 3; }), 200, 900, 60},
      {"dword padding and packet length",
       with([](Layout& l) { l.packet_length_type = 3; l.padding_type = 3; l.sequence_type = 1; }), 1500, 5000, 90},
      {"byte offsets and payload lengths",
       with([](Layout& l) { l.offset_type = 1; l.payload_length_type = 1; }), 120, 240, 30},
      {"word offsets, dword object numbers, dword replicated length",
       with([](Layout& l) { l.offset_type = 2; l.object_type = 3; l.replicated_type = 3; }), 600, 20000, 70},
      {"no object numbers, word replicated length, dword payload lengths",
       with([](Layout& l) { l.object_type = 0; l.replicated_type = 2; l.payload_length_type = 3; }), 800, 4000, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Frame> frames = SampleFrames(c.big, c.small);
    FileSpec spec = ThreeStreams();
    spec.packet_size = c.packet_size;
    spec.preroll = 3100;
    const std::vector<std::vector<uint8_t>> packets = Packetize(frames, c.layout, c.packet_size);
    // An empty packet from BuildPacket would show here as size 0.
    for (const auto& p : packets) ASSERT_EQ(p.size(), c.packet_size);
    AsfReader* r = Open(BuildFile(spec, packets));
    ASSERT_NE(r, nullptr);
    const std::vector<Got> got = ReadAll(r);
    ASSERT_EQ(got.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(got[i].stream, frames[i].stream) << i;
      EXPECT_EQ(got[i].key, frames[i].key ? 1 : 0) << i;
      // The reader subtracts the preroll and adds 10000 ms: the frame at 40 ms with preroll 3100
      // reads as 6940.
      EXPECT_EQ(got[i].timestamp, static_cast<int64_t>(frames[i].time) - 3100 + 10000) << i;
      EXPECT_EQ(got[i].bytes, frames[i].bytes) << i;
    }
  }
}

TEST_F(AsfRead, CompressedPayloadsGiveOneFramePerSubPayload) {
  PacketSpec spec;
  PayloadSpec compressed;
  compressed.stream = 2;
  compressed.key = true;
  compressed.compressed = true;
  compressed.object = 7;
  compressed.time = 200;
  compressed.delta = 20;
  // Each sub-payload is a length byte followed by that many bytes of Bytes(n, n).
  for (uint8_t n : {10, 0, 30, 5}) {  // an empty sub-payload is passed over
    compressed.data.push_back(n);
    const std::vector<uint8_t> b = Bytes(n, n);
    compressed.data.insert(compressed.data.end(), b.begin(), b.end());
  }
  PayloadSpec whole;
  whole.stream = 1;
  whole.key = true;
  whole.object_size = 50;
  whole.time = 260;
  whole.data = Bytes(50, 9);
  spec.payloads = {compressed, whole};
  // A second packet whose compressed payload's last sub-payload is cut short.
  PacketSpec cut = spec;
  // Keeps only the compressed payload.
  cut.payloads.resize(1);
  // A first sub-payload of 4 bytes, then one claiming 9 with only 2 bytes left, which yields
  // nothing.
  cut.payloads[0].data = {4, 1, 2, 3, 4, 9, 1, 2};
  FileSpec file = ThreeStreams();
  AsfReader* r = Open(BuildFile(file, {BuildPacket(spec, 1024), BuildPacket(cut, 1024)}));
  const std::vector<Got> got = ReadAll(r);
  // Three frames from the compressed payload, the whole one, and one from the cut packet.
  ASSERT_EQ(got.size(), 5u);
  // With preroll 0 the payload's time 200 only gains the 10000.
  const int64_t base = 200 + 10000;
  EXPECT_EQ(got[0].timestamp, base);
  EXPECT_EQ(got[0].bytes, Bytes(10, 10));
  EXPECT_EQ(got[1].timestamp, base + 20);  // the empty one takes no step
  EXPECT_EQ(got[1].bytes, Bytes(30, 30));
  EXPECT_EQ(got[2].timestamp, base + 40);
  EXPECT_EQ(got[2].bytes, Bytes(5, 5));
  EXPECT_EQ(got[3].stream, 1);
  EXPECT_EQ(got[3].bytes, Bytes(50, 9));
  EXPECT_EQ(got[4].bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(AsfRead, FragmentsThatDoNotContinueAreDroppedAndReadingGoesOn) {
  Layout l;
  const uint32_t size = 300;
  // The data is the tail of the object's full Bytes sequence from offset, so fragments of one
  // object join into Bytes(object_size, object); time is 40 ms per object number.
  auto fragment = [&](uint8_t stream, uint32_t object, uint32_t offset, uint32_t object_size, uint32_t n) {
    PayloadSpec p;
    p.stream = stream;
    p.key = true;
    p.object = object;
    p.offset = offset;
    p.object_size = object_size;
    p.time = object * 40;
    const std::vector<uint8_t> all = Bytes(offset + n, static_cast<uint8_t>(object));
    p.data.assign(all.begin() + offset, all.end());
    return p;
  };
  auto packet = [&](std::vector<PayloadSpec> payloads) {
    PacketSpec s;
    s.layout = l;
    s.payloads = std::move(payloads);
    return BuildPacket(s, size);
  };
  const std::vector<std::vector<uint8_t>> packets = {
      // Object 1: its middle fragment is missing.
      packet({fragment(1, 1, 0, 500, 200)}),
      packet({fragment(1, 1, 400, 500, 100)}),
      // Object 2: a fragment from another object's number in between.
      packet({fragment(1, 2, 0, 400, 200), fragment(1, 3, 200, 400, 50)}),
      // Object 4: larger than the file; object 5 whole; object 7: a fragment longer than
      // its object.
      packet({fragment(1, 4, 0, 70000000, 10)}),
      packet({fragment(1, 5, 0, 20, 20)}),
      packet({fragment(1, 7, 0, 10, 30)}),
      // Object 6: whole over two packets.
      packet({fragment(1, 6, 0, 300, 200)}),
      packet({fragment(1, 6, 200, 300, 100)}),
  };
  AsfReader* r = Open(BuildFile(ThreeStreams(), packets));
  const std::vector<Got> got = ReadAll(r);
  // Of objects 1 to 7 only 5 and 6 arrive whole; the others are dropped without stopping the read.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].bytes, Bytes(20, 5));
  EXPECT_EQ(got[1].bytes, Bytes(300, 6));
  // 6 * 40 + 10000 = 10240.
  EXPECT_EQ(got[1].timestamp, 6 * 40 + 10000);
}

TEST_F(AsfRead, PayloadsThatPassTheirPacketEndItsList) {
  PacketSpec s;
  PayloadSpec a;
  a.stream = 2;
  a.object_size = 40;
  a.data = Bytes(40, 1);
  PayloadSpec b = a;
  b.object = 1;
  b.data = Bytes(40, 2);
  s.payloads = {a, b};
  std::vector<uint8_t> p = BuildPacket(s, 256);
  // The second payload's length field (after error correction 3, flags 2, padding 2, send
  // time 4, duration 2, payload flags 1, then payload a of 1+1+4+1+8+2+40) claims 2000.
  const size_t second_length = 15 + 57 + 15;
  p[second_length] = 0xD0;
  p[second_length + 1] = 0x07;
  // The second packet carries the same payloads undamaged.
  AsfReader* r = Open(BuildFile(ThreeStreams(), {p, BuildPacket(s, 256)}));
  const std::vector<Got> got = ReadAll(r);
  // Payload a of the damaged packet still reads, the payload with the damaged length does not, and
  // the next packet gives both of its own.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].bytes, Bytes(40, 1));
  EXPECT_EQ(got[1].bytes, Bytes(40, 1));
  EXPECT_EQ(got[2].bytes, Bytes(40, 2));
}

TEST_F(AsfRead, DamagedHeadersAreRefused) {
  const std::vector<std::vector<uint8_t>> packets = Packetize(SampleFrames(800, 40), Layout(), 512);
  FileSpec spec = ThreeStreams();
  spec.packet_size = 512;
  const std::vector<uint8_t> good = BuildFile(spec, packets);
  // The unpatched file must open, so each failure below comes from its one patch.
  ASSERT_EQ(TryOpen(good), 0);
  // Offsets: the header object's size at 16; the file properties from 30 (size at 46,
  // packet sizes at 122 and 126); the first stream properties from 134 (size at 150).
  struct Case {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // 0x0FFFFFFF bytes is far beyond the file; 0x00410000 = 4259840 passes 4 MiB = 4194304; the last
  // case breaks the data object's GUID just before the first packet.
  const Case cases[] = {
      {"not a header object", 0, {0x31}},
      {"header larger than the file", 16, {0xFF, 0xFF, 0xFF, 0x0F}},
      {"header smaller than its fixed part", 16, {10, 0, 0, 0}},
      {"child object under 24 bytes", 46, {20, 0, 0, 0}},
      {"child object beyond its parent", 150, {0xFF, 0x7F, 0, 0}},
      {"file properties missing", 30, {0x00}},
      {"packet sizes differ", 126, {0x01, 0x03}},
      {"packet size 0", 122, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"packet size beyond 4 MiB", 122, {0, 0, 0x41, 0, 0, 0, 0x41, 0}},
      {"data object missing", static_cast<size_t>(PacketsOffset(spec) - 50), {0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    // Each case patches a fresh copy of the good file.
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.offset));
    EXPECT_EQ(TryOpen(bad), 1);
  }
  // A header object cut by the end of the file.
  EXPECT_EQ(TryOpen(std::vector<uint8_t>(good.begin(), good.begin() + 200)), 1);
  EXPECT_EQ(TryOpen({}), 1);
}

TEST_F(AsfRead, AnUnfinishedFileReadsToItsLastWholePacket) {
  const std::vector<Frame> frames = SampleFrames(900, 60);
  FileSpec spec = ThreeStreams();
  spec.packet_size = 400;
  spec.flags = 1;  // broadcast: counts and sizes not valid
  spec.data_size_valid = false;
  const std::vector<std::vector<uint8_t>> packets = Packetize(frames, Layout(), 400);
  std::vector<uint8_t> file = BuildFile(spec, packets);
  // Cut the last packet in half: the frame it ends is lost, everything before stays.
  file.resize(file.size() - 200);
  AsfReader* r = Open(file);
  AsfFileInfo_t info;
  ASSERT_EQ(ASF_ReadFileInfo(r, &info), 0);
  // The packet count comes from the whole packets present, one fewer than written.
  EXPECT_EQ(info.packets, static_cast<int64_t>(packets.size()) - 1);
  // No simple index was built.
  EXPECT_EQ(info.index_whole, 0);
  const std::vector<Got> got = ReadAll(r);
  // Only the last frame, which ends in the cut packet, is lost.
  ASSERT_EQ(got.size(), frames.size() - 1);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].bytes, frames[i].bytes) << i;
  // Its duration reaches the last whole packet's send time.
  EXPECT_GE(info.duration_ms, 10000 + 80);
}

TEST_F(AsfRead, FileInformationAndUserData) {
  const std::vector<uint8_t> user = Bytes(123, 40);
  FileSpec spec = ThreeStreams(user);
  spec.preroll = 3000;
  // Play duration is in 100 ns units and includes the preroll.
  spec.play_duration = (3000 + 3723400) * 10000ull;  // 1:02:03.4 of content
  AsfReader* r = Open(BuildFile(spec, Packetize(SampleFrames(500, 30), Layout(), 1024)));
  AsfFileInfo_t info;
  ASSERT_EQ(ASF_ReadFileInfo(r, &info), 0);
  // Duration is the content plus 10000 ms, and the clock fields split it: 3733.4 s gives 1 h 2 min
  // 13 s.
  EXPECT_EQ(info.duration_ms, 3723400 + 10000);
  EXPECT_EQ(info.hours, 1);
  EXPECT_EQ(info.minutes, 2);
  EXPECT_EQ(info.seconds, 13);
  EXPECT_EQ(info.video_stream, 1);
  EXPECT_EQ(info.audio_stream, 2);
  // The command stream is reported as the binary stream.
  EXPECT_EQ(info.binary_stream, 3);
  // The compression code and format tag are the defaults StreamObject writes for empty specific
  // data.
  EXPECT_EQ(info.video_fourcc, 0x34363248u);
  EXPECT_EQ(info.audio_format_tag, 6);
  // The user data is the command stream's specific part, where ThreeStreams put it.
  ASSERT_EQ(info.user_data_length, 123);
  EXPECT_EQ(std::vector<uint8_t>(info.user_data, info.user_data + 123), user);
}

TEST_F(AsfRead, FramesOfUndeclaredStreamsAreLeftOut) {
  std::vector<Frame> frames = SampleFrames(400, 30);
  // Stream 9 is not declared in the header.
  frames.insert(frames.begin() + 2, Frame{9, true, 7, Bytes(30, 9)});
  AsfReader* r = Open(BuildFile(ThreeStreams(), Packetize(frames, Layout(), 1024)));
  EXPECT_EQ(ReadAll(r).size(), frames.size() - 1);
}

// A file of key frames every 10 pictures at 40 ms (a key frame every 400 ms) and sound.
struct SeekFile {
  std::vector<Frame> frames;
  std::vector<uint32_t> key_times;
};
SeekFile MakeSeekFile() {
  SeekFile s;
  // 100 pictures from 5000 ms at 40 ms, each followed 5 ms later by an 80-byte sound frame; key
  // pictures are 1500 bytes, the others 300.
  for (uint32_t i = 0; i < 100; ++i) {
    const uint32_t t = 5000 + i * 40;  // presentation times from 5 s
    const bool key = i % 10 == 0;
    s.frames.push_back(Frame{1, key, t, Bytes(key ? 1500 : 300, static_cast<uint8_t>(i))});
    s.frames.push_back(Frame{2, true, t + 5, Bytes(80, static_cast<uint8_t>(i + 1))});
    // Key times 5000, 5400, ..., 8600.
    if (key) s.key_times.push_back(t);
  }
  return s;
}

TEST_F(AsfRead, SeeksLandOnTheKeyFrameAtOrBeforeTheTargetWithOrWithoutTheIndex) {
  const SeekFile s = MakeSeekFile();
  const std::vector<std::vector<uint8_t>> packets = Packetize(s.frames, Layout(), 512);
  FileSpec spec = ThreeStreams();
  spec.packet_size = 512;
  spec.preroll = 1000;
  // Content reaches 9000 ms, plus the preroll.
  spec.play_duration = (5000 + 4000) * 10000ull;
  const std::vector<uint8_t> no_index = BuildFile(spec, packets);

  // The packet of each key frame's first fragment, by the builder's packing rules.
  std::vector<uint32_t> key_packet;
  {
    std::vector<uint32_t>& out = key_packet;
    // Repeats Packetize's rules for the default Layout at 512 bytes, so the index entries point at
    // the packets the file really has.
    const uint32_t per_payload = PayloadHeaderBytes(Layout());
    uint32_t used = PacketHeaderBytes(Layout()), packet = 0, payloads = 0;
    for (const Frame& f : s.frames) {
      bool first = true;
      for (uint32_t off = 0; off < f.bytes.size();) {
        if (used + per_payload >= 512 || payloads == 63) {
          ++packet;
          used = PacketHeaderBytes(Layout());
          payloads = 0;
        }
        // A key frame counts from the packet of its first fragment.
        if (first && f.stream == 1 && f.key) out.push_back(packet);
        first = false;
        const uint32_t n = std::min<uint32_t>(512 - used - per_payload, static_cast<uint32_t>(f.bytes.size()) - off);
        used += per_payload + n;
        ++payloads;
        off += n;
      }
    }
  }
  ASSERT_EQ(key_packet.size(), s.key_times.size());
  // One index entry per second of presentation time: the packet of the last key frame at
  // or before it, as the engine's writer makes them.
  std::vector<uint32_t> index;
  // Ten entries, seconds 0 to 9; before the first key time every second maps to key 0, and second
  // 6 (6000 ms) maps to the key at 5800.
  for (uint32_t second = 0; second * 1000 <= 9000; ++second) {
    size_t k = 0;
    while (k + 1 < s.key_times.size() && s.key_times[k + 1] <= second * 1000) ++k;
    index.push_back(key_packet[k]);
  }
  spec.index_packets = index;
  const std::vector<uint8_t> indexed = BuildFile(spec, packets);
  spec.index_packets.back() = 100000;  // beyond the packets: not whole, not used
  const std::vector<uint8_t> bad_index = BuildFile(spec, packets);

  // First frame: presentation 5000, timestamp 5000 - 1000 + 10000 = 14000. A seek's
  // timestamp m + 10000 counts m from the first frame.
  struct Target {
    int64_t m;
    uint32_t key_time;
  };
  // A target m lands on the last key at or before 5000 + m: m = 399 gives 5000, m = 400 gives
  // 5400, m = 1999 gives 6600, and anything from 3600 on stays on 8600.
  const Target targets[] = {{0, 5000},    {1, 5000},    {399, 5000},  {400, 5400}, {401, 5400},
                            {1999, 6600}, {2000, 7000}, {3960, 8600}, {99999, 8600}};
  for (const auto* file : {&indexed, &no_index, &bad_index}) {
    AsfReader* r = Open(*file);
    AsfFileInfo_t info;
    ASF_ReadFileInfo(r, &info);
    // Only the untouched index is whole; the one with an entry past the packets is not, and the
    // same targets must still land there and without any index.
    EXPECT_EQ(info.index_whole, file == &indexed ? 1 : 0);
    for (const Target& t : targets) {
      SCOPED_TRACE(testing::Message() << "index " << info.index_whole << " m " << t.m);
      const uint64_t ts = static_cast<uint64_t>(t.m + 10000);
      // The 64-bit timestamp is passed as its low and high 32-bit halves.
      ASSERT_EQ(ASF_SeekFrame(r, 0, static_cast<uint32_t>(ts), static_cast<uint32_t>(ts >> 32), 0), 0);
      AsfFrame_t f;
      ASSERT_EQ(ASF_ReadFrame(r, &f), 0);
      EXPECT_EQ(f.stream, 1);
      EXPECT_EQ(f.key, 1);
      EXPECT_EQ(f.timestamp, static_cast<int64_t>(t.key_time) - 1000 + 10000);
      ASF_FreeFrame(&f);
      // Reading goes on in file order after it.
      ASSERT_EQ(ASF_ReadFrame(r, &f), 0);
      EXPECT_EQ(f.stream, 2);
      EXPECT_EQ(f.timestamp, static_cast<int64_t>(t.key_time) + 5 - 1000 + 10000);
      ASF_FreeFrame(&f);
    }
    // Timestamp 0 goes back to the first frame; so does any seek of a file without video.
    ASSERT_EQ(ASF_SeekFrame(r, 1, 0, 0, 0), 0);
    // All 200 frames read again from the start.
    EXPECT_EQ(ReadAll(r).size(), s.frames.size());
    // The next key frame from the reading position.
    ASF_SeekFrame(r, 1, 0, 0, 0);
    AsfFrame_t f;
    ASSERT_EQ(ASF_BackwardIFrame(r, &f), 0);
    // From the file start, the first key frame at 5000, then the next at 5400.
    EXPECT_EQ(f.timestamp, 5000 - 1000 + 10000);
    ASSERT_EQ(ASF_BackwardIFrame(r, &f), 0);
    EXPECT_EQ(f.timestamp, 5400 - 1000 + 10000);
    // Far targets and absurd timestamps land within the file.
    ASSERT_EQ(ASF_SeekFrame(r, 0, 0xFFFFFFFFu, 0x7FFFFFFFu, 0), 0);
    ASSERT_EQ(ASF_ReadFrame(r, &f), 0);
    EXPECT_EQ(f.timestamp, 8600 - 1000 + 10000);
    // A high half of 0x80000000 sets the top bit, and the seek lands on the first key at 5000.
    ASSERT_EQ(ASF_SeekFrame(r, 0, 0, 0x80000000u, 0), 0);
    ASSERT_EQ(ASF_ReadFrame(r, &f), 0);
    EXPECT_EQ(f.timestamp, 5000 - 1000 + 10000);
  }
}

TEST_F(AsfRead, ArgumentsAreChecked) {
  // Seeded non-null so that the failed create is seen to clear it.
  AsfReader* r = reinterpret_cast<AsfReader*>(0x1);
  EXPECT_EQ(ASF_CreateReader(&r, dir_.File("missing.asf").c_str()), 1);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(ASF_CreateReader(&r, nullptr), 1);
  EXPECT_EQ(ASF_CreateReader(nullptr, path_.c_str()), 1);
  EXPECT_EQ(ASF_CreateReader(&r, dir_.path().c_str()), 1);  // a folder
  AsfFrame_t f;
  EXPECT_EQ(ASF_ReadFrame(nullptr, &f), 1);
  EXPECT_EQ(ASF_SeekFrame(nullptr, 0, 0, 0, 0), 1);
  EXPECT_EQ(ASF_BackwardIFrame(nullptr, &f), 1);
  // Each entry point returns 1 for a null reader.
  EXPECT_EQ(ASF_ReadFileInfo(nullptr, nullptr), 1);
}

}  // namespace
