// The ASF reader over recordings written through the writer slots and hand-built files:
// frames, the event frames among the pictures, the info block, user data blocks, password
// checks, seeks and key-frame steps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/RFile/FileAsf.h"
#include "media_engine/RFile/RecFile.h"
#include "tests/media_engine/asf/asf_builder.h"
#include "tests/media_engine/asf/asf_fixture.h"
#include "tests/media_engine/rfile/avi_fixture.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/media_engine/rfile/read_all.h"
#include "tests/support/test_support.h"
#include "tools/sample/DiskFrames.h"

namespace {

using qortest::Got;
using qortest::ReadAll;

using asftest::AsfRecording;
using asftest::AsfRecordingSpec;

int32_t KindOf(int32_t type) {
  switch (type) {
    case 1: return kPacketKeyVideo;
    case 3: return kPacketAudio;
    case 5: return kPacketSideData;
    default: return kPacketVideo;
  }
}

std::unique_ptr<CRecFile> OpenFile(const std::string& path, int32_t* result = nullptr,
                                   const PwdItem_t* passwords = nullptr, int32_t count = 0, int32_t need = 0) {
  int32_t r = -1;
  std::unique_ptr<CRecFile> reader(CreateRecFile(5, path.c_str(), passwords, count, need, &r));
  if (result) *result = r;
  return reader;
}

class AsfReader : public ::testing::Test {
 protected:
  AsfRecording Write(const AsfRecordingSpec& spec = AsfRecordingSpec(), const std::string& name = "rec.asf") {
    AsfRecording rec = asftest::WriteAsfRecording(dir_.File(name), spec);
    if (rec.path.empty() && qortest::FixtureDir().empty()) return rec;
    EXPECT_FALSE(rec.path.empty());
    return rec;
  }
  qortest::ScratchDir dir_{"asf_reader"};
};

TEST_F(AsfReader, WriterMadeRecordingReadsBackFrameForFrame) {
  for (const bool hevc : {false, true}) {
    SCOPED_TRACE(hevc ? "HEVC" : "H.264");
    AsfRecordingSpec spec;
    spec.hevc = hevc;
    spec.stream = hevc ? "hevc_352x288.265" : "h264_352x288.264";
    spec.user_data = asftest::UserData(108, 6, 4);
    const AsfRecording rec = Write(spec, hevc ? "hevc.ASF" : "h264.asf");
    if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
    int32_t result = -1;
    std::unique_ptr<CRecFile> r = OpenFile(rec.path, &result);
    ASSERT_TRUE(r) << result;
    RecFileInfo_t info;
    r->GetInfo(&info);
    EXPECT_EQ(info.first_pts, 0);
    // 75 pictures: 3,000 ms of content; the info block covers it and at most a second more.
    EXPECT_GE(info.duration, rec.content_ms);
    EXPECT_LE(info.duration, rec.content_ms + 1000);
    EXPECT_EQ(info.channel, 6);
    EXPECT_EQ(info.channel_count, 4);
    EXPECT_EQ(info.start.wYear, 2023);
    EXPECT_EQ(info.start.wMonth, 11);
    EXPECT_EQ(info.start.wDay, 14);
    EXPECT_EQ(info.start.wHour, 22);
    EXPECT_EQ(info.start.wMinute, 13);
    EXPECT_EQ(info.start.wSecond, 20);
    EXPECT_EQ(info.hevc, 0);
    EXPECT_EQ(r->terminal_present, 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(r->terminal_info.bytes + 60), "driver");
    EXPECT_EQ(r->io_names_present, 0);
    const std::vector<Got> got = ReadAll(r.get());
    ASSERT_EQ(got.size(), rec.frames.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, KindOf(rec.frames[i].type)) << i;
      EXPECT_EQ(got[i].pts, rec.frames[i].timestamp * 1000) << i;
      EXPECT_EQ(got[i].payload, rec.frames[i].bytes) << i;
    }
    // One end, and it stays the end.
    FramePacket_t* p = nullptr;
    EXPECT_EQ(r->ReadFrame(&p), kRecReadEnd);
    EXPECT_EQ(r->ReadFrame(&p), kRecReadEnd);
    EXPECT_EQ(r->SeekFirst(), 0);
    EXPECT_EQ(ReadAll(r.get()).size(), rec.frames.size());
  }
}

