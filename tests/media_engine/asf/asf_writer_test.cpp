// The ASF library's writing side: what it refuses, a file whose writer never finished it,
// and the finished file's index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_engine/asf/asf_lib.h"
#include "tests/media_engine/asf/asf_builder.h"
#include "tests/support/test_support.h"

namespace {

struct Opened {
  AsfWriter* writer = nullptr;
  int32_t video = 0, audio = 0, binary = 0;
};

// Begin creates an H.264 writer at path, declares one video, one audio and one binary stream in
// that order, then begins writing. Each step is checked with EXPECT rather than ASSERT, so a test
// goes on with whatever writer and stream numbers came back. Stream parameters must all be set
// before ASF_BeginWriting, since the writer refuses them afterwards.
Opened Begin(const std::string& path) {
  Opened o;
  EXPECT_EQ(ASF_CreateWriter(&o.writer, path.c_str(), kAsfVideoH264), 0);
  const AsfVideoParam_t v{0, 352, 288, 16, 512, 25, 1, 0};
  AsfAudioParam_t a{};
  a.audio_type = 4;
  const uint8_t user[108] = {1, 2, 3};
  EXPECT_EQ(ASF_SetVideoStreamParams(o.writer, &o.video, &v), 0);
  EXPECT_EQ(ASF_SetAudioStreamParams(o.writer, &o.audio, &a), 0);
  EXPECT_EQ(ASF_SetBinaryStreamParams(o.writer, &o.binary, user, sizeof user), 0);
  EXPECT_EQ(ASF_BeginWriting(o.writer), 0);
  return o;
}

// Splits the 64-bit time into the low and high 32-bit halves the library takes. For example, t = 1
// << 32 gives low 0 and high 1, and t = -1 gives 0xFFFFFFFF for both. An empty vector goes in as a
// null pointer with length 0.
int32_t Write(AsfWriter* w, int32_t stream, int64_t t, const std::vector<uint8_t>& bytes, int32_t key = 0) {
  return ASF_WriteFrame(w, stream, static_cast<uint32_t>(t), static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32),
                        bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()), key);
}

// Collects every payload in read order until ASF_ReadFrame stops returning 0. The result is empty
// when the reader cannot be created, and then info is left untouched.
std::vector<std::vector<uint8_t>> ReadPayloads(const std::string& path, AsfFileInfo_t* info = nullptr) {
  std::vector<std::vector<uint8_t>> got;
  AsfReader* r = nullptr;
  if (ASF_CreateReader(&r, path.c_str()) != 0) return got;
  if (info) ASF_ReadFileInfo(r, info);
  AsfFrame_t f;
  while (ASF_ReadFrame(r, &f) == 0) got.emplace_back(f.data, f.data + f.length);
  ASF_DestroyReader(r);
  return got;
}

class AsfWrite : public ::testing::Test {
 protected:
  qortest::ScratchDir dir_{"asf_write"};
};

TEST_F(AsfWrite, RefusedCallsWriteNothing) {
  // The writer pointer starts non-null so the checks after each refused create prove that a
  // refusal sets it back to null.
  AsfWriter* w = reinterpret_cast<AsfWriter*>(0x1);
  EXPECT_EQ(ASF_CreateWriter(&w, dir_.File("a.asf").c_str(), 50), 1);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(ASF_CreateWriter(&w, dir_.File("no/folder/a.asf").c_str(), kAsfVideoH264), 1);
  EXPECT_EQ(w, nullptr);

  Opened o = Begin(dir_.File("r.asf"));
  const std::vector<uint8_t> bytes(100, 1);
  const AsfVideoParam_t v{};
  int32_t stream = -1;
  EXPECT_EQ(ASF_SetVideoStreamParams(o.writer, &stream, &v), 1);  // after BeginWriting
  EXPECT_EQ(ASF_BeginWriting(o.writer), 1);
  // Stream numbers that no Set call handed out are refused.
  EXPECT_EQ(Write(o.writer, 0, 0, bytes), 1);
  EXPECT_EQ(Write(o.writer, 4, 0, bytes), 1);
  EXPECT_EQ(Write(o.writer, o.video, 0, {}), 1);
  // The accepted time range ends 10000 below 0xFFFFFFFF. A time of 4294957295 is taken, while
  // 4294957296, any nonzero high half and negative times are refused.
  EXPECT_EQ(Write(o.writer, o.video, -1, bytes), 1);
  EXPECT_EQ(Write(o.writer, o.video, int64_t{1} << 32, bytes), 1);
  EXPECT_EQ(Write(o.writer, o.video, 0xFFFFFFFFll - 10000 + 1, bytes), 1);
  // This key frame is the only write that succeeds here, so the refused calls must have left
  // nothing for the read to find.
  EXPECT_EQ(Write(o.writer, o.video, 0xFFFFFFFFll - 10000, bytes, 1), 0);
  EXPECT_EQ(ASF_EndWriting(o.writer), 0);
  EXPECT_EQ(ASF_EndWriting(o.writer), 1);
  EXPECT_EQ(Write(o.writer, o.video, 0, bytes), 1);
  EXPECT_EQ(ASF_DestroyWriter(o.writer), 0);
  EXPECT_EQ(ReadPayloads(dir_.File("r.asf")).size(), 1u);

  // One stream of each kind; user data within 1 MiB.
  ASSERT_EQ(ASF_CreateWriter(&w, dir_.File("s.asf").c_str(), kAsfVideoHevc), 0);
  // The first video stream declared is numbered 1. A second video stream is refused and its number
  // is set to 0.
  EXPECT_EQ(ASF_SetVideoStreamParams(w, &stream, &v), 0);
  EXPECT_EQ(stream, 1);
  EXPECT_EQ(ASF_SetVideoStreamParams(w, &stream, &v), 1);
  EXPECT_EQ(stream, 0);
  // User data of 1048577 bytes is one byte over the limit. A null pointer is refused with a
  // nonzero length and accepted with zero, and that stream gets number 2.
  const std::vector<uint8_t> huge((1 << 20) + 1, 0);
  EXPECT_EQ(ASF_SetBinaryStreamParams(w, &stream, huge.data(), static_cast<int32_t>(huge.size())), 1);
  EXPECT_EQ(ASF_SetBinaryStreamParams(w, &stream, nullptr, 5), 1);
  EXPECT_EQ(ASF_SetBinaryStreamParams(w, &stream, nullptr, 0), 0);
  EXPECT_EQ(stream, 2);
  EXPECT_EQ(ASF_DestroyWriter(w), 0);
}

