// The AVI writer: the header byte for byte, chunks and padding, the index, the provisional
// header of an unfinished file, a failed index write, the size limit (on a sparse file that crosses 2 GiB) and
// the calls nothing in the system uses.
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/le_bytes.h"
#include "media_engine/avi/avi_out.h"
#include "tests/support/test_support.h"
#include "tools/sample/AnnexB.h"

using namespace qortest;

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
  return v;
}

uint64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

std::vector<uint8_t> ReadRange(const std::string& path, uint64_t off, size_t len) {
  std::vector<uint8_t> v(len);
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return {};
  const ssize_t r = pread(fd, v.data(), len, static_cast<off_t>(off));
  ::close(fd);
  if (r != static_cast<ssize_t>(len)) return {};
  return v;
}

std::string Id(const std::vector<uint8_t>& f, size_t off) {
  return off + 4 <= f.size() ? std::string(reinterpret_cast<const char*>(&f[off]), 4) : std::string();
}
uint32_t U32(const std::vector<uint8_t>& f, size_t off) { return off + 4 <= f.size() ? le::U32(&f[off]) : 0xDEADBEEF; }
uint32_t U16(const std::vector<uint8_t>& f, size_t off) { return off + 2 <= f.size() ? le::U16(&f[off]) : 0xDEAD; }

// A numeric field (size 2 or 4) or a four-character id.
struct Field {
  size_t offset;
  int size;
  uint32_t value;
  const char* id = nullptr;
};

void ExpectFields(const std::vector<uint8_t>& f, const std::vector<Field>& fields, const char* what) {
  for (const Field& x : fields) {
    if (x.id)
      EXPECT_EQ(Id(f, x.offset), x.id) << what << " at " << x.offset;
    else if (x.size == 2)
      EXPECT_EQ(U16(f, x.offset), x.value) << what << " at " << x.offset;
    else
      EXPECT_EQ(U32(f, x.offset), x.value) << what << " at " << x.offset;
  }
}

Field I(size_t off, const char* id) { return Field{off, 4, 0, id}; }

// The conversion's file: 25 fps video and one 8000 Hz 16-bit mono PCM track at 128 kbit/s.
avi_out_t* OpenConversionFile(const std::string& path, const char* fourcc = "h264") {
  avi_out_t* a = avi_out_open(path.c_str());
  if (!a) return nullptr;
  EXPECT_EQ(avi_out_set_video(a, 352, 288, 25.0, fourcc), 0);
  EXPECT_EQ(avi_out_add_audio(a, 1, 8000, 16, 1, 128), 0);
  return a;
}