// The writer puts a recorder's event frames into the video stream, unmarked: a frame there
// that holds no coded video comes out as an alarm with its bytes as stored, and every
// shape of picture a recorder stores stays a picture.
TEST_F(AsfReader, EventFramesInTheVideoStreamComeAsAlarms) {
  const std::vector<uint8_t> slice = {0x9A, 0x21, 0x0C, 0x3F, 0xE4};  // a slice's first bytes
  auto picture = [&slice](std::vector<uint8_t> head) {
    head.insert(head.end(), slice.begin(), slice.end());
    return head;
  };
  std::vector<uint8_t> unlisted = qorsample::EventPayload(0x4, 5, 0);
  unlisted[9] = 0;
  // Its bytes 6 to 9 read as a start code; after them by chance a key slice's header.
  std::vector<uint8_t> slice_inside = qorsample::EventPayload(0x10, 8, 1);
  slice_inside[10] = 0x65;
  const struct {
    const char* name;
    uint32_t type;  // as handed to the writer
    std::vector<uint8_t> payload;
    int32_t kind;
  } cases[] = {
      {"an H.264 picture", 0, picture({0, 0, 0, 1, 0x41}), kPacketVideo},
      {"an H.264 picture behind its length", 2, picture({0, 0, 0, 6, 0x01}), kPacketVideo},
      {"an HEVC picture of a non-reference type", 0, picture({0, 0, 0, 1, 0x00, 0x01}), kPacketVideo},
      {"a picture behind a marker and its own start code", 2, picture({0xAA, 0x55, 0xAA, 0x55, 0, 0, 0, 1, 0x41}),
       kPacketVideo},
      {"a listed event", 4, qorsample::EventPayload(0x10, 8, 1), kPacketAlarm},
      {"an event no index lists", 4, unlisted, kPacketAlarm},
      {"an event with a word at 16", 4, qorsample::EventPayload(0x20, 9, 0, 3), kPacketAlarm},
      {"an event holding a start code and a slice header further on", 4, slice_inside, kPacketAlarm},
      {"an event of a type above bit 31", 4, qorsample::EventPayload(uint64_t{1} << 33, 10, 1), kPacketAlarm},
  };
  const std::string path = dir_.File("events.asf");
  const asftest::SlotCalls slot = asftest::TableCalls();
  const AsfVideoParam_t v = asftest::VideoParams(false);
  const AsfAudioParam_t a = asftest::AudioParams(3);
  const std::vector<uint8_t> user = asftest::UserData(108);
  ASSERT_EQ(slot.open(0, path.c_str(), &v, &a, user.data(), static_cast<int32_t>(user.size())), 0);
  const std::vector<uint8_t> key = picture({0, 0, 0, 1, 0x65});
  const int64_t p0 = 1700000000000000;
  FrameInfo_t f{p0, 1, 0, static_cast<uint32_t>(key.size())};
  ASSERT_EQ(slot.write(&f, key.data()), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    f = FrameInfo_t{p0 + static_cast<int64_t>(i + 1) * 40000, cases[i].type, 0,
                    static_cast<uint32_t>(cases[i].payload.size())};
    ASSERT_EQ(slot.write(&f, cases[i].payload.data()), 0) << cases[i].name;
  }
  ASSERT_EQ(slot.close(0), 0);

  std::unique_ptr<CRecFile> r = OpenFile(path);
  ASSERT_TRUE(r);
  const std::vector<Got> got = ReadAll(r.get());
  ASSERT_EQ(got.size(), std::size(cases) + 1);
  EXPECT_EQ(got[0].kind, kPacketKeyVideo);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(got[i + 1].kind, cases[i].kind) << cases[i].name;
    EXPECT_EQ(got[i + 1].payload, cases[i].payload) << cases[i].name;
  }
}

