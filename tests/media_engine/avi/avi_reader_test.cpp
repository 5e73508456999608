// The AVI reader: what the writer wrote reads back (frames, key flags, audio across chunks,
// positions), unfinished files are scanned, files of another writer (offsets from the movi
// list) are read, and broken files give their error codes.
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "media_engine/avi/avi_out.h"
#include "tests/support/test_support.h"

using namespace qortest;

namespace {

// Bytes count up from seed * 31, wrapping at 256; seed 1 gives 31, 32, 33 and so on. Each frame
// and chunk gets its own seed, so a misplaced chunk fails the comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  uint8_t x = static_cast<uint8_t>(seed * 31);
  for (uint8_t& b : v) b = x++;
  return v;
}

// Video frames 0..4 (0 and 3 key frames, lengths 100 + 7k), two tracks of audio chunks of
// 10 + k bytes between them; returns the audio of track 0 and 1.
void WriteSample(const std::string& path, bool finish, std::vector<uint8_t>* a0, std::vector<uint8_t>* a1) {
  avi_out_t* a = avi_out_open(path.c_str());
  ASSERT_NE(a, nullptr);
  avi_out_set_video(a, 320, 240, 25.0, "xvid");
  // Track 0 is added first, track 1 second. CheckSample reads track 1 back as 2 channels, 22050
  // Hz, 8 bits and bit rate 352, so the first argument is the channel count.
  avi_out_add_audio(a, 1, 8000, 16, 1, 128);
  avi_out_add_audio(a, 2, 22050, 8, 1, 352);
  for (int k = 0; k < 5; ++k) {
    const std::vector<uint8_t> v = Pattern(100 + 7 * k, static_cast<uint8_t>(k));
    // Frames 0 and 3 pass flag 2, which CheckSample expects to read back as key flag 1.
    ASSERT_EQ(avi_out_write_frame(a, v.data(), static_cast<int64_t>(v.size()), k % 3 == 0 ? 2 : 0), 0);
    for (int t = 0; t < 2; ++t) {
      const std::vector<uint8_t> s = Pattern(10 + k, static_cast<uint8_t>(50 + 10 * t + k));
      // Audio goes to the current track, so it is selected before every write. Each round adds one
      // video chunk and two audio chunks: 5 and 10 in all.
      avi_out_set_audio_track(a, t);
      ASSERT_EQ(avi_out_write_audio(a, s.data(), static_cast<int64_t>(s.size())), 0);
      std::vector<uint8_t>* dst = t == 0 ? a0 : a1;
      dst->insert(dst->end(), s.begin(), s.end());
    }
  }
  if (finish) {
    ASSERT_EQ(avi_out_close(a), 0);
  } else {
    // Leave the file as a crashed writer would: the state is dropped without closing.
    ::close(a->fd);
    std::free(a->idx);
    delete a;
  }
}

