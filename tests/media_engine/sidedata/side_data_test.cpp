// Side-data records: block lookup in recorder-stored records and the conversions from BSD
// and disk payloads, with payloads too short for the fields they claim.
#include <cstdlib>
#include <string>
#include <gtest/gtest.h>
#include <vector>

#include "common/le_bytes.h"
#include "media_engine/sidedata/BFrameConvert.h"
#include "common/BFrameRecord.h"
#include "tests/media_engine/sidedata/side_data_fuzz_input.h"
#include "tests/support/test_support.h"

namespace {

// A pool-like packet: the payload followed by stale bytes of an earlier frame.
struct Packet {
  // Sized to the capacity and filled with 0xAA past the payload, so tests can see whether a
  // conversion wrote beyond its record.
  std::vector<uint8_t> data;
  // Starts as the payload size; the conversions rewrite it through a pointer, and refused ones
  // must leave it as it was.
  int32_t length;
  Packet(std::vector<uint8_t> payload, int32_t capacity) : data(static_cast<size_t>(capacity), 0xAA) {
    std::copy(payload.begin(), payload.end(), data.begin());
    length = static_cast<int32_t>(payload.size());
  }
  int32_t capacity() const { return static_cast<int32_t>(data.size()); }
  // Little-endian reads, matching how the conversions store the tag word and sample fields.
  uint32_t Word(size_t at) const { return le::U32(data.data() + at); }
  int16_t Half(size_t at) const { return le::I16(data.data() + at); }
};

// The buffer is zero-filled, so a size beyond 4 bytes per word pads with zeros: Words({0}, 27) is
// 27 zero bytes.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t size) {
  std::vector<uint8_t> b(size, 0);
  size_t at = 0;
  // Words that do not fit the size are cut off: a payload shorter than its fields.
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i, ++at)
      if (at < size) b[at] = static_cast<uint8_t>(w >> (8 * i));
  return b;
}

TEST(BFrameRecord, PackedBlockOffsets) {
  // Flags 0x001F mark blocks 0 to 4, and the header length is 4. The expected offsets are the
  // header plus the flagged blocks before each one: 4+8+4+12 = 28 for block 3, and 28+24 = 52 for
  // block 4.
  std::vector<uint8_t> rec(4 + 8 + 4 + 12 + 24 + 144, 0);
  le::Put16(rec.data(), 0x001F);
  le::Put16(rec.data() + 2, 4);
  size_t at = 0;
  ASSERT_TRUE(BFramePackedBlock(rec.data(), rec.size(), 3, &at));
  EXPECT_EQ(at, 28u);
  ASSERT_TRUE(BFramePackedBlock(rec.data(), rec.size(), 4, &at));
  EXPECT_EQ(at, 52u);
  EXPECT_FALSE(BFramePackedBlock(rec.data(), rec.size() - 1, 4, &at));  // the event block runs past the end
  // Bit 5 is clear in 0x001F.
  EXPECT_FALSE(BFramePackedBlock(rec.data(), rec.size(), 5, &at));

  std::vector<uint8_t> gps(8 + 24, 0);
  // A GPS-only record with an 8-byte header: the block starts at the header-length field's value,
  // not at 4.
  le::Put16(gps.data(), 0x0008);
  le::Put16(gps.data() + 2, 8);
  // The fix status sits at the start of the GPS block.
  gps[8] = 'A';
  gps[12] = 31;  // latitude degrees
  ASSERT_TRUE(BFramePackedBlock(gps.data(), gps.size(), 3, &at));
  EXPECT_EQ(at, 8u);
  GpsInfo_t fix;
  ASSERT_TRUE(BFrameGetValidGps(gps.data(), gps.size(), &fix));
  EXPECT_EQ(fix.lat_deg, 31);
  // One byte short of the 24-byte GPS block.
  EXPECT_FALSE(BFrameGetGps(gps.data(), gps.size() - 1, &fix));
  EXPECT_FALSE(BFramePackedBlock(gps.data(), gps.size(), 2, &at));  // not flagged
  gps[8] = 'V';
  EXPECT_TRUE(BFrameGetGps(gps.data(), gps.size(), &fix));
  EXPECT_FALSE(BFrameGetValidGps(gps.data(), gps.size(), &fix));  // a void fix is never the first fix
  le::Put16(gps.data() + 2, 2);  // a header length shorter than the header
  EXPECT_FALSE(BFrameGetGps(gps.data(), gps.size(), &fix));
  // Three bytes cannot hold the 4-byte header.
  EXPECT_FALSE(BFrameGetGps(gps.data(), 3, &fix));
  EXPECT_FALSE(BFrameGetGps(nullptr, 100, &fix));
}