TEST_F(AsfReader, SeeksAndKeyFrameSteps) {
  const AsfRecording rec = Write();
  if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
  std::unique_ptr<CRecFile> r = OpenFile(rec.path);
  ASSERT_TRUE(r);
  // Key frames every 25 pictures: 0, 1,000, 2,000 ms.
  const struct {
    int64_t target_ms;
    int64_t key_ms;
  } seeks[] = {{0, 0}, {999, 0}, {1000, 1000}, {1500, 1000}, {2960, 2000}, {-5, 0}, {1000000, 2000}};
  for (const auto& s : seeks) {
    EXPECT_EQ(r->SeekTime(s.target_ms * 1000, 0), 0);
    FramePacket_t* p = nullptr;
    ASSERT_EQ(r->ReadFrame(&p), 0) << s.target_ms;
    EXPECT_EQ(p->kind, kPacketKeyVideo) << s.target_ms;
    EXPECT_EQ(p->pts, s.key_ms * 1000) << s.target_ms;
    r->FreeFrame(p);
  }
  r->SeekFirst();
  std::vector<int64_t> keys;
  FramePacket_t* p = nullptr;
  while (r->ReadNextIFrame(&p) == 0) {
    EXPECT_EQ(p->kind, kPacketKeyVideo);
    keys.push_back(p->pts);
    r->FreeFrame(p);
  }
  EXPECT_EQ(keys, (std::vector<int64_t>{0, 1000000, 2000000}));
  EXPECT_EQ(r->ReadPrevIFrame(&p), 1);
}

