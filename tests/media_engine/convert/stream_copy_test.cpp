// Stream copy: each video chunk is the stored frame with a start code in front, from the
// key frame the seek lands on to the last frame before the end limit, key frames flagged;
// outside tools read the file as the stream it came from.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/media_engine/convert/convert_fixture.h"
#include "tests/support/test_support.h"

using namespace convtest;
using qortest::AccessUnit;

namespace {

// Recorders keep a length or marker where the start code belongs.
std::vector<AccessUnit> AsRecorderStores(std::vector<AccessUnit> units) {
  // Each unit must begin with the four-byte start code; those bytes are then overwritten with the
  // big-endian length of the rest, the way recorders store frames. The vector is taken by value,
  // so the caller's units stay untouched.
  for (AccessUnit& u : units) {
    EXPECT_TRUE(u.bytes.size() > 4 && u.bytes[0] == 0 && u.bytes[1] == 0 && u.bytes[2] == 0 && u.bytes[3] == 1);
    const uint32_t len = static_cast<uint32_t>(u.bytes.size() - 4);
    // Shifts of 24, 16, 8 and 0 give the most significant byte first: a 1004-byte unit has len
    // 1000 and starts 00 00 03 E8.
    for (int i = 0; i < 4; ++i) u.bytes[i] = static_cast<uint8_t>(len >> (24 - 8 * i));
  }
  return units;
}

// Puts 00 00 00 01 back over whatever four-byte prefix a stored frame has, giving the bytes a
// chunk should hold; b must hold at least four bytes.
std::vector<uint8_t> WithStartCode(std::vector<uint8_t> b) {
  b[0] = b[1] = b[2] = 0;
  b[3] = 1;
  return b;
}

// The recording stores length prefixes, so a chunk equal to WithStartCode(u.bytes) shows that the
// converter swapped the prefix for a start code rather than copying it.
TEST(StreamCopy, QorRecordingWholeAndSpan) {
  const std::vector<AccessUnit> units = AsRecorderStores(Units(qortest::ReadFixture("h264_352x288.264")));
  ASSERT_EQ(units.size(), 75u);
  qortest::ScratchDir dir("copy_qor");
  const std::string qor = dir.File("rec.qor");
  ASSERT_TRUE(qortest::WriteQorFile(qor, ConvertRecording(units, true)));

  struct Case {
    const char* name;
    int32_t start_ms, end_ms;
    size_t first, last;  // the source frames the file holds
  };
  // The recording's duration spans its first to its last key frame: 2000 ms means "to the
  // end". Otherwise the end limit lies half a second past the end.
  const Case cases[] = {{"whole", 0, 2000, 0, 74}, {"span from mid-GOP", 1300, 2200, 25, 67}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File(std::string("out_") + (c.first ? "span" : "whole") + ".avi");
    // Stream copy (reencode 0) of channel 0 only, with sound taken from channel 0.
    const RunResult r = Convert({qor}, 1, 0, 0, 0x1, c.start_ms, c.end_ms, out);
    ASSERT_EQ(r.open, 0);
    ASSERT_EQ(r.start, 0);
    EXPECT_EQ(r.widths[0], 352);
    EXPECT_EQ(r.heights[0], 288);
    ASSERT_FALSE(r.reports.empty());
    EXPECT_EQ(r.reports.back().kind, 1);
    // The finished report carries the last step's position: whole gives 74 * 40 = 2960 ms, the
    // span gives (67 + 1) * 40 = 2720 ms.
    EXPECT_EQ(r.reports.back().position, static_cast<int32_t>((c.last + (c.first ? 1 : 0)) * 40));

    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.header[112]), 4), "h264");
    const std::vector<const Chunk*> video = f.Video();
    // Whole holds 75 chunks; the span from the key frame at 25 to frame 67 holds 43.
    ASSERT_EQ(video.size(), c.last - c.first + 1);
    std::vector<uint8_t> expected;
    for (size_t k = 0; k < video.size(); ++k) {
      const AccessUnit& u = units[c.first + k];
      const std::vector<uint8_t> frame = WithStartCode(u.bytes);
      EXPECT_EQ(video[k]->data, frame) << "chunk " << k;
      expected.insert(expected.end(), frame.begin(), frame.end());
    }
    // v counts only the 00db entries, so entry v pairs with source frame c.first + v; every other
    // entry, the sound chunks, must carry no flags.
    size_t v = 0;
    for (const IndexEntry& e : f.index) {
      if (e.id != "00db") {
        EXPECT_EQ(e.flags, 0u);
        continue;
      }
      EXPECT_EQ(e.flags, units[c.first + v].key ? 0x10u : 0u) << "chunk " << v;
      ++v;
    }

    std::string copied;
    // ffmpeg pulls the video back out as a raw H.264 stream; equality with the joined chunks shows
    // that nothing was added, dropped or reordered between the chunks and the container's view of
    // them.
    ASSERT_EQ(qortest::RunCapture("ffmpeg -hide_banner -v error -i '" + out + "' -map 0:v -c copy -f h264 -", &copied),
              0);
    EXPECT_TRUE(std::vector<uint8_t>(copied.begin(), copied.end()) == expected) << copied.size() << " bytes";
    EXPECT_EQ(Probe(out, "v:0", "codec_name,width,height,nb_frames,nb_read_packets"),
              "h264,352,288," + std::to_string(video.size()) + "," + std::to_string(video.size()));
    // A nominal 25 pictures a second.
    char duration[32];
    // The expected duration is chunks / 25: 75 chunks give "3.000000", 43 give "1.720000".
    std::snprintf(duration, sizeof duration, "%.6f", static_cast<double>(video.size()) / 25.0);
    EXPECT_EQ(Probe(out, "v:0", "duration"), duration);
    // The G.726 sound is written decoded, as 16-bit PCM at 8 kHz mono.
    EXPECT_EQ(Probe(out, "a:0", "codec_name,sample_rate,channels"), "pcm_s16le,8000,1");
    EXPECT_EQ(DecodeErrors(out), "");
  }
}