TEST(BFrameRecord, GpsDecimalDegrees) {
  GpsInfo_t g{};
  g.lat_deg = 48;
  g.lat_min = 30;
  // 48 + 30/60 + 36/3600 = 48.51, negated for 'S'; the longitude is 2 + 15/60 = 2.25, negated for
  // 'W'.
  g.lat_sec = 360000000;  // 36 s = 0.01 degree
  g.lon_deg = 2;
  g.lon_min = 15;
  g.ns = 'S';
  g.ew = 'W';
  EXPECT_NEAR(GpsLatitude(g), -48.51, 1e-9);
  EXPECT_NEAR(GpsLongitude(g), -2.25, 1e-9);
}

TEST(BFrameConvert, BsdAlarm) {
  // Flags 0x1000 (bit 12), alarm code 8, state 1. The result is a 4-byte tag word plus a 144-byte
  // event block, which makes 148; code 8 is mapped through the BSD table in AlarmCodeTables.
  Packet siren(Words({0x1000, 8, 1}, 12), 200);
  ASSERT_TRUE(MakeEventInfo(SideDataSource::kBsdFile, siren.data.data(), siren.capacity(), &siren.length));
  EXPECT_EQ(siren.length, 148);
  EXPECT_EQ(siren.Word(0), kBFrameWordEvent);
  const IoEventInfo_t ev = IoEventInfoFromBytes(siren.data.data() + 4);
  EXPECT_EQ(ev.code, 0);
  EXPECT_EQ(ev.type, kIoTypeSiren);
  EXPECT_EQ(ev.state, 1);
  EXPECT_EQ(std::vector<uint8_t>(ev.reserved, ev.reserved + 132), std::vector<uint8_t>(132, 0));
  EXPECT_EQ(siren.data[148], 0xAA);  // nothing beyond the record is touched

  Packet blues(Words({0x0001, 5, 0}, 12), 200);  // code 5 means nothing from a BSD file
  ASSERT_TRUE(MakeEventInfo(SideDataSource::kBsdFile, blues.data.data(), blues.capacity(), &blues.length));
  EXPECT_EQ(IoEventInfoFromBytes(blues.data.data() + 4).type, 0);

  // A payload already longer than the 148-byte record keeps its own length.
  Packet longer(Words({0x0001, 1, 1}, 300), 400);  // a longer payload keeps its length
  ASSERT_TRUE(MakeEventInfo(SideDataSource::kBsdFile, longer.data.data(), longer.capacity(), &longer.length));
  EXPECT_EQ(longer.length, 300);
}

TEST(BFrameConvert, RefusedPayloadsStayAsTheyCame) {
  // A BSD GPS payload is tag 1 and length 40, then 40 bytes, 44 in all; the G-sensor payload is
  // tag 2 and length 6, 10 in all. Each case below breaks one of these by one byte or one field.
  std::vector<uint8_t> bsd_gps(44, 0x11);
  le::Put16(bsd_gps.data(), 1);
  le::Put16(bsd_gps.data() + 2, 40);
  std::vector<uint8_t> bsd_gs(10, 0x22);
  le::Put16(bsd_gs.data(), 2);
  le::Put16(bsd_gs.data() + 2, 6);
  auto shorter = [](std::vector<uint8_t> v) {
    v.pop_back();
    return v;
  };
  auto with16 = [](std::vector<uint8_t> v, size_t at, uint16_t value) {
    le::Put16(v.data() + at, value);
    return v;
  };
  struct Case {
    const char* name;
    sidedatafuzz::Conversion convert;
    std::vector<uint8_t> payload;
    int32_t capacity;
  } cases[] = {
      {"BSD alarm without bit 0 or 12", sidedatafuzz::kBsdEvent, Words({0x0002, 8, 1}, 12), 200},
      {"BSD alarm of 11 bytes", sidedatafuzz::kBsdEvent, Words({0x1000, 8, 1}, 11), 200},
      {"BSD alarm without room for the record", sidedatafuzz::kBsdEvent, Words({0x1000, 8, 1}, 12), 147},
      {"BSD GPS shorter than its length field", sidedatafuzz::kBsdGps, shorter(bsd_gps), 200},
      {"BSD GPS with another length", sidedatafuzz::kBsdGps, with16(bsd_gps, 2, 39), 200},
      {"BSD binary with another tag", sidedatafuzz::kBsdGps, with16(bsd_gps, 0, 3), 200},
      {"BSD G-sensor of 9 bytes", sidedatafuzz::kBsdGSensor, shorter(bsd_gs), 200},
      {"BSD G-sensor with another length", sidedatafuzz::kBsdGSensor, with16(bsd_gs, 2, 7), 200},
      {"BSD G-sensor without room", sidedatafuzz::kBsdGSensor, bsd_gs, 15},
      {"BSD header only", sidedatafuzz::kBsdGSensor, std::vector<uint8_t>{2, 0}, 200},
      {"disk event with a word at 16", sidedatafuzz::kDiskEvent, Words({0, 0, 0, 0, 7, 1, 1}, 28), 300},
      {"disk event of 27 bytes", sidedatafuzz::kDiskEvent, Words({0, 0, 0, 0, 0, 1, 1}, 27), 300},
      {"disk GPS of 27 bytes", sidedatafuzz::kDiskGps, Words({0}, 27), 300},
      {"disk info of sub-kind 2", sidedatafuzz::kDiskGps, Words({2}, 40), 300},
      {"disk G-sensor of 25 bytes", sidedatafuzz::kDiskGSensor, Words({1}, 25), 300},
      {"disk G-sensor of sub-kind 0", sidedatafuzz::kDiskGSensor, Words({0}, 28), 300},
      {"empty payload", sidedatafuzz::kDiskGps, {}, 300},
  };
  // Each refused conversion must leave the length and every byte of the packet as it was, stale
  // room included.
  for (const Case& c : cases) {
    Packet p(c.payload, c.capacity);
    const std::vector<uint8_t> before = p.data;
    EXPECT_FALSE(c.convert.Run(p.data.data(), p.capacity(), &p.length)) << c.name;
    EXPECT_EQ(p.length, static_cast<int32_t>(c.payload.size())) << c.name;
    EXPECT_EQ(p.data, before) << c.name;
  }
  int32_t len = 10;
  uint8_t b[16] = {};
  // A null packet, a null length, and a capacity (5) below the stated length (10) are each
  // refused.
  EXPECT_FALSE(MakeGpsInfo(SideDataSource::kRecorderDisk, nullptr, 16, &len));
  EXPECT_FALSE(MakeGpsInfo(SideDataSource::kRecorderDisk, b, 16, nullptr));
  EXPECT_FALSE(MakeGpsInfo(SideDataSource::kRecorderDisk, b, 5, &len));  // a length beyond the allocation
}