// `keys` is false for a scanned file, where every frame reads back with key flag 0.
void CheckSample(avi_out_t* r, const std::vector<uint8_t>& a0, const std::vector<uint8_t>& a1, bool keys) {
  EXPECT_EQ(avi_out_video_width(r), 320);
  EXPECT_EQ(avi_out_video_height(r), 240);
  EXPECT_DOUBLE_EQ(avi_out_frame_rate(r), 25.0);
  EXPECT_EQ(std::string(avi_out_video_compressor(r)), "xvid");
  ASSERT_EQ(avi_out_audio_tracks(r), 2);
  ASSERT_EQ(avi_in_video_chunk_count(r), 5);
  // The largest frame is 100 + 7 * 4 = 128 bytes, so 200 holds any of them.
  std::vector<uint8_t> buf(200);
  for (int k = 0; k < 5; ++k) {
    int32_t key = -1;
    const int64_t n = avi_in_read_frame(r, buf.data(), static_cast<int64_t>(buf.size()), &key);
    ASSERT_EQ(n, 100 + 7 * k);
    EXPECT_EQ(key, keys && k % 3 == 0 ? 1 : 0) << k;
    const std::vector<uint8_t> v = Pattern(static_cast<size_t>(100 + 7 * k), static_cast<uint8_t>(k));
    EXPECT_TRUE(std::equal(v.begin(), v.end(), buf.begin())) << k;
  }
  EXPECT_EQ(avi_in_read_frame(r, buf.data(), 200, nullptr), -1);

  ASSERT_EQ(avi_out_set_audio_track(r, 1), 0);
  EXPECT_EQ(avi_out_audio_rate(r), 22050);
  EXPECT_EQ(avi_out_audio_channels(r), 2);
  EXPECT_EQ(avi_out_audio_bits(r), 8);
  EXPECT_EQ(avi_out_audio_bit_rate(r), 352);
  EXPECT_EQ(avi_out_audio_bytes(r), static_cast<int64_t>(a1.size()));
  std::vector<uint8_t> got(a1.size() + 10);
  // Reads that cross chunk boundaries, from a byte inside the third chunk.
  ASSERT_EQ(avi_in_set_audio_position(r, 25), 0);
  EXPECT_EQ(avi_in_read_audio(r, got.data(), 7), 7);
  EXPECT_EQ(avi_in_read_audio(r, got.data() + 7, 1000), static_cast<int64_t>(a1.size() - 32));
  EXPECT_TRUE(std::equal(a1.begin() + 25, a1.end(), got.begin()));
  ASSERT_EQ(avi_out_set_audio_track(r, 0), 0);
  // After the switch, the read starts at track 0's first byte and returns all 60 bytes.
  EXPECT_EQ(avi_in_read_audio(r, got.data(), 1000), static_cast<int64_t>(a0.size()));
  EXPECT_TRUE(std::equal(a0.begin(), a0.end(), got.begin()));
  EXPECT_EQ(avi_out_set_audio_track(r, 2), -1);

  // Chunks in file order, with the buffers' sizes checked first.
  ASSERT_EQ(avi_in_seek_start(r), 0);
  std::vector<uint8_t> abuf(100);
  int64_t len = 0;
  // The first chunk is the 100-byte frame. A 99-byte video buffer gives -1 and reports the needed
  // length in len.
  EXPECT_EQ(avi_in_read_data(r, buf.data(), 99, abuf.data(), 100, &len), -1);
  EXPECT_EQ(len, 100);
  EXPECT_EQ(avi_in_read_data(r, buf.data(), 200, abuf.data(), 100, &len), 1);
  // The next chunk is track 0's 10-byte audio; a 9-byte audio buffer gives -2.
  EXPECT_EQ(avi_in_read_data(r, buf.data(), 200, abuf.data(), 9, &len), -2);
  // kinds[0] starts at 1 for the frame already read. The final count of 10 audio chunks shows the
  // refused chunk is offered again to the loop.
  int kinds[2] = {1, 0};
  int32_t got_kind;
  while ((got_kind = avi_in_read_data(r, buf.data(), 200, abuf.data(), 100, &len)) > 0) ++kinds[got_kind - 1];
  EXPECT_EQ(got_kind, 0);
  EXPECT_EQ(kinds[0], 5);
  EXPECT_EQ(kinds[1], 10);
  // Position 4 is the fifth frame, 100 + 7 * 4 = 128 bytes.
  ASSERT_EQ(avi_in_set_video_position(r, 4), 0);
  EXPECT_EQ(avi_in_read_frame(r, buf.data(), 200, nullptr), 128);
  EXPECT_EQ(avi_in_set_video_position(r, 6), -1);
}

TEST(AviReader, ReadsWhatTheWriterWrote) {
  ScratchDir dir("avi_read");
  const std::string path = dir.File("s.avi");
  std::vector<uint8_t> a0, a1;
  WriteSample(path, true, &a0, &a1);
  // The second argument 0 opens without scanning, so the file's own index is used.
  avi_out_t* r = avi_in_open(path.c_str(), 0);
  ASSERT_NE(r, nullptr);
  CheckSample(r, a0, a1, true);
  EXPECT_EQ(avi_out_close(r), 0);
}

