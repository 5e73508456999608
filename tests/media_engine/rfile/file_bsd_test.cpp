// The ".264" reader: channel choice, packets per channel with their built side-data
// records, the info block, seeks, key-frame steps, long payloads and files that were
// never closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "media_engine/RFile/FileBsd.h"
#include "media_engine/RFile/RecFile.h"
#include "tests/media_engine/rfile/bsd_fixture.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/test_support.h"

using namespace bsdtest;
using qortest::Patch64;
using qortest::ScratchDir;
using qortest::TruncateFile;

namespace {

// One delivered packet reduced to its kind, its pts and a copy of its bytes, so whole read
// sequences compare by value with == against what the recording should deliver.
struct Got {
  int32_t kind;
  int64_t pts;
  std::vector<uint8_t> payload;
  bool operator==(const Got& o) const { return kind == o.kind && pts == o.pts && payload == o.payload; }
};

// Reads until ReadFrame returns nonzero or limit packets are collected. Each payload is copied
// before FreeFrame hands the packet back, because the pointer is not touched after that. When last
// is given it receives the final return code, so a caller can tell a clean end (kRecReadEnd) from
// a failed read.
std::vector<Got> ReadAll(CRecFile* r, int32_t* last = nullptr, size_t limit = 100000) {
  std::vector<Got> got;
  FramePacket_t* p = nullptr;
  int32_t result;
  while (got.size() < limit && (result = r->ReadFrame(&p)) == 0) {
    got.push_back(Got{p->kind, p->pts, std::vector<uint8_t>(p->data, p->data + p->length)});
    r->FreeFrame(p);
  }
  if (last) *last = result;
  return got;
}

// Works on a copy of the recording cut to its first packets entries, then asks DeliveredTo what
// the channel should receive and maps each packet's type to the delivered kind. The SIZE_MAX
// default keeps every packet; n - 2 models a file whose last two packets were lost.
std::vector<Got> Expected(const BsdRecording& rec, int32_t channel, size_t packets = SIZE_MAX) {
  BsdRecording part = rec;
  if (packets < part.packets.size()) part.packets.resize(packets);
  std::vector<Got> out;
  for (const BsdPacket& p : DeliveredTo(part, channel)) out.push_back(Got{p.type, p.pts, p.payload});
  return out;
}

// The result starts at -7, so a CreateRecFile that never writes it shows up as -7 and not as
// success. The returned pointer may be null, and ChoiceFollowsTheChannelMask relies on that for an
// index with no channel.
std::unique_ptr<CRecFile> Open(const std::string& path, int32_t n, int32_t* result = nullptr) {
  int32_t r = -7;
  std::unique_ptr<CRecFile> reader(CreateRecFile(n, path.c_str(), nullptr, 0, 0, &r));
  if (result) *result = r;
  return reader;
}

// Writes the synthetic recording into a fresh scratch file before each test. The members are
// initialised in declaration order, so dir_ must come before path_, which asks it for a file name.
class BsdReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteBsdFile(path_, rec_)); }
  ScratchDir dir_{"bsd_reader"};
  std::string path_ = dir_.File("synthetic.264");
  BsdRecording rec_ = MakeSyntheticBsd();
};