TEST_F(AsfWrite, AFileItsWriterNeverFinishedReadsToItsLastWholePacket) {
  const std::string path = dir_.File("killed.asf");
  Opened o = Begin(path);
  std::vector<std::vector<uint8_t>> written;
  for (int i = 0; i < 120; ++i) {
    // There are 120 frames 40 ms apart. Every 25th frame (i = 0, 25, 50, 75, 100) is a key frame
    // of 30000 bytes; the others grow from 5000 by 37 bytes each.
    std::vector<uint8_t> bytes = asftest::Bytes(i % 25 == 0 ? 30000 : 5000 + 37 * i, static_cast<uint8_t>(i));
    ASSERT_EQ(Write(o.writer, o.video, i * 40, bytes, i % 25 == 0), 0);
    written.push_back(bytes);
  }
  // The file as a killed writer leaves it: the header unfinished, the open packet not
  // written; then also cut inside its last packet.
  const std::vector<uint8_t> bytes = qortest::ReadFileBytes(path);
  ASSERT_TRUE(qortest::WriteFileBytes(dir_.File("copy.asf"), bytes));
  std::vector<uint8_t> cut = bytes;
  cut.resize(cut.size() - 1000);
  ASSERT_TRUE(qortest::WriteFileBytes(dir_.File("cut.asf"), cut));
  EXPECT_EQ(ASF_DestroyWriter(o.writer), 0);  // never ended

  for (const char* name : {"killed.asf", "copy.asf", "cut.asf"}) {
    SCOPED_TRACE(name);
    AsfFileInfo_t info;
    const std::vector<std::vector<uint8_t>> got = ReadPayloads(dir_.File(name), &info);
    EXPECT_EQ(info.index_whole, 0);
    EXPECT_GE(got.size(), written.size() - 12);  // at most two 32 KiB packets of frames
    ASSERT_LE(got.size(), written.size());
    // The frames read back must be a prefix of those written, byte for byte.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], written[i]) << i;
    // The finished file's duration adds 10000 ms to the frames' span. So 13000 asks for at least
    // 3000 ms of frames, 75 of the 120, to be counted.
    EXPECT_GE(info.duration_ms, 10000 + 3000);
  }
}

TEST_F(AsfWrite, AFinishedFileHasAWholeIndexAndItsDuration) {
  const std::string path = dir_.File("done.asf");
  Opened o = Begin(path);
  // 250 frames 40 ms apart with a key frame every 25th, which gives 10 key frames.
  for (int i = 0; i < 250; ++i)
    ASSERT_EQ(Write(o.writer, o.video, i * 40, asftest::Bytes(3000, static_cast<uint8_t>(i)), i % 25 == 0), 0);
  ASSERT_EQ(ASF_EndWriting(o.writer), 0);
  ASSERT_EQ(ASF_DestroyWriter(o.writer), 0);
  AsfFileInfo_t info;
  EXPECT_EQ(ReadPayloads(path, &info).size(), 250u);
  EXPECT_EQ(info.index_whole, 1);
  // Frames end at 249 * 40 + 40 = 10000 ms, and adding 10000 gives 20000; seconds is that duration
  // in whole seconds.
  EXPECT_EQ(info.duration_ms, 10000 + 250 * 40);  // the last picture lasts as long as the one before
  EXPECT_EQ(info.seconds, 20);

  // Without a key frame there is nothing to index; the file still reads.
  Opened p = Begin(dir_.File("nokey.asf"));
  // The only frame is on the audio stream, so even flagged as a key frame it gives the index
  // nothing.
  ASSERT_EQ(Write(p.writer, p.audio, 0, asftest::Bytes(160, 1), 1), 0);
  ASSERT_EQ(ASF_EndWriting(p.writer), 0);
  ASF_DestroyWriter(p.writer);
  EXPECT_EQ(ReadPayloads(dir_.File("nokey.asf"), &info).size(), 1u);
  EXPECT_EQ(info.index_whole, 0);
}

}  // namespace
