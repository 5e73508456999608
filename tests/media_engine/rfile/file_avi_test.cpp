// The AVI reader over ffmpeg's files (compared with ffprobe's packets) and over files in
// the conversion's own layout: closed, never closed, with a frame over 512,000 bytes, with
// the recorder's IO names in the header list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media_engine/RFile/FileAvi.h"
#include "media_engine/RFile/RecFile.h"
#include "tests/media_engine/rfile/avi_fixture.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/media_engine/rfile/read_all.h"
#include "tests/support/test_support.h"

namespace {

using qortest::Got;
using qortest::ReadAll;

std::unique_ptr<CRecFile> OpenAvi(const std::string& path, int32_t* result = nullptr) {
  int32_t r = -1;
  std::unique_ptr<CRecFile> reader(CreateRecFile(3, path.c_str(), nullptr, 0, 1, &r));
  if (result) *result = r;
  return reader;
}

// ffmpeg's files from the media fixtures, made once into the fixture folder.
std::string FfmpegAvi(const std::string& name, const std::string& args) {
  const std::string dir = qortest::FixtureDir();
  if (dir.empty()) return "";
  const std::string path = dir + "/" + name;
  if (qortest::ReadFileBytes(path).empty() && !avitest::Ffmpeg(args + " -f avi " + name + ".tmp && mv " + name + ".tmp " + name))
    return "";
  return path;
}

TEST(AviReader, FfmpegFilesReadAsFfprobeListsThem) {
  struct Case {
    const char* name;
    const char* args;
    int32_t key_interval_ms;
    bool annex_b;  // H.264 or HEVC
  };
  const Case cases[] = {
      {"avi_h264_pcm.avi", "-f h264 -r 25 -i h264_352x288.264 -f s16le -ar 8000 -ac 1 -i tone.pcm_s16le -c copy", 1000,
       true},
      {"avi_h264_alaw.avi", "-f h264 -r 25 -i h264_352x288.264 -f alaw -ar 8000 -ac 1 -i tone.alaw -c copy", 1000, true},
      // Frames after the first stored with three-byte start codes.
      {"avi_hevc.avi", "-f hevc -r 25 -i hevc_352x288.265 -c:v copy -tag:v HEVC", 1000, true},
      {"avi_mpeg4.avi", "-f lavfi -i testsrc2=size=176x144:rate=25 -frames:v 60 -c:v mpeg4 -g 25 -bf 0", 1000, false},
      // Pictures every 80 ms on a 40 ms time base: the muxer leaves empty chunks between.
      {"avi_dropped.avi", "-f h264 -r 12.5 -i h264_352x288.264 -c:v copy -r 25", 2000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = FfmpegAvi(c.name, c.args);
    ASSERT_FALSE(path.empty()) << "ffmpeg did not make " << c.name << " from the media fixtures (its error is above)";
    const std::vector<avitest::ProbePacket> want = avitest::ProbePackets(path);
    ASSERT_FALSE(want.empty());
    int32_t result = -1;
    std::unique_ptr<CRecFile> r = OpenAvi(path, &result);
    ASSERT_TRUE(r) << result;
    RecFileInfo_t info;
    r->GetInfo(&info);
    EXPECT_EQ(info.first_pts, want[0].pts_us);
    const double seconds = std::atof(avitest::ProbeValue(path, "stream=duration").c_str());
    EXPECT_EQ(info.duration, static_cast<int32_t>(seconds) * 1000);
    EXPECT_EQ(info.hevc, 0);
    EXPECT_EQ(info.channel_count, 0);
    const std::vector<Got> got = ReadAll(r.get());
    ASSERT_EQ(got.size(), want.size());
    // Each frame as the file stores it; an H.264 or HEVC frame stored with a three-byte
    // start code gets its leading zero back.
    const std::vector<uint8_t> file = qortest::ReadFileBytes(path);
    for (size_t i = 0; i < got.size(); ++i) {
      const int32_t kind = want[i].stream == 0 ? (want[i].key ? kPacketKeyVideo : kPacketVideo) : kPacketAudio;
      EXPECT_EQ(got[i].kind, kind) << i;
      EXPECT_EQ(got[i].pts, want[i].pts_us) << i;
      ASSERT_GE(want[i].pos, 0) << i;
      ASSERT_LE(static_cast<uint64_t>(want[i].pos) + static_cast<uint64_t>(want[i].size), file.size()) << i;
      std::vector<uint8_t> stored(file.begin() + want[i].pos, file.begin() + want[i].pos + want[i].size);
      if (want[i].stream == 0 && c.annex_b && stored.size() > 3 && stored[0] == 0 && stored[1] == 0 && stored[2] == 1)
        stored.insert(stored.begin(), 0);
      EXPECT_EQ(got[i].payload, stored) << i;
    }
    FramePacket_t* p = nullptr;
    EXPECT_EQ(r->ReadFrame(&p), kRecReadEnd);
    EXPECT_EQ(r->ReadFrame(&p), kRecReadEnd);
    // A seek lands on the key frame at or before the target, and it comes first.
    const int64_t target = 1500000;
    const int64_t key = target / (c.key_interval_ms * 1000) * c.key_interval_ms * 1000;
    EXPECT_EQ(r->SeekTime(target, 0), 0);
    ASSERT_EQ(r->ReadFrame(&p), 0);
    EXPECT_EQ(p->kind, kPacketKeyVideo);
    EXPECT_EQ(p->pts, key);
    r->FreeFrame(p);
    // Back to the start; key frames one by one.
    EXPECT_EQ(r->SeekFirst(), 0);
    std::vector<int64_t> keys;
    while (r->ReadNextIFrame(&p) == 0) {
      EXPECT_EQ(p->kind, kPacketKeyVideo);
      keys.push_back(p->pts);
      r->FreeFrame(p);
    }
    size_t want_keys = 0;
    for (const auto& w : want) want_keys += w.stream == 0 && w.key;
    EXPECT_EQ(keys.size(), want_keys);
    EXPECT_EQ(r->ReadPrevIFrame(&p), 1);
  }
}

class AviLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    spec_ = avitest::FixtureAvi();
    if (spec_.chunks.empty()) GTEST_FAIL() << "media fixtures missing";
  }
  std::string Write(const avitest::AviSpec& spec, const std::string& name = "layout.avi") {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(qortest::WriteFileBytes(path, avitest::BuildAvi(spec)));
    return path;
  }
  // Pictures at 40 ms; PCM chunk k at k x 640 bytes over 16,000 bytes per second. Each
  // stream in its order (a file the demuxer finds badly interleaved comes in time order).
  void ExpectChunks(const std::vector<Got>& got, const std::vector<avitest::AviChunk>& chunks) {
    ASSERT_EQ(got.size(), chunks.size());
    for (const bool video : {true, false}) {
      std::vector<const avitest::AviChunk*> want;
      for (const auto& c : chunks)
        if (c.video == video) want.push_back(&c);
      size_t n = 0;
      int64_t sound = 0;
      for (const Got& g : got) {
        if ((g.kind == kPacketAudio) == video) continue;
        ASSERT_LT(n, want.size());
        const avitest::AviChunk& c = *want[n];
        if (video) {
          EXPECT_EQ(g.kind, c.key ? kPacketKeyVideo : kPacketVideo) << n;
          EXPECT_EQ(g.pts, static_cast<int64_t>(n) * 40000) << n;
        } else {
          EXPECT_EQ(g.pts, sound * 1000000 / 16000) << n;
          sound += static_cast<int64_t>(c.bytes.size());
        }
        EXPECT_EQ(g.payload, c.bytes) << n;
        ++n;
      }
      EXPECT_EQ(n, want.size());
    }
  }
  qortest::ScratchDir dir_{"avi_layout"};
  avitest::AviSpec spec_;
};