// The sound: 104-byte frames of 160 five-bit codes, 20 ms each; the track ends within a
// tenth of a second of the pictures (25 a second), copied or re-encoded.
TEST(StreamCopy, SoundLastsAsLongAsThePictures) {
  const std::vector<AccessUnit> units = Units(qortest::ReadFixture("h264_352x288.264"));
  ASSERT_FALSE(units.empty());
  qortest::ScratchDir dir("copy_sound");
  const std::string qor = dir.File("rec.qor");
  ASSERT_TRUE(qortest::WriteQorFile(qor, ConvertRecording(units, true)));
  // Run 0 copies the whole recording, run 1 copies the span 1300 to 2200 ms, run 2 re-encodes the
  // whole one.
  for (const int32_t run : {0, 1, 2}) {
    const int32_t start = run == 1 ? 1300 : 0;
    const int32_t reencode = run == 2;
    SCOPED_TRACE(run);
    const std::string out = dir.File("s" + std::to_string(run) + ".avi");
    const RunResult r = Convert({qor}, 1, reencode, 0, 0x1, start, start ? 2200 : 2000, out);
    ASSERT_EQ(r.open, 0);
    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    const double video_s = static_cast<double>(f.Video().size()) / 25.0;
    // 8000 samples a second of 2 bytes each make 16000 bytes a second.
    const double audio_s = static_cast<double>(f.AudioBytes()) / 16000.0;
    EXPECT_NEAR(audio_s, video_s, 0.1);
    // A floor keeps a nearly empty sound track from passing just by matching the pictures.
    EXPECT_GT(audio_s, 1.5);
    for (const Chunk& c : f.chunks) {
      if (c.id == "01wb") {
        // Each 20 ms sound frame of 160 codes becomes 160 samples of 2 bytes.
        EXPECT_EQ(c.data.size(), 320u);
      }
    }
    // ffprobe's timing of the track's end must agree with the byte count as well.
    EXPECT_NEAR(SoundEnd(out), video_s, 0.1);
  }
}

TEST(StreamCopy, HevcSourceWritesHev1) {
  const std::vector<AccessUnit> units = Units(qortest::ReadFixture("hevc_352x288.265"), true);
  ASSERT_EQ(units.size(), 75u);
  MemStream s;
  s.frames = VideoFrames(units, kPts0);
  s.duration_ms = 74 * 40;
  // Marks the source as HEVC, which the header must report.
  s.hevc = 1;
  const std::string path = AddMemStream("hevc", s);
  qortest::ScratchDir dir("copy_hevc");
  const std::string out = dir.File("h.avi");
  const RunResult r = Convert({path}, 1, 0, 0, 0x1, 0, s.duration_ms, out);
  ClearMemStreams();
  ASSERT_EQ(r.open, 0);
  EXPECT_EQ(r.widths[0], 352);
  const AviFile f = ReadAvi(out);
  ExpectConsistent(f);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.header[112]), 4), "hev1");
  // In the standard AVI layout these are the stream header's handler and the bitmap header's
  // compression.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.header[188]), 4), "hev1");
  EXPECT_EQ(f.Video().size(), 75u);
  EXPECT_EQ(Probe(out, "v:0", "codec_name,width,height,nb_read_packets"), "hevc,352,288,75");
  EXPECT_EQ(DecodeErrors(out), "");
}