TEST(BFrameConvert, BsdGpsAndGSensor) {
  std::vector<uint8_t> fix(44, 0);
  le::Put16(fix.data(), 1);
  le::Put16(fix.data() + 2, 40);
  for (size_t i = 4; i < 44; ++i) fix[i] = static_cast<uint8_t>(i);
  Packet gps(fix, 200);
  // The tag and length half-words become kBFrameWordGps, bytes 4 to 23 stay as they were, and the
  // word at 24, which held 24..27, is zeroed; the length stays 44.
  ASSERT_TRUE(MakeGpsInfo(SideDataSource::kBsdFile, gps.data.data(), gps.capacity(), &gps.length));
  EXPECT_EQ(gps.length, 44);
  EXPECT_EQ(gps.Word(0), kBFrameWordGps);
  for (size_t i = 4; i < 24; ++i) EXPECT_EQ(gps.data[i], i);
  EXPECT_EQ(gps.Word(24), 0u);

  std::vector<uint8_t> sample(10, 0);
  le::Put16(sample.data(), 2);
  le::Put16(sample.data() + 2, 6);
  le::Put16(sample.data() + 4, static_cast<uint16_t>(-120));
  le::Put16(sample.data() + 6, 45);
  le::Put16(sample.data() + 8, 981);
  // A 10-byte sample becomes 16 bytes: the tag word plus a 12-byte block holding x, y, z and a
  // scale of 64. The stale 0xAA room from 10 to 15 must not show in the reserved field.
  Packet gs(sample, 10 + 128);
  ASSERT_TRUE(MakeGSensorInfo(SideDataSource::kBsdFile, gs.data.data(), gs.capacity(), &gs.length));
  EXPECT_EQ(gs.length, 16);
  EXPECT_EQ(gs.Word(0), kBFrameWordBsdGSensor);
  const GSensorInfo_t g = GSensorInfoFromBytes(gs.data.data() + 4);
  EXPECT_EQ(g.x, -120);
  EXPECT_EQ(g.y, 45);
  EXPECT_EQ(g.z, 981);
  EXPECT_EQ(g.scale, 64);
  EXPECT_EQ(g.reserved, 0u);  // the padding past the sample, not stale pool bytes
}