TEST_F(AviLayout, ClosedAndNeverClosedFilesPlayTheirWholeFrames) {
  // A picture of 600,001 bytes (more than the old fixed buffer) and an empty chunk.
  avitest::AviSpec big = spec_;
  big.chunks.insert(big.chunks.begin() + 6, avitest::AviChunk{true, false, std::vector<uint8_t>(600001, 0x11)});
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "never closed");
    avitest::AviSpec spec = big;
    spec.closed = closed;
    std::unique_ptr<CRecFile> r = OpenAvi(Write(spec));
    ASSERT_TRUE(r);
    RecFileInfo_t info;
    r->GetInfo(&info);
    EXPECT_EQ(info.first_pts, 0);
    ExpectChunks(ReadAll(r.get()), spec.chunks);
  }
  // Never closed and cut inside its last chunk: everything before it.
  avitest::AviSpec open = spec_;
  open.closed = false;
  std::vector<uint8_t> bytes = avitest::BuildAvi(open);
  bytes.resize(bytes.size() - 100);
  ASSERT_TRUE(qortest::WriteFileBytes(dir_.File("cut.avi"), bytes));
  std::unique_ptr<CRecFile> r = OpenAvi(dir_.File("cut.avi"));
  ASSERT_TRUE(r);
  std::vector<avitest::AviChunk> whole(open.chunks.begin(), open.chunks.end() - 1);
  ExpectChunks(ReadAll(r.get()), whole);
}