TEST(AviWriter, HeaderFieldsOfAFinishedFile) {
  ScratchDir dir("avi_header");
  const std::string path = dir.File("a.avi");
  avi_out_t* a = OpenConversionFile(path);
  ASSERT_NE(a, nullptr);
  const std::vector<uint8_t> key = Bytes(1001, 1), pcm = Bytes(320, 2), p = Bytes(500, 3);
  ASSERT_EQ(avi_out_write_frame(a, key.data(), 1001, 2), 0);
  ASSERT_EQ(avi_out_write_audio(a, pcm.data(), 320), 0);
  ASSERT_EQ(avi_out_write_frame(a, p.data(), 500, 0), 0);
  ASSERT_EQ(avi_out_write_audio(a, pcm.data(), 320), 0);
  ASSERT_EQ(avi_out_close(a), 0);

  const std::vector<uint8_t> f = ReadFileBytes(path);
  // Chunks: 2048 + (8 + 1002) + (8 + 320) + (8 + 500) + (8 + 320) = 4222, then idx1.
  const uint32_t movi_end = 4222;
  ASSERT_EQ(f.size(), movi_end + 8 + 4 * 16u);
  ExpectFields(f, {
      I(0, "RIFF"), {4, 4, static_cast<uint32_t>(f.size() - 8)}, I(8, "AVI "), I(12, "LIST"), {16, 4, 292},
      I(20, "hdrl"), I(24, "avih"), {28, 4, 56}, {32, 4, 40000}, {36, 4, 0}, {40, 4, 0}, {44, 4, 0x110},
      {48, 4, 2}, {52, 4, 0}, {56, 4, 2}, {60, 4, 0}, {64, 4, 352}, {68, 4, 288},
      I(88, "LIST"), {92, 4, 116}, I(96, "strl"), I(100, "strh"), {104, 4, 56}, I(108, "vids"), I(112, "h264"),
      {116, 4, 0}, {124, 4, 0}, {128, 4, 1000000}, {132, 4, 25000000}, {136, 4, 0}, {140, 4, 2},
      {148, 4, 0xFFFFFFFF}, {152, 4, 0}, I(164, "strf"), {168, 4, 40}, {172, 4, 40}, {176, 4, 352},
      {180, 4, 288}, {184, 2, 1}, {186, 2, 24}, I(188, "h264"), {192, 4, 352 * 288 * 3},
      // The audio stream: 16,000 bytes per second, the length counts bytes.
      I(212, "LIST"), {216, 4, 92}, I(220, "strl"), I(224, "strh"), {228, 4, 56}, I(232, "auds"),
      {236, 4, 0}, {252, 4, 1}, {256, 4, 16000}, {260, 4, 0}, {264, 4, 640}, {272, 4, 0xFFFFFFFF},
      {276, 4, 1}, I(288, "strf"), {292, 4, 16}, {296, 2, 1}, {298, 2, 1}, {300, 4, 8000}, {304, 4, 16000},
      {308, 2, 1}, {310, 2, 16},
      I(312, "LIST"), {316, 4, 76}, I(320, "INFO"), I(324, "ISFT"), {328, 4, 64}, I(396, "JUNK"), {400, 4, 1632},
      I(2036, "LIST"), {2040, 4, movi_end - 2044}, I(2044, "movi"),
      // Chunks: the odd length padded with a zero byte.
      I(2048, "00db"), {2052, 4, 1001}, I(3058, "01wb"), {3062, 4, 320},
      I(3386, "00db"), {3390, 4, 500}, I(3894, "01wb"),
      // The index: id, flags (0x10 on the key frame only), offset from the start of the file, length.
      I(movi_end, "idx1"), {movi_end + 4, 4, 64},
      I(movi_end + 8, "00db"), {movi_end + 12, 4, 0x10}, {movi_end + 16, 4, 2048}, {movi_end + 20, 4, 1001},
      I(movi_end + 24, "01wb"), {movi_end + 28, 4, 0}, {movi_end + 32, 4, 3058}, {movi_end + 36, 4, 320},
      I(movi_end + 40, "00db"), {movi_end + 44, 4, 0}, {movi_end + 48, 4, 3386}, {movi_end + 52, 4, 500},
      I(movi_end + 56, "01wb"), {movi_end + 60, 4, 0}, {movi_end + 64, 4, 3894},
  }, "finished");
  EXPECT_EQ(f[2056 + 1001], 0);
  EXPECT_TRUE(std::equal(key.begin(), key.end(), f.begin() + 2056));
  for (size_t i = 332; i < 396; ++i) ASSERT_EQ(f[i], 0) << i;
}

TEST(AviWriter, InfoAndJunkFollowTheTracks) {
  ScratchDir dir("avi_tracks");
  struct Case {
    int tracks;
    size_t info;
    uint32_t junk_len;
  };
  for (const Case& c : {Case{0, 212, 1732}, Case{1, 312, 1632}, Case{2, 412, 1532}, Case{8, 1012, 932}}) {
    const std::string path = dir.File("t" + std::to_string(c.tracks) + ".avi");
    avi_out_t* a = avi_out_open(path.c_str());
    ASSERT_NE(a, nullptr);
    avi_out_set_video(a, 8, 8, 25.0, "xvid");
    for (int t = 0; t < c.tracks; ++t) ASSERT_EQ(avi_out_add_audio(a, 2, 44100, 16, 1, 1411), 0);
    const std::vector<uint8_t> pcm = Bytes(16, 9);
    if (c.tracks > 0) {
      ASSERT_EQ(avi_out_write_audio(a, pcm.data(), 16), 0);  // the last track added is current
      ASSERT_EQ(avi_out_set_audio_track(a, 0), 0);
      ASSERT_EQ(avi_out_write_audio(a, pcm.data(), 16), 0);
    }
    ASSERT_EQ(avi_out_close(a), 0);
    const std::vector<uint8_t> f = ReadFileBytes(path);
    const std::string what = std::to_string(c.tracks) + " tracks";
    ExpectFields(f, {{16, 4, static_cast<uint32_t>(c.info - 20)}, {56, 4, static_cast<uint32_t>(c.tracks + 1)},
                     I(c.info, "LIST"), I(c.info + 8, "INFO"), I(c.info + 84, "JUNK"), {c.info + 88, 4, c.junk_len},
                     I(2036, "LIST"), I(2044, "movi")},
                 what.c_str());
    if (c.tracks >= 2) {
      const std::string first_id = "0" + std::to_string(c.tracks) + "wb";
      // Stereo 16-bit: 4 bytes a sample, so scale and block align 1 and the length in bytes.
      ExpectFields(f, {I(312, "LIST"), I(332, "auds"), {352, 4, 1}, {356, 4, 176375},
                       {364, 4, c.tracks == 2 ? 16u : 0u}, {396, 2, 1}, {398, 2, 2}, {400, 4, 44100}, I(2048, first_id.c_str()), I(2072, "01wb")},
                   what.c_str());
    }
  }
}