// For each channel index 0 to 3, a read from the start must equal DeliveredTo exactly and stop
// with kRecReadEnd. One more ReadFrame after the end must still give kRecReadEnd, not wrap round
// or fail.
TEST_F(BsdReaderTest, EachChannelDeliversItsPacketsAndChannelZeroEveryAlarm) {
  for (int32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    int32_t result;
    auto r = Open(path_, n, &result);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(result, 0);
    r->SeekFirst();
    int32_t last = 0;
    const std::vector<Got> got = ReadAll(r.get(), &last);
    EXPECT_EQ(got, Expected(rec_, n));
    EXPECT_EQ(last, kRecReadEnd);
    FramePacket_t* p = nullptr;
    EXPECT_EQ(r->ReadFrame(&p), kRecReadEnd);
  }
  // What the records hold, spelled out once: channel 3's alarm and channel 2's G-sensor.
  auto r0 = Open(path_, 0);
  auto r2 = Open(path_, 2);
  r0->SeekFirst();
  r2->SeekFirst();
  const std::vector<Got> g0 = ReadAll(r0.get()), g2 = ReadAll(r2.get());
  size_t alarms = 0;
  for (const Got& g : g0) {
    if (g.kind != kPacketAlarm) continue;
    ++alarms;
    // Each alarm delivered on channel 0 is a 148-byte record. Only its first byte and its byte 8
    // are pinned here.
    ASSERT_EQ(g.payload.size(), 148u);
    EXPECT_EQ(g.payload[0], 0x10);
    EXPECT_EQ(g.payload[8], 23);  // SIREN
  }
  EXPECT_EQ(alarms, 3u);
  size_t samples = 0;
  for (const Got& g : g2) {
    if (g.kind != kPacketSideData) continue;
    ++samples;
    // Each G-sensor sample arrives as a 16-byte record, with bytes 0, 2 and 10 fixed by the
    // synthetic data.
    ASSERT_EQ(g.payload.size(), 16u);
    EXPECT_EQ(g.payload[0], 0x02);
    EXPECT_EQ(g.payload[2], 0x04);
    EXPECT_EQ(g.payload[10], 64);
  }
  EXPECT_EQ(samples, 3u);
}

TEST_F(BsdReaderTest, InfoBlockComesFromThePackets) {
  // Damaged head pts must not move the start or the end.
  ASSERT_TRUE(Patch64(path_, kHeadAt + kHeadLastPts, 0x7FFFFFFFFFFFFFFFull));
  ASSERT_TRUE(Patch64(path_, kHeadAt + kHeadFirstPts, 12345));
  auto r = Open(path_, 1);
  ASSERT_NE(r, nullptr);
  RecFileInfo_t info;
  r->GetInfo(&info);
  // The info reports the requested index 1 as its channel, the four channels of the file and the
  // alarm flag set by the alarm packets.
  EXPECT_EQ(info.channel, 1);
  EXPECT_EQ(info.channel_count, 4);
  EXPECT_EQ(info.alarm, 1);
  EXPECT_EQ(info.first_pts, kPts0);
  int64_t largest = 0;
  // The maximum is taken over every packet of every channel, not over channel 1's last packet.
  for (const BsdPacket& p : rec_.packets) largest = std::max(largest, p.pts);
  EXPECT_EQ(info.duration, static_cast<int32_t>((largest - kPts0) / 1000));
  EXPECT_EQ(info.start.wYear, 2023);
  EXPECT_EQ(info.start.wMonth, 11);
  EXPECT_EQ(info.start.wDay, 14);
  EXPECT_EQ(info.start.wHour, 22);
  EXPECT_EQ(info.start.wMinute, 13);
  EXPECT_EQ(info.start.wSecond, 20);
  EXPECT_EQ(info.start.wDayOfWeek, 0);
  EXPECT_EQ(info.hevc, 0);
}