TEST(AviReader, UnfinishedFileIsScannedOnRequest) {
  ScratchDir dir("avi_scan");
  const std::string path = dir.File("u.avi");
  std::vector<uint8_t> a0, a1;
  WriteSample(path, false, &a0, &a1);
  avi_out_t* r = avi_in_open(path.c_str(), 0);
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> buf(200);
  EXPECT_EQ(avi_in_read_frame(r, buf.data(), 200, nullptr), -1);
  EXPECT_EQ(avi_out_error.load(), AVI_ERR_NO_IDX);
  avi_out_close(r);
  // With 1 the reader walks the chunks to build its list, since the file has no index.
  r = avi_in_open(path.c_str(), 1);
  ASSERT_NE(r, nullptr);
  CheckSample(r, a0, a1, false);  // a scan cannot tell key frames
  avi_out_close(r);
}

// One second at 25 fps gives 25 frames. 8000 Hz mono 16-bit PCM gives 16000 bytes. A GOP of 10
// puts key frames at 0, 10 and 20, hence 3.
TEST(AviReader, FileOfAnotherWriter) {
  ScratchDir dir("avi_other");
  const std::string path = dir.File("ff.avi");
  std::string out;
  ASSERT_EQ(RunCapture("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=25 -f lavfi -i sine=r=8000 -t 1 "
                       "-c:v mpeg4 -g 10 -c:a pcm_s16le -ac 1 '" + path + "'",
                       &out),
            0);
  avi_out_t* r = avi_in_open(path.c_str(), 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(avi_in_video_chunk_count(r), 25);
  EXPECT_EQ(avi_out_video_width(r), 64);
  ASSERT_EQ(avi_out_audio_tracks(r), 1);
  EXPECT_EQ(avi_out_audio_bytes(r), 16000);
  std::vector<uint8_t> buf(1 << 16);
  int keys = 0;
  for (int i = 0; i < 25; ++i) {
    int32_t key = 0;
    ASSERT_GT(avi_in_read_frame(r, buf.data(), static_cast<int64_t>(buf.size()), &key), 0) << i;
    keys += key;
  }
  EXPECT_EQ(keys, 3);
  avi_out_close(r);
}

TEST(AviReader, BrokenFilesGiveTheirCodes) {
  ScratchDir dir("avi_broken");
  std::vector<uint8_t> a0, a1;
  const std::string good = dir.File("g.avi");
  WriteSample(good, true, &a0, &a1);
  const std::vector<uint8_t> f = ReadFileBytes(good);
  ASSERT_GT(f.size(), 2100u);
  struct Case {
    const char* name;
    size_t offset;
    const char* bytes;
    int32_t code;
  };
  // The offsets follow the writer's layout: the RIFF id, the AVI form, hdrl, avih, the first
  // stream's type and the movi list id.
  const Case cases[] = {
      {"not riff", 0, "RIFX", AVI_ERR_NO_AVI},
      {"not avi", 8, "WAVE", AVI_ERR_NO_AVI},
      {"no hdrl", 20, "hdrx", AVI_ERR_NO_HDRL},
      {"no avih", 24, "avix", AVI_ERR_NO_HDRL},
      {"no video", 108, "txts", AVI_ERR_NO_VIDS},
      {"no movi", 2044, "movx", AVI_ERR_NO_MOVI},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> g = f;
    // Each case copies the good file and overwrites one four-byte id.
    std::copy(c.bytes, c.bytes + 4, g.begin() + static_cast<long>(c.offset));
    const std::string p = dir.File("b.avi");
    ASSERT_TRUE(WriteFileBytes(p, g));
    EXPECT_EQ(avi_in_open(p.c_str(), 1), nullptr) << c.name;
    EXPECT_EQ(avi_out_error.load(), c.code) << c.name;
  }
  // Cut anywhere: opens or is refused, never reads past the file.
  for (size_t cut : {size_t{5}, size_t{100}, size_t{2040}, size_t{2100}, f.size() - 20}) {
    const std::string p = dir.File("c.avi");
    ASSERT_TRUE(WriteFileBytes(p, std::vector<uint8_t>(f.begin(), f.begin() + static_cast<long>(cut))));
    avi_out_t* r = avi_in_open(p.c_str(), 1);
    if (!r) continue;
    std::vector<uint8_t> buf(300);
    while (avi_in_read_frame(r, buf.data(), 300, nullptr) > 0) {
    }
    avi_out_close(r);
  }
  EXPECT_EQ(avi_in_open(dir.File("none.avi").c_str(), 1), nullptr);
  EXPECT_EQ(avi_out_error.load(), AVI_ERR_OPEN);
}

}  // namespace