TEST(AviWriter, EmptyFileAndRateEdges) {
  ScratchDir dir("avi_empty");
  const std::string path = dir.File("e.avi");
  avi_out_t* a = OpenConversionFile(path);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(avi_out_close(a), 0);
  const std::vector<uint8_t> f = ReadFileBytes(path);
  ASSERT_EQ(f.size(), 2056u);
  ExpectFields(f, {{4, 4, 2048}, {44, 4, 0x110}, {48, 4, 0}, {140, 4, 0}, {264, 4, 0}, {2040, 4, 4},
                   I(2048, "idx1"), {2052, 4, 0}},
               "empty");

  struct RateCase {
    double fps;
    const char* fourcc;
    uint32_t us_per_frame, rate;
    const char* stored;
  };
  for (const RateCase& c : {RateCase{0.0, "RGB ", 0, 0, "\0\0\0\0"}, RateCase{29.97, "xvid", 33367, 29970000, "xvid"},
                            RateCase{0.0005, "hev1", 0, 0, "hev1"}}) {
    const std::string p2 = dir.File("r.avi");
    avi_out_t* b = avi_out_open(p2.c_str());
    ASSERT_NE(b, nullptr);
    avi_out_set_video(b, 4, 4, c.fps, c.fourcc);
    ASSERT_EQ(avi_out_close(b), 0);
    const std::vector<uint8_t> g = ReadFileBytes(p2);
    ASSERT_GE(g.size(), 2048u);
    EXPECT_EQ(U32(g, 32), c.us_per_frame) << c.fps;
    EXPECT_EQ(U32(g, 132), c.rate) << c.fps;
    EXPECT_EQ(std::memcmp(&g[112], c.stored, 4), 0) << c.fourcc;
    EXPECT_EQ(std::memcmp(&g[188], c.stored, 4), 0) << c.fourcc;
  }
}

TEST(AviWriter, UnfinishedFileHoldsTheProvisionalHeader) {
  ScratchDir dir("avi_provisional");
  const std::string path = dir.File("p.avi");
  // An older, longer file of the same name: its tail stays until the close cuts it.
  ASSERT_TRUE(WriteFileBytes(path, std::vector<uint8_t>(10000, 0xEE)));
  avi_out_t* a = OpenConversionFile(path, "xvid");
  ASSERT_NE(a, nullptr);
  const std::vector<uint8_t> v = Bytes(100, 4), pcm = Bytes(320, 5);
  ASSERT_EQ(avi_out_write_frame(a, v.data(), 100, 2), 0);
  ASSERT_EQ(avi_out_write_audio(a, pcm.data(), 320), 0);
  // A header rewrite now carries the audio written so far.
  ASSERT_EQ(avi_out_add_audio(a, 1, 8000, 16, 1, 128), 0);

  std::vector<uint8_t> f = ReadFileBytes(path);
  ASSERT_EQ(f.size(), 10000u);
  ExpectFields(f, {{4, 4, 0xFEFFF003}, {16, 4, 392}, {44, 4, 0x110}, {48, 4, 0}, {56, 4, 3}, {140, 4, 0},
                   {264, 4, 320}, {364, 4, 0}, I(412, "JUNK"), {416, 4, 2028 - 412}, I(2036, "LIST"),
                   {2040, 4, 0xFEFFF003}, I(2044, "movi"), I(2048, "00db"), I(2156, "01wb")},
               "provisional");
  ASSERT_EQ(avi_out_close(a), 0);
  f = ReadFileBytes(path);
  EXPECT_EQ(f.size(), 2484u + 8 + 32);  // cut behind the index
  ExpectFields(f, {{48, 4, 1}, {264, 4, 320}, I(412, "LIST"), I(420, "INFO"), I(2484, "idx1")}, "closed");
}