TEST(BsdChannels, ChoiceFollowsTheChannelMask) {
  ScratchDir dir("bsd_choice");
  BsdRecording rec;
  // Mask 0x5 has bits 0 and 2 set, so index 0 chooses channel 0 and index 1 chooses channel 2.
  // Index 2, a negative index, a missing file and a null path all give -1. Opening index 2 returns
  // null with result 1.
  rec.vchn_mask = 0x5;
  rec.channels = {0, 2};
  rec.packets = {BsdPacket{0, 0, kPts0, {1}}, BsdPacket{2, 0, kPts0 + 1, {2}}};
  const std::string path = dir.File("mask.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  EXPECT_EQ(ChooseBsdChannel(path.c_str(), 0), 0);
  EXPECT_EQ(ChooseBsdChannel(path.c_str(), 1), 2);
  EXPECT_EQ(ChooseBsdChannel(path.c_str(), 2), -1);
  EXPECT_EQ(ChooseBsdChannel(path.c_str(), -1), -1);
  EXPECT_EQ(ChooseBsdChannel(dir.File("missing.264").c_str(), 0), -1);
  EXPECT_EQ(ChooseBsdChannel(nullptr, 0), -1);
  int32_t result = -7;
  EXPECT_EQ(Open(path, 2, &result), nullptr);
  EXPECT_EQ(result, 1);

  // Bit 17 is channel 1 of stream 1: the reader takes channel 17 modulo 16.
  rec.packets = {BsdPacket{0x11, 0, kPts0, {7}}, BsdPacket{1, 0, kPts0 + 1, {8}}};
  ASSERT_TRUE(WriteBsdFile(path, rec));
  // After the rewrite, index 1 resolves to 17 instead of 2, while the opened reader reports
  // channel 1 in its info.
  EXPECT_EQ(ChooseBsdChannel(path.c_str(), 1), 17);
  auto r = Open(path, 1, &result);
  ASSERT_NE(r, nullptr);
  RecFileInfo_t info;
  r->GetInfo(&info);
  EXPECT_EQ(info.channel, 1);
  // The suffix is compared without regard to case: ".264" has no letters, but the path
  // may be upper-case.
  const std::string upper = dir.File("MASK.264");
  ASSERT_TRUE(WriteBsdFile(upper, rec));
  EXPECT_NE(Open(upper, 0), nullptr);
}

// Covers how packet types are turned into delivered packets. Type 3 side data shorter than a
// record is zero-padded to 16 bytes (got[6]: 5 bytes plus 11 zeros), and a G-sensor payload
// becomes its record form. Type 2 is delivered as audio of unchanged length, type 10 is dropped,
// and a type 4 payload is passed on unchanged even when it is not an alarm record.
TEST(BsdPackets, SidePaddingAudioAndUnknownTypes) {
  ScratchDir dir("bsd_packets");
  BsdRecording rec;
  rec.vchn_mask = 1;
  rec.channels = {0};
  // Large pictures first, so every pooled packet has held other bytes before.
  for (int i = 0; i < 6; ++i)
    rec.packets.push_back(BsdPacket{0, i == 0 ? 0 : 1, kPts0 + i * 40000, std::vector<uint8_t>(500, 0xEE)});
  rec.packets.push_back(BsdPacket{0, 3, kPts0 + 240001, {9, 0, 3, 0, 0xAB}});         // an unknown tag, 5 bytes
  rec.packets.push_back(BsdPacket{0, 3, kPts0 + 240002, GSensorPayload(-5, 6, 1000)});  // 10 bytes
  rec.packets.push_back(BsdPacket{0, 2, kPts0 + 240003, std::vector<uint8_t>(160, 0x55)});
  rec.packets.push_back(BsdPacket{0, 10, kPts0 + 240004, {1, 2, 3}});
  rec.packets.push_back(BsdPacket{0, 4, kPts0 + 240005, AlarmPayload(0x0002, 8, 1)});  // not an alarm record
  rec.packets.push_back(BsdPacket{0, 1, kPts0 + 280000, {4, 5, 6}});
  const std::string path = dir.File("p.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  auto r = Open(path, 0);
  ASSERT_NE(r, nullptr);
  r->SeekFirst();
  const std::vector<Got> got = ReadAll(r.get());
  // Twelve packets are written: six pictures, five small packets and the closing picture.
  ASSERT_EQ(got.size(), 11u);  // the type-10 packet is skipped
  EXPECT_EQ(got[6].payload, std::vector<uint8_t>({9, 0, 3, 0, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(got[7].payload, GSensorRecordOf(-5, 6, 1000));
  EXPECT_EQ(got[8].kind, kPacketAudio);
  EXPECT_EQ(got[8].payload.size(), 160u);
  EXPECT_EQ(got[9].kind, kPacketAlarm);
  EXPECT_EQ(got[9].payload, AlarmPayload(0x0002, 8, 1));
  EXPECT_EQ(got[10].pts, kPts0 + 280000);
  EXPECT_EQ(got, Expected(rec, 0));
}

// Channel n's key frames lie at kPts0 + n*10000 plus 0, 200000 and 400000. A target before channel
// 2's first key frame moves forward to that key frame at +20000. For channel 0 at +225000, channel
// 1's key frame at +210000 lies between and is ignored, so the seek lands on +200000. A target
// past the end lands on channel 0's last key frame.
TEST_F(BsdReaderTest, SeekLandsOnTheChannelsKeyFrameAtOrBeforeTheTarget) {
  struct Case {
    const char* name;
    int32_t n;
    int64_t target;
    int64_t key;
  } cases[] = {
      {"before its first key frame", 2, kPts0 + 5000, kPts0 + 20000},
      {"on one", 1, kPts0 + 210000, kPts0 + 210000},
      {"another channel's key frame between", 0, kPts0 + 225000, kPts0 + 200000},
      {"in the last group", 3, kPts0 + 500000, kPts0 + 430000},
      {"past the last packet", 0, kPts0 + 99000000, kPts0 + 400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Open(path_, c.n);
    ASSERT_NE(r, nullptr);
    // One packet is read first, so the seek starts from a position inside the file and not from a
    // freshly opened reader.
    r->SeekFirst();
    FramePacket_t* p = nullptr;
    ASSERT_EQ(r->ReadFrame(&p), 0);
    r->FreeFrame(p);
    EXPECT_EQ(r->SeekTime(c.target, 0), 0);
    ASSERT_EQ(r->ReadFrame(&p), 0);
    EXPECT_EQ(p->kind, kPacketKeyVideo);
    EXPECT_EQ(p->pts, c.key);
    r->FreeFrame(p);
  }
}

// Forward steps must yield exactly the channel's three key frames, skipping alarms and other
// channels' packets; the loop stops at 20 so that a step which never ends still fails the test.
// Once past the last key frame, both ReadNextIFrame and ReadPrevIFrame return 1.
TEST_F(BsdReaderTest, NextKeyFramesStepOverAlarmsAndOtherChannels) {
  for (int32_t n : {0, 3}) {
    auto r = Open(path_, n);
    ASSERT_NE(r, nullptr);
    r->SeekFirst();
    std::vector<int64_t> keys;
    FramePacket_t* p = nullptr;
    for (int i = 0; i < 20 && r->ReadNextIFrame(&p) == 0; ++i) {
      EXPECT_EQ(p->kind, kPacketKeyVideo);
      keys.push_back(p->pts);
      r->FreeFrame(p);
    }
    const int64_t c = n * 10000;
    EXPECT_EQ(keys, std::vector<int64_t>({kPts0 + c, kPts0 + 200000 + c, kPts0 + 400000 + c})) << n;
    EXPECT_EQ(r->ReadNextIFrame(&p), 1);
    EXPECT_EQ(r->ReadPrevIFrame(&p), 1);
  }
}

// In a file with a single group, reading to the end does not stop a replay. SeekFirst, or a seek
// into the middle of that group (which lands on its only key frame), yields all four packets again
// in every round.
TEST(BsdReplay, AOneKeyFrameFileReplaysAfterItsEnd) {
  ScratchDir dir("bsd_one_key");
  BsdRecording rec;
  rec.vchn_mask = 1;
  rec.channels = {0};
  for (int i = 0; i < 4; ++i) rec.packets.push_back(BsdPacket{0, i == 0 ? 0 : 1, kPts0 + i * 40000, {uint8_t(i)}});
  const std::string path = dir.File("one.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  auto r = Open(path, 0);
  ASSERT_NE(r, nullptr);
  for (int round = 0; round < 3; ++round) {
    if (round == 2) {
      r->SeekTime(kPts0 + 120000, 0);  // inside the only group
    } else {
      ASSERT_EQ(r->SeekFirst(), 0);
    }
    EXPECT_EQ(ReadAll(r.get()).size(), 4u) << round;
  }
}

// The first payload, 3<<19 bytes (1.5 MiB), must come back intact, so the buffer has to grow. The
// second, (16<<20)+1 bytes, is one byte over the cap. The byte pattern also changes every 4 KiB,
// so a misplaced chunk shows.
TEST(BsdLongPayloads, BufferGrowsToSixteenMebibytesAndNoFurther) {
  ScratchDir dir("bsd_long");
  BsdRecording rec;
  rec.vchn_mask = 1;
  rec.channels = {0};
  rec.total_size = 48u << 20;
  std::vector<uint8_t> big(3 << 19);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
  rec.packets.push_back(BsdPacket{0, 0, kPts0, big});
  rec.packets.push_back(BsdPacket{0, 1, kPts0 + 40000, std::vector<uint8_t>((16 << 20) + 1, 3)});
  rec.packets.push_back(BsdPacket{0, 1, kPts0 + 80000, {1}});
  const std::string path = dir.File("long.264");
  ASSERT_TRUE(WriteBsdFile(path, rec));
  auto r = Open(path, 0);
  ASSERT_NE(r, nullptr);
  r->SeekFirst();
  FramePacket_t* p = nullptr;
  ASSERT_EQ(r->ReadFrame(&p), 0);
  EXPECT_EQ(std::vector<uint8_t>(p->data, p->data + p->length), big);
  r->FreeFrame(p);
  // Beyond the cap the packet cannot be read before the data end; reading stays there.
  EXPECT_EQ(r->ReadFrame(&p), kRecReadFailed);
  EXPECT_EQ(r->ReadFrame(&p), kRecReadFailed);
  ASSERT_EQ(r->ReadNextIFrame(&p), 1);
}

// The copy is taken while the live file is still being written, then cut 40 bytes into the payload
// of packet n - 2. fixed is a byte copy of it that jy_wqk_read_fix repairs. The unrepaired copy
// must read exactly like the repaired one in its info, its packets (the first n - 2) and after a
// seek, and it must not be written to.
TEST_F(BsdReaderTest, AFileNeverClosedPlaysAsItsRepairedCopy) {
  const std::string live = dir_.File("live.264"), copy = dir_.File("copy.264"), fixed = dir_.File("fixed.264");
  ASSERT_TRUE(WriteBsdCopyWhileWriting(live, copy, rec_));
  const size_t n = rec_.packets.size();
  ASSERT_TRUE(TruncateFile(copy, PacketOffset(rec_, n - 2) + 40));  // inside the last-but-one payload
  ASSERT_TRUE(qortest::WriteFileBytes(fixed, qortest::ReadFileBytes(copy)));
  ASSERT_EQ(jy_wqk_read_fix(fixed.c_str()), 0);
  const uint64_t hash = FileHash(copy);
  for (int32_t ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_EQ(ChooseBsdChannel(copy.c_str(), ch), ch);
    auto from_copy = Open(copy, ch);
    auto from_fixed = Open(fixed, ch);
    ASSERT_NE(from_copy, nullptr);
    ASSERT_NE(from_fixed, nullptr);
    RecFileInfo_t a, b;
    from_copy->GetInfo(&a);
    from_fixed->GetInfo(&b);
    EXPECT_EQ(a.first_pts, b.first_pts);
    EXPECT_EQ(a.duration, b.duration);
    EXPECT_EQ(a.alarm, b.alarm);
    EXPECT_EQ(a.channel_count, b.channel_count);
    EXPECT_EQ(std::memcmp(&a.start, &b.start, sizeof a.start), 0);
    from_copy->SeekFirst();
    from_fixed->SeekFirst();
    int32_t end_copy = 0, end_fixed = 0;
    const std::vector<Got> got = ReadAll(from_copy.get(), &end_copy);
    EXPECT_EQ(got, ReadAll(from_fixed.get(), &end_fixed));
    EXPECT_EQ(got, Expected(rec_, ch, n - 2));
    EXPECT_EQ(end_copy, kRecReadEnd);
    EXPECT_EQ(end_fixed, kRecReadEnd);
    from_copy->SeekTime(kPts0 + 450000, 0);
    from_fixed->SeekTime(kPts0 + 450000, 0);
    EXPECT_EQ(ReadAll(from_copy.get()), ReadAll(from_fixed.get()));
  }
  EXPECT_EQ(FileHash(copy), hash);  // read, never written
}

}  // namespace

namespace {

// Offsets, the data end and the capacity are unsigned: a file of 2 to 4 GiB reads. The file
// is sparse: two packets of channel 1 of about 1.4 GiB each are holes, and channel 0's
// packets lie past 2.75 GiB.
TEST(BsdLargeFiles, PacketsPastTwoGibibytesRead) {
  ScratchDir dir("bsd_large");
  const std::string path = dir.File("large.264");
  const uint32_t fix = 0x77;
  // One packet header placed at an absolute file offset; len is the payload length that follows
  // the 28-byte header.
  struct Far {
    uint8_t chn;
    int32_t type;
    int64_t pts;
    uint32_t offset;
    int32_t len;
  };
  const uint32_t at1 = 0x58000000u, at2 = 0xB0000000u;
  // Each length is set so the packet ends where the next begins (len = next offset - offset - 28).
  // For the second packet that is 0xB0000000 - 0x58000000 - 28.
  const Far packets[] = {
      {1, 0, kPts0, 0x500000u, static_cast<int32_t>(at1 - 0x500000u - 28)},
      {1, 1, kPts0 + 40000, at1, static_cast<int32_t>(at2 - at1 - 28)},
      {0, 0, kPts0 + 80000, at2, 100},
      {0, 1, kPts0 + 120000, at2 + 128, 50},
  };
  // The fourth packet's 28-byte header plus its 50 bytes is 78, so the data end falls right after
  // it, beyond 2 GiB.
  const uint32_t end = at2 + 128 + 78;
  const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_RDWR, 0644);
  ASSERT_GE(fd, 0);
  // The head area, from offset 0 up to kDataAt, is built in memory and written in one go once the
  // packets are in place.
  std::vector<uint8_t> area(static_cast<size_t>(kDataAt), 0);
  std::memcpy(area.data(), "wqk_v20160101_00head", 20);
  area[21] = 0x08;  // 2048
  jy_wqk_file_info_t info;
  std::memset(&info, 0, sizeof info);
  info.vchn_mask = 3;
  info.fix_file_flag = fix;
  info.chn_arr_len = 2;
  info.close_time = 1700000001;
  info.first_pts = kPts0;
  info.last_pts = kPts0 + 120000;
  info.data_end = end;
  info.total_size = 0xF0000000u;
  jy_wqk_encode_info(&info, area.data() + kHeadAt);
  std::memcpy(area.data() + kIndexTagAt, "idx1", 4);
  area[kIndexTagAt + 4] = 56;
  size_t entry = static_cast<size_t>(kIndexAt);
  std::vector<uint8_t> payload(100, 0x5C);
  for (const Far& f : packets) {
    jy_wqk_packet_header_t h{jy_wqk_tag_of_type(f.type), fix, static_cast<uint8_t>(f.type), f.chn, 0, f.pts, f.len,
                             f.offset};
    uint8_t raw[28];
    jy_wqk_encode_header(&h, raw);
    ASSERT_EQ(::pwrite(fd, raw, 28, f.offset), 28);
    // Only payloads of up to 100 bytes are written. The two large channel-1 payloads stay as
    // unwritten holes, so the file stays sparse.
    if (f.len <= 100) {
      ASSERT_EQ(::pwrite(fd, payload.data(), static_cast<size_t>(f.len), f.offset + 28LL), f.len);
    }
    // Key-frame (type 0) headers are also copied into the index, 28 bytes each, which gives three
    // index entries.
    if (f.type == 0) {
      std::memcpy(area.data() + entry, raw, 28);
      entry += 28;
    }
  }
  std::memcpy(area.data() + entry, "zero", 4);
  const uint32_t zero_len = static_cast<uint32_t>(5242864 - entry);
  std::memcpy(area.data() + entry + 4, &zero_len, 4);
  std::memcpy(area.data() + kDataTagAt, "data", 4);
  // The data tag's length runs from the first packet at 0x500000 to the data end.
  const uint32_t data_len = end - 0x500000u;
  std::memcpy(area.data() + kDataTagAt + 4, &data_len, 4);
  ASSERT_EQ(::pwrite(fd, area.data(), area.size(), 0), static_cast<ssize_t>(area.size()));
  ::close(fd);

  auto r = Open(path, 0);
  ASSERT_NE(r, nullptr);
  RecFileInfo_t info_out;
  r->GetInfo(&info_out);
  // The duration counts channel 1's packets too: (kPts0 + 120000 - kPts0) / 1000 = 120.
  EXPECT_EQ(info_out.duration, 120);
  r->SeekFirst();
  int32_t last = 0;
  const std::vector<Got> got = ReadAll(r.get(), &last);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].pts, kPts0 + 80000);
  EXPECT_EQ(got[1].payload, std::vector<uint8_t>(50, 0x5C));
  EXPECT_EQ(last, kRecReadEnd);  // at the data end, past 2 GiB
  // The channel's key frame at or before +100000 is the one at +80000.
  r->SeekTime(kPts0 + 100000, 0);
  FramePacket_t* p = nullptr;
  ASSERT_EQ(r->ReadNextIFrame(&p), 0);
  EXPECT_EQ(p->pts, kPts0 + 80000);
  r->FreeFrame(p);
  // From the start, channel 0's reader passes the two holes on their headers.
  auto whole = Open(path, 0);
  EXPECT_EQ(ReadAll(whole.get()).size(), 2u);
}

}  // namespace