TEST(BFrameConvert, DiskPayloads) {
  // Disk event layout: the word at 16 must be zero, the code is at 20 and the state at 24, and 28
  // bytes is the minimum. Either way the output is the 148-byte event record.
  Packet ev(Words({0, 0, 0, 0, 0, 8, 1}, 28), 28 + 256);
  ASSERT_TRUE(MakeEventInfo(SideDataSource::kRecorderDisk, ev.data.data(), ev.capacity(), &ev.length));
  EXPECT_EQ(ev.length, 148);
  EXPECT_EQ(IoEventInfoFromBytes(ev.data.data() + 4).type, 0);  // code 8 means nothing from a disk
  Packet blues(Words({0, 0, 0, 0, 0, 5, 1}, 60), 60 + 256);
  ASSERT_TRUE(MakeEventInfo(SideDataSource::kRecorderDisk, blues.data.data(), blues.capacity(), &blues.length));
  EXPECT_EQ(blues.length, 148);
  EXPECT_EQ(IoEventInfoFromBytes(blues.data.data() + 4).type, kIoTypeBlues);

  // Sub-kind 0 (word 0) marks a GPS info. Its 20 bytes at 8 to 27 move down to 4 to 23 behind the
  // tag word, and the length becomes 28.
  std::vector<uint8_t> info(40, 0);
  for (size_t i = 4; i < 40; ++i) info[i] = static_cast<uint8_t>(0x80 + i);
  Packet gps(info, 40 + 256);
  ASSERT_TRUE(MakeGpsInfo(SideDataSource::kRecorderDisk, gps.data.data(), gps.capacity(), &gps.length));
  EXPECT_EQ(gps.length, 28);
  EXPECT_EQ(gps.Word(0), kBFrameWordGps);
  for (size_t i = 4; i < 24; ++i) EXPECT_EQ(gps.data[i], 0x80 + i + 4) << i;  // moved from 8-27
  EXPECT_EQ(gps.Word(24), 0u);

  std::vector<uint8_t> sample(26, 0);
  // Sub-kind 1, with x, y and z at 10, 12 and 14 and the scale at 24; 26 bytes is the minimum, as
  // the 25-byte case shows.
  le::Put32(sample.data(), 1);
  le::Put16(sample.data() + 10, 100);
  le::Put16(sample.data() + 12, static_cast<uint16_t>(-200));
  le::Put16(sample.data() + 14, 300);
  le::Put16(sample.data() + 24, 16);
  Packet gs(sample, 26 + 256);
  ASSERT_TRUE(MakeGSensorInfo(SideDataSource::kRecorderDisk, gs.data.data(), gs.capacity(), &gs.length));
  EXPECT_EQ(gs.length, 16);
  EXPECT_EQ(gs.Word(0), kBFrameWordDiskGSensor);
  const GSensorInfo_t g = GSensorInfoFromBytes(gs.data.data() + 4);
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, -200);
  EXPECT_EQ(g.z, 300);
  EXPECT_EQ(g.scale, 16);
  EXPECT_EQ(g.reserved, 0u);
}

TEST(BFrameConvert, AlarmCodeTables) {
  struct Row {
    int32_t code, bsd, disk;
  } rows[] = {{1, 16, 16}, {5, 0, 22},  {6, 0, 23},  {7, 22, 0},  {8, 23, 0}, {9, 24, 24},
              {10, 25, 25}, {11, 26, 26}, {12, 27, 27}, {0, 0, 0}, {13, 0, 0}, {-1, 0, 0}};
  for (const Row& r : rows) {
    EXPECT_EQ(BsdAlarmCodeToType(r.code), r.bsd) << r.code;
    EXPECT_EQ(DiskAlarmCodeToType(r.code), r.disk) << r.code;
  }
}

// Each conversion seed of the fuzz target's corpus is picked for the conversion it was made
// for, and passes it: the fuzzer starts inside every conversion, not at its first check.
TEST(SideDataFuzzSeeds, EachConversionSeedPassesItsOwnConversion) {
  const char* src = std::getenv("QOR_SOURCE_DIR");
  // Falls back to the current directory when QOR_SOURCE_DIR is unset.
  const std::string corpus = std::string(src ? src : ".") + "/tests/media_engine/sidedata/corpus/fuzz_side_data/";
  const struct {
    const char* seed;
    sidedatafuzz::Conversion conversion;
  } cases[] = {
      {"bsd_alarm", sidedatafuzz::kBsdEvent},     {"bsd_gps", sidedatafuzz::kBsdGps},
      {"bsd_gsensor", sidedatafuzz::kBsdGSensor}, {"disk_event", sidedatafuzz::kDiskEvent},
      {"disk_gps", sidedatafuzz::kDiskGps},       {"disk_gsensor", sidedatafuzz::kDiskGSensor},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> seed = qortest::ReadFileBytes(corpus + c.seed);
    // At least the selector byte plus one payload byte.
    ASSERT_GE(seed.size(), 2u) << c.seed;
    EXPECT_EQ(sidedatafuzz::ConversionFor(seed[0]), c.conversion) << c.seed << " meets another conversion";
    std::vector<uint8_t> packet = sidedatafuzz::PacketFor(seed.data(), seed.size());
    // As in the fuzz target, the length covers the payload, which is everything after the selector
    // byte.
    int32_t length = static_cast<int32_t>(seed.size() - 1);
    EXPECT_TRUE(c.conversion.Run(packet.data(), static_cast<int32_t>(packet.size()), &length)) << c.seed;
  }
}

}  // namespace