TEST_F(AsfReader, UserDataBlocksByLengthAndFlags) {
  // IO names at 116 (180), password check (68) and examine data (32) follow in bit order.
  auto block = [](size_t size, uint8_t flags) {
    std::vector<uint8_t> u = asftest::UserData(size, -3, 2);
    if (size > 108) u[108] = flags;
    for (size_t i = 116; i < size; ++i) u[i] = static_cast<uint8_t>(i);
    return u;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> user;
    bool start, io, password, examine;
    size_t password_at, examine_at;
  };
  std::vector<uint8_t> watermark = block(108, 0);
  watermark[98] = 0x01;
  const Case cases[] = {
      {"107 bytes: nothing", block(107, 0), false, false, false, false, 0, 0},
      {"108 bytes: start, channel and terminal", block(108, 0), true, false, false, false, 0, 0},
      {"115 bytes: no flags yet", block(115, 0x7), true, false, false, false, 0, 0},
      {"flags 0x06", block(116 + 68 + 32, 0x6), true, false, true, true, 116, 184},
      {"flags 0x07", block(116 + 180 + 68 + 32, 0x7), true, true, true, true, 296, 364},
      {"flags 0x07, examine data cut", block(116 + 180 + 68 + 31, 0x7), true, true, true, false, 296, 0},
      {"flags 0x07, password check cut", block(116 + 180 + 67, 0x7), true, true, false, false, 0, 0},
      {"flags 0x05, IO names cut", block(116 + 179, 0x5), true, false, false, false, 0, 0},
      {"watermark bit", watermark, true, false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> user = c.user;
    // A password check with N = 0 accepts every list.
    if (c.password) std::memset(user.data() + c.password_at, 0, 4);
    const std::string path = dir_.File("ud.asf");
    asftest::FileSpec spec = asftest::ThreeStreams(user);
    asftest::Frame key{1, true, 0, asftest::Bytes(100, 1)};
    ASSERT_TRUE(qortest::WriteFileBytes(path, asftest::BuildFile(spec, asftest::Packetize({key}, {}, 1024))));
    std::unique_ptr<CFileAsf> r(new CFileAsf());
    ASSERT_EQ(r->Open(path.c_str(), nullptr, 0, 1), 0);
    RecFileInfo_t info;
    r->GetInfo(&info);
    EXPECT_EQ(r->terminal_present, c.start ? 1 : 0);
    EXPECT_EQ(info.start.wYear, c.start ? 2023 : 0);
    EXPECT_EQ(info.channel, c.start ? -3 : 0);
    EXPECT_EQ(info.channel_count, c.start ? 2 : 0);
    EXPECT_EQ(r->watermark, &c.user == &cases[8].user ? 1 : 0);
    EXPECT_EQ(r->io_names_present, c.io ? 1 : 0);
    if (c.io) {
      EXPECT_EQ(static_cast<uint8_t>(r->io_names.names[0][0]), 116);
    }
    EXPECT_EQ(r->password_block(), c.password);
    EXPECT_EQ(r->examine_present, c.examine ? 1 : 0);
    if (c.examine) {
      EXPECT_EQ(r->examine_info.bytes[0], static_cast<uint8_t>(c.examine_at));
    }
  }
}

// A password check for `password` over N bytes, and the scrambling of a key frame with it.
std::vector<uint8_t> PasswordUserData(const std::string& password, uint32_t n) {
  std::vector<uint8_t> u = asftest::UserData(116 + 68);
  u[108] = 0x2;
  uint8_t* b = u.data() + 116;
  b[0] = static_cast<uint8_t>(n);
  b[1] = static_cast<uint8_t>(n >> 8);
  for (uint32_t i = 0; i < 32; ++i) {
    const uint8_t scrambled = static_cast<uint8_t>(0x5A + 13 * i);
    b[36 + i] = scrambled;
    b[4 + i] = static_cast<uint8_t>(scrambled - static_cast<uint8_t>(password[i % password.size()]));
  }
  return u;
}

std::function<void(std::vector<uint8_t>*)> Scrambler(const std::string& password, uint32_t n) {
  return [password, n](std::vector<uint8_t>* bytes) {
    const size_t count = std::min<size_t>(std::min<uint32_t>(n, 32), bytes->size());
    for (size_t i = 0; i < count; ++i)
      (*bytes)[i] = static_cast<uint8_t>((*bytes)[i] + static_cast<uint8_t>(password[i % password.size()]));
  };
}

std::vector<PwdItem_t> Passwords(std::initializer_list<const char*> texts) {
  std::vector<PwdItem_t> list;
  for (const char* t : texts) {
    PwdItem_t p{};
    std::memcpy(p.text, t, std::min(std::strlen(t), sizeof p.text));
    list.push_back(p);
  }
  return list;
}

TEST_F(AsfReader, PasswordChecks) {
  struct Case {
    const char* name;
    std::string password;
    uint32_t n;
    std::vector<PwdItem_t> list;
    int32_t need;
    int32_t open;
    bool restored;
  };
  std::vector<PwdItem_t> unterminated = Passwords({"nope"});
  PwdItem_t full{};
  std::memset(full.text, 'k', sizeof full.text);
  unterminated.push_back(full);
  const std::string forty(40, 'k');
  const Case cases[] = {
      {"matching entry after others", "abcd", 3, Passwords({"", "zbcd", "abcd"}), 1, 0, true},
      {"same length, differs in the first three", "abcd", 3, Passwords({"abxd"}), 1, 3, false},
      {"differs only after the first N", "abcd", 3, Passwords({"abcx"}), 1, 0, true},
      {"a prefix of the password over 8 bytes", "abcd", 8, Passwords({"abc"}), 1, 3, false},
      {"no match, flag 0: frames as stored", "abcd", 8, Passwords({"zzzz"}), 0, 0, false},
      {"N 0 accepts any list", "abcd", 0, {}, 1, 0, false},
      {"N 40 counts as 32", "secret", 40, Passwords({"secret"}), 1, 0, true},
      {"unterminated last entry", forty, 32, unterminated, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AsfRecordingSpec spec;
    spec.user_data = PasswordUserData(c.password, c.n);
    spec.scramble = Scrambler(c.password, c.n);
    const AsfRecording rec = Write(spec);
    if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
    int32_t result = -1;
    std::unique_ptr<CRecFile> r = OpenFile(rec.path, &result, c.list.data(), static_cast<int32_t>(c.list.size()), c.need);
    EXPECT_EQ(result, c.open);
    if (c.open != 0) {
      EXPECT_FALSE(r);
      continue;
    }
    ASSERT_TRUE(r);
    const std::vector<Got> got = ReadAll(r.get());
    ASSERT_EQ(got.size(), rec.frames.size());
    const std::vector<qortest::AccessUnit> units = qortest::SplitAnnexB(qortest::ReadFixture("h264_352x288.264"), false);
    size_t picture = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (rec.frames[i].type > 2) continue;
      const std::vector<uint8_t>& stored = rec.frames[i].bytes;
      const std::vector<uint8_t>& plain = units[picture++].bytes;
      const bool scrambled = rec.frames[i].type == 1 && c.n > 0;
      EXPECT_EQ(got[i].payload, scrambled && c.restored ? plain : stored) << i;
    }
  }
}

TEST_F(AsfReader, AKeyFrameShorterThanTheCheckIsRestoredAsFarAsItGoes) {
  const std::string password = "pw";
  asftest::FileSpec spec = asftest::ThreeStreams(PasswordUserData(password, 32));
  std::vector<uint8_t> plain = {1, 2, 3, 4, 5};
  std::vector<uint8_t> stored = plain;
  Scrambler(password, 32)(&stored);
  const std::string path = dir_.File("short.asf");
  ASSERT_TRUE(qortest::WriteFileBytes(
      path, asftest::BuildFile(spec, asftest::Packetize({asftest::Frame{1, true, 0, stored}}, {}, 512))));
  const std::vector<PwdItem_t> list = Passwords({"pw"});
  int32_t result = -1;
  std::unique_ptr<CRecFile> r = OpenFile(path, &result, list.data(), 1, 1);
  ASSERT_TRUE(r) << result;
  const std::vector<Got> got = ReadAll(r.get());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload, plain);
}