// The index cannot be written (a file size limit lets only its first bytes through): the
// close answers error 5 and still writes the final header, with the true counts and
// without the index flags, over a file cut behind its last whole chunk, which readers play
// whole by walking its chunks. A duplicated frame's flag goes with the index.
TEST(AviWriter, FailedIndexStillGetsTheFinalHeader) {
  const std::vector<qorsample::AccessUnit> units = qorsample::SplitAnnexB(ReadFixture("h264_352x288.264"), false);
  ASSERT_EQ(units.size(), 75u) << "media fixtures missing";
  ScratchDir dir("avi_index_fails");
  for (const bool duplicated : {false, true}) {
    SCOPED_TRACE(duplicated ? "with a duplicated frame" : "plain");
    const std::string path = dir.File(duplicated ? "dup.avi" : "plain.avi");
    avi_out_t* a = OpenConversionFile(path);
    ASSERT_NE(a, nullptr);
    const std::vector<uint8_t> pcm(640, 0);
    for (const qorsample::AccessUnit& u : units) {
      ASSERT_EQ(avi_out_write_frame(a, u.bytes.data(), static_cast<int64_t>(u.bytes.size()), u.key), 0);
      ASSERT_EQ(avi_out_write_audio(a, pcm.data(), 640), 0);
    }
    if (duplicated) {
      ASSERT_EQ(avi_out_dup_frame(a), 0);
    }
    const uint64_t end = avi_out_bytes_written(a);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = end + 12;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    avi_out_error = AVI_ERR_NONE;
    const int32_t closed = avi_out_close(a);
    const int32_t error = avi_out_error.load();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(closed, -1);
    EXPECT_EQ(error, AVI_ERR_WRITE_INDEX);

    const std::vector<uint8_t> f = ReadFileBytes(path);
    ASSERT_EQ(f.size(), end) << "cut behind the last whole chunk";
    const uint32_t frames = duplicated ? 76 : 75;
    ExpectFields(f, {{4, 4, static_cast<uint32_t>(end - 8)}, {44, 4, 0x100}, {48, 4, frames}, {140, 4, frames},
                     {264, 4, 75 * 640}, I(312, "LIST"), I(320, "INFO"), {2040, 4, static_cast<uint32_t>(end - 2044)}},
                 "final");
    std::string errors;
    ASSERT_EQ(RunCapture("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames "
                         "-of csv=p=0 '" + path + "' 2>&1",
                         &errors),
              0);
    EXPECT_EQ(errors, "75\n") << "ffprobe reads every picture and says nothing else";
  }
}