// Frames beyond the 1 MiB copy buffers are copied whole, by one source and by two that
// share a chunk.
TEST(StreamCopy, FramesLargerThanTheCopyBuffer) {
  // 1.5 MiB (1572864 bytes), past the 1 MiB buffer; c is 3 bytes longer so the two big frames
  // differ, and the i * 7, i * 11 and i * 13 patterns make any shifted or repeated byte show.
  const size_t big = (3u << 20) / 2;
  std::vector<uint8_t> a(big), b(1000), c(big + 3);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 11);
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i * 13);
  MemStream s;
  s.frames = {MemFrame{kPacketKeyVideo, kPts0, a}, MemFrame{kPacketVideo, kPts0 + 40000, b},
              MemFrame{kPacketKeyVideo, kPts0 + 80000, c}};
  s.duration_ms = 80;
  const std::string p0 = AddMemStream("big0", s);
  const std::string p1 = AddMemStream("big1", s);
  qortest::ScratchDir dir("copy_big");
  for (const int32_t count : {1, 2}) {
    const std::string out = dir.File("b" + std::to_string(count) + ".avi");
    // With two sources each chunk holds source 0's frame then source 1's, so chunk 0 is 2 *
    // 1572864 bytes plus nothing else.
    const RunResult r = Convert({p0, p1}, count, 0, 0, count == 1 ? 0x1u : 0x3u, 0, s.duration_ms, out);
    ASSERT_EQ(r.open, 0);
    ASSERT_FALSE(r.reports.empty());
    EXPECT_EQ(r.reports.back().kind, 1);
    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    const std::vector<const Chunk*> video = f.Video();
    ASSERT_EQ(video.size(), 3u) << count;
    for (size_t k = 0; k < 3; ++k) {
      std::vector<uint8_t> want;
      for (int32_t n = 0; n < count; ++n) {
        const std::vector<uint8_t> frame = WithStartCode(s.frames[k].bytes);
        want.insert(want.end(), frame.begin(), frame.end());
      }
      EXPECT_TRUE(video[k]->data == want) << count << " sources, chunk " << k;
      // The sources hold only video, so index entry k is chunk k: frames 0 and 2 are key frames
      // (0x10), frame 1 is not.
      EXPECT_EQ(f.index[k].flags, k == 1 ? 0u : 0x10u);
    }
  }
  ClearMemStreams();
}

// Progress after steps 1, 21, 41, ...; one finished report at the end.
TEST(StreamCopy, ProgressReports) {
  // Fifty pictures let a run reach steps 21 and 41; the 15-picture run shows only the first
  // report.
  const std::vector<AccessUnit> units = Units(ColourStream("red", 64, 48, 50));
  ASSERT_EQ(units.size(), 50u);
  qortest::ScratchDir dir("copy_reports");
  for (const size_t frames : {size_t{15}, size_t{50}}) {
    MemStream s;
    s.frames = VideoFrames(std::vector<AccessUnit>(units.begin(), units.begin() + static_cast<long>(frames)), kPts0);
    s.duration_ms = static_cast<int32_t>(frames - 1) * 40;
    const std::string path = AddMemStream("r", s);
    const RunResult r = Convert({path}, 1, 0, 0, 0x1, 0, s.duration_ms, dir.File("r.avi"));
    // The registry is cleared each round, so the next length starts from an empty one under the
    // same name.
    ClearMemStreams();
    std::vector<Report> expected;
    // A progress report of kind 0 at (step - 1) * 40 for steps 1, 21, 41: 15 frames give position
    // 0 alone, 50 give 0, 800 and 1600; then kind 1 at the duration, 560 or 1960 ms.
    for (size_t step = 1; step <= frames; step += 20) expected.push_back({0, static_cast<int32_t>(step - 1) * 40});
    expected.push_back({1, s.duration_ms});
    ASSERT_EQ(r.reports.size(), expected.size()) << frames;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(r.reports[i].kind, expected[i].kind) << frames << " #" << i;
      EXPECT_EQ(r.reports[i].position, expected[i].position) << frames << " #" << i;
    }
  }
}

}  // namespace