TEST_F(AsfReader, DurationsComeFromTheFileAndAreCapped) {
  struct Case {
    uint64_t content_ms;
    int32_t duration;
  };
  // The library reports content + 10 s in whole seconds; less 9 s that is the content
  // plus up to one second.
  const Case cases[] = {{0, 1000}, {999, 1000}, {1000, 2000}, {3600000, 3601000}, {uint64_t{1} << 40, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content_ms);
    asftest::FileSpec spec = asftest::ThreeStreams();
    spec.preroll = 2000;
    spec.play_duration = (c.content_ms + 2000) * 10000;
    const std::string path = dir_.File("d.asf");
    ASSERT_TRUE(qortest::WriteFileBytes(
        path, asftest::BuildFile(spec, asftest::Packetize({asftest::Frame{1, true, 2000, {1, 2, 3}}}, {}, 256))));
    std::unique_ptr<CRecFile> r = OpenFile(path);
    ASSERT_TRUE(r);
    RecFileInfo_t info;
    r->GetInfo(&info);
    EXPECT_EQ(info.duration, c.duration);
    EXPECT_EQ(info.first_pts, 0);
  }
}

TEST_F(AsfReader, FilesThatCannotBeReadGiveOne) {
  const std::string path = dir_.File("bad.asf");
  int32_t result = -1;
  ASSERT_TRUE(qortest::WriteFileBytes(path, std::vector<uint8_t>(4096, 0x30)));
  EXPECT_FALSE(OpenFile(path, &result));
  EXPECT_EQ(result, 1);
  // A sound header without a single frame.
  ASSERT_TRUE(qortest::WriteFileBytes(path, asftest::BuildFile(asftest::ThreeStreams(), {})));
  EXPECT_FALSE(OpenFile(path, &result));
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(OpenFile(dir_.File("missing.asf"), &result));
  EXPECT_EQ(result, 1);
}