TEST(AviWriter, DuplicatedFramesAndAppendedAudio) {
  ScratchDir dir("avi_dup");
  const std::string path = dir.File("d.avi");
  avi_out_t* a = OpenConversionFile(path);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(avi_out_dup_frame(a), 0);  // no video chunk yet: nothing happens
  EXPECT_EQ(avi_out_video_frames(a), 0);
  const std::vector<uint8_t> v = Bytes(11, 6), pcm = Bytes(101, 7), more = Bytes(60, 8);
  ASSERT_EQ(avi_out_write_frame(a, v.data(), 11, 0), 0);
  // Appending needs the current track's audio chunk at the end of the file.
  EXPECT_EQ(avi_out_append_audio(a, more.data(), 60), -1);
  EXPECT_EQ(avi_out_error.load(), AVI_ERR_NOT_PERM);
  ASSERT_EQ(avi_out_write_audio(a, pcm.data(), 101), 0);
  ASSERT_EQ(avi_out_append_audio(a, more.data(), 60), 0);
  EXPECT_EQ(avi_out_audio_bytes(a), 161);
  ASSERT_EQ(avi_out_dup_frame(a), 0);
  EXPECT_EQ(avi_out_video_frames(a), 2);
  ASSERT_EQ(avi_out_write_frame(a, v.data(), 11, 1), 0);
  EXPECT_EQ(avi_out_max_video_chunk(a), 161u);
  ASSERT_EQ(avi_out_close(a), 0);

  const std::vector<uint8_t> f = ReadFileBytes(path);
  // 00db at 2048 (8 + 12), 01wb at 2068 (8 + 161 + 1), 00db at 2238 (8 + 12): idx1 at 2258.
  ExpectFields(f, {{44, 4, 0x130}, {48, 4, 3}, {264, 4, 161}, I(2068, "01wb"), {2072, 4, 161}, I(2238, "00db"),
                   I(2258, "idx1"), {2262, 4, 64},
                   // The duplicate points at the first chunk again, as a key frame.
                   I(2258 + 40, "00db"), {2258 + 44, 4, 0x10}, {2258 + 48, 4, 2048}, {2258 + 52, 4, 11},
                   {2258 + 36, 4, 161}},
               "dup");
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), f.begin() + 2076));
  EXPECT_TRUE(std::equal(more.begin(), more.end(), f.begin() + 2076 + 101));
  EXPECT_EQ(f[2076 + 161], 0);
}

TEST(AviWriter, RefusalsAndErrorTexts) {
  ScratchDir dir("avi_refuse");
  const std::string path = dir.File("r.avi");
  avi_out_t* a = OpenConversionFile(path);
  ASSERT_NE(a, nullptr);
  for (int t = 1; t < AVI_MAX_TRACKS; ++t) ASSERT_EQ(avi_out_add_audio(a, 1, 8000, 16, 1, 128), 0);
  avi_out_error = AVI_ERR_NONE;
  EXPECT_EQ(avi_out_add_audio(a, 1, 8000, 16, 1, 128), -1);
  EXPECT_EQ(avi_out_error.load(), AVI_ERR_NOT_PERM);
  EXPECT_EQ(avi_out_audio_tracks(a), AVI_MAX_TRACKS);
  const uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(avi_out_write_frame(a, b, -1, 0), -1);
  EXPECT_EQ(avi_out_write_frame(a, nullptr, 4, 0), -1);
  EXPECT_EQ(avi_out_video_frames(a), 0);
  EXPECT_EQ(avi_out_bytes_written(a), 2048u);
  ASSERT_EQ(avi_out_close(a), 0);

  EXPECT_EQ(avi_out_open((dir.path() + "/missing/x.avi").c_str()), nullptr);
  EXPECT_EQ(avi_out_error.load(), AVI_ERR_OPEN);
  EXPECT_NE(std::string(avi_out_strerror()).find("avilib - Error opening AVI file - "), std::string::npos);

  // A reader refuses writes.
  avi_out_t* r = avi_in_open(path.c_str(), 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(avi_out_write_frame(r, b, 4, 0), -1);
  EXPECT_EQ(avi_out_error.load(), AVI_ERR_NOT_PERM);
  EXPECT_EQ(avi_out_close(r), 0);

  const char* texts[] = {"avilib - No Error", "avilib - AVI file size limit reached",
                         "avilib - Operation (read/write) not permitted", "avilib - operation needs an index",
                         "avilib - Unkown Error", "avilib - Unkown Error"};
  const int codes[] = {0, 1, 7, 13, 14, 99};
  for (int i = 0; i < 6; ++i) {
    avi_out_error = codes[i];
    EXPECT_STREQ(avi_out_strerror(), texts[i]) << codes[i];
  }
  testing::internal::CaptureStderr();
  avi_out_error = AVI_ERR_WRITE;
  avi_out_print_error("conv");
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind("conv: avilib - Error writing to AVI file\nREASON: ", 0), 0u) << printed;
}