TEST_F(AviLayout, EmptyChunksNeverEndTheRecording) {
  avitest::AviSpec spec = spec_;
  spec.chunks.insert(spec.chunks.begin() + 3, avitest::AviChunk{true, false, {}});
  spec.chunks.insert(spec.chunks.begin() + 8, avitest::AviChunk{false, false, {}});
  std::unique_ptr<CRecFile> r = OpenAvi(Write(spec));
  ASSERT_TRUE(r);
  const std::vector<Got> got = ReadAll(r.get());
  EXPECT_EQ(got.size(), spec_.chunks.size());
}

TEST_F(AviLayout, IoNamesFromTheRecorderChunk) {
  const std::vector<std::string> names = {"door", "brake", "left", "right", "reverse", "panic", "blues", "siren"};
  for (const uint32_t marker : {287u, 288u}) {
    avitest::AviSpec spec = spec_;
    spec.names_marker = marker;
    spec.io_names = names;
    std::unique_ptr<CRecFile> r = OpenAvi(Write(spec));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->io_names_present, marker >= 288 ? 1 : 0);
    if (marker < 288) continue;
    for (size_t i = 0; i < 8; ++i) EXPECT_STREQ(r->io_names.names[i], names[i].c_str());
    EXPECT_EQ(r->io_names.names[8][0], 0);
    const uint8_t* area = static_cast<CFileAvi*>(r.get())->header_area();
    EXPECT_EQ(area[44], 288 & 0xFF);
  }
  // Sixteen characters fill a name's bytes; the slot still ends in zero.
  avitest::AviSpec spec = spec_;
  spec.names_marker = 300;
  spec.io_names = {"0123456789abcdefXYZ"};
  std::unique_ptr<CRecFile> r = OpenAvi(Write(spec));
  ASSERT_TRUE(r);
  EXPECT_STREQ(r->io_names.names[0], "0123456789abcdef");
}

TEST_F(AviLayout, FilesThatAreNoPlayableAviGiveOne) {
  int32_t result = -1;
  EXPECT_FALSE(OpenAvi(dir_.File("missing.avi"), &result));
  EXPECT_EQ(result, 1);
  ASSERT_TRUE(qortest::WriteFileBytes(dir_.File("text.avi"), std::vector<uint8_t>(5000, 'a')));
  EXPECT_FALSE(OpenAvi(dir_.File("text.avi"), &result));
  EXPECT_EQ(result, 1);
  avitest::AviSpec empty = spec_;
  empty.chunks.clear();
  EXPECT_FALSE(OpenAvi(Write(empty, "empty.avi"), &result));
  EXPECT_EQ(result, 1);
}

}  // namespace