// Each stream's frames as ffprobe lists them (stream 0 video, 1 audio); the two streams may
// interleave differently, as objects spread over packets end in a different order.
void ExpectProbePackets(const std::vector<Got>& got, const std::vector<avitest::ProbePacket>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (const int32_t stream : {0, 1}) {
    std::vector<const Got*> mine;
    for (const Got& g : got)
      if ((g.kind == kPacketAudio) == (stream == 1)) mine.push_back(&g);
    size_t n = 0;
    for (const avitest::ProbePacket& w : want) {
      if (w.stream != stream) continue;
      ASSERT_LT(n, mine.size());
      if (stream == 0) {
        EXPECT_EQ(mine[n]->kind, w.key ? kPacketKeyVideo : kPacketVideo) << n;
      }
      EXPECT_EQ(mine[n]->pts, w.pts_us) << stream << " " << n;
      EXPECT_EQ(static_cast<int32_t>(mine[n]->payload.size()), w.size) << stream << " " << n;
      ++n;
    }
    EXPECT_EQ(n, mine.size());
  }
}

TEST(AsfReaderFfmpeg, FfmpegFilesReadAsFfprobeListsThem) {
  // H.264 with A-law sound in small, default and large packets (ffmpeg's preroll is 3,100 ms).
  for (const char* packet_size : {"500", "3200", "65536"}) {
    SCOPED_TRACE(packet_size);
    const std::string dir = qortest::FixtureDir();
    if (dir.empty()) GTEST_FAIL() << "media fixtures missing";
    const std::string name = std::string("asf_h264_alaw_") + packet_size + ".asf";
    if (qortest::ReadFileBytes(dir + "/" + name).empty() &&
        !avitest::Ffmpeg(std::string("-f h264 -r 25 -i h264_352x288.264 -f alaw -ar 8000 -ac 1 -i tone.alaw -c copy ") +
                         "-packet_size " + packet_size + " -f asf " + name + ".tmp && mv " + name + ".tmp " + name))
      FAIL() << "ffmpeg did not make " << name << " from the media fixtures (its error is above)";
    const std::string path = dir + "/" + name;
    const std::vector<avitest::ProbePacket> want = avitest::ProbePackets(path);
    ASSERT_FALSE(want.empty());
    int32_t result = -1;
    std::unique_ptr<CRecFile> r = OpenFile(path, &result);
    ASSERT_TRUE(r) << result;
    RecFileInfo_t info;
    r->GetInfo(&info);
    EXPECT_EQ(info.first_pts, 0);
    const double seconds = std::atof(avitest::ProbeValue(path, "format=duration").c_str());
    EXPECT_GE(info.duration, static_cast<int32_t>(seconds * 1000));
    EXPECT_LE(info.duration, static_cast<int32_t>(seconds * 1000) + 1000);
    EXPECT_EQ(r->terminal_present, 0);
    ExpectProbePackets(ReadAll(r.get()), want);
    FramePacket_t* p = nullptr;
    EXPECT_EQ(r->ReadFrame(&p), kRecReadEnd);
    r->SeekTime(2500000, 0);
    ASSERT_EQ(r->ReadFrame(&p), 0);
    EXPECT_EQ(p->kind, kPacketKeyVideo);
    EXPECT_EQ(p->pts, 2000000);
    r->FreeFrame(p);
  }
}

TEST(AsfTimes, TimestampsBecomePtsAboveTenSeconds) {
  EXPECT_EQ(AsfTimestampToPts(10000), 0);
  EXPECT_EQ(AsfTimestampToPts(9000), 0);
  EXPECT_EQ(AsfTimestampToPts(10040), 40000);
  EXPECT_EQ(AsfTimestampToPts(INT64_MIN), 0);
  EXPECT_EQ(AsfTimestampToPts(INT64_MAX), (int64_t{1} << 50) * 1000 - 10000000);
}

}  // namespace