// A sparse file whose chunks lie beyond 2 GiB and up to the size limit: the offsets read
// back, the crossing chunk is refused with nothing written, a smaller one still fits.
TEST(AviWriter, OffsetsBeyondTwoGiBAndTheSizeLimit) {
  ScratchDir dir("avi_limit");
  const std::string path = dir.File("big.avi");
  // A compressor no decoder claims: the chunks hold patterns, not pictures.
  avi_out_t* a = OpenConversionFile(path, "test");
  ASSERT_NE(a, nullptr);
  const uint64_t two_gib = 1ull << 31;
  const std::vector<uint8_t> key = Bytes(1001, 10), pcm = Bytes(320, 11);
  ASSERT_EQ(avi_out_test_set_position(a, two_gib - 500), 0);
  ASSERT_EQ(avi_out_write_frame(a, key.data(), 1001, 1), 0);  // crosses 2^31
  ASSERT_EQ(avi_out_write_audio(a, pcm.data(), 320), 0);       // wholly above it
  ASSERT_EQ(avi_out_write_frame(a, key.data(), 1001, 0), 0);

  // The limit is odd and chunks start at even offsets: room for the next chunk up to one
  // byte below the limit (three entries so far, a fourth to come).
  const uint64_t index = 8 + 16 * 4;
  const uint64_t fit = 1000;
  const uint64_t last = AVI_MAX_SIZE - 1;
  ASSERT_EQ(avi_out_test_set_position(a, last - index - 8 - fit + 1), -1);
  ASSERT_EQ(avi_out_test_set_position(a, last - index - 8 - fit), 0);
  const uint64_t before = FileSize(path);
  const std::vector<uint8_t> big = Bytes(1002, 12);
  avi_out_error = AVI_ERR_NONE;
  EXPECT_EQ(avi_out_write_frame(a, big.data(), 1002, 1), -1);
  EXPECT_EQ(avi_out_error.load(), AVI_ERR_SIZELIM);
  EXPECT_EQ(avi_out_write_audio(a, big.data(), 1001), -1);  // 1001 takes 1002 bytes with its padding
  EXPECT_EQ(FileSize(path), before);
  EXPECT_EQ(avi_out_video_frames(a), 2);
  ASSERT_EQ(avi_out_write_frame(a, big.data(), static_cast<int64_t>(fit), 0), 0);
  EXPECT_EQ(avi_out_bytes_remain(a), 1u);
  EXPECT_EQ(avi_out_write_audio(a, big.data(), 0), -1);  // not even an empty chunk fits now
  ASSERT_EQ(avi_out_close(a), 0);
  ASSERT_EQ(FileSize(path), last);

  const std::vector<uint8_t> h = ReadRange(path, 0, 2048);
  ASSERT_EQ(h.size(), 2048u);
  EXPECT_EQ(U32(h, 4), last - 8);
  EXPECT_EQ(U32(h, 48), 3u);
  EXPECT_EQ(U32(h, 2040), last - index - 2044);

  avi_out_t* r = avi_in_open(path.c_str(), 0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(avi_in_video_chunk_count(r), 3);
  const uint64_t expect_pos[3] = {two_gib - 500 + 8, two_gib - 500 + 8 + 1002 + 8 + 320 + 8,
                                  last - index - fit};
  std::vector<uint8_t> buf(2000);
  for (int i = 0; i < 3; ++i) {
    uint64_t pos = 0;
    ASSERT_TRUE(avi_in_video_chunk(r, i, &pos, nullptr, nullptr));
    EXPECT_EQ(pos, expect_pos[i]) << i;
    int32_t keyflag = -1;
    const int64_t n = avi_in_read_frame(r, buf.data(), static_cast<int64_t>(buf.size()), &keyflag);
    ASSERT_EQ(n, i < 2 ? 1001 : 1000);
    EXPECT_EQ(keyflag, i == 0 ? 1 : 0);
    const std::vector<uint8_t>& src = i < 2 ? key : big;
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, src.begin())) << i;
  }
  std::vector<uint8_t> audio(400);
  EXPECT_EQ(avi_in_read_audio(r, audio.data(), 400), 320);
  EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), audio.begin()));
  avi_out_close(r);

  std::string out;
  ASSERT_EQ(RunCapture("ffprobe -v error -select_streams v -show_entries packet=pos,size -of csv=p=0 '" + path + "'",
                       &out),
            0);
  // ffprobe lists size, then the offset of the data.
  EXPECT_EQ(out, "1001," + std::to_string(expect_pos[0]) + "\n1001," + std::to_string(expect_pos[1]) + "\n1000," +
                     std::to_string(expect_pos[2]) + "\n");
}

}  // namespace
