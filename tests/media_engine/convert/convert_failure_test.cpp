// Runs that cannot finish: a damaged recording, a refused write, a failing source, a stop.
// Each ends with one report of kind 2 and never kind 1, and the file holds exactly the
// chunks written before the failure, described by its header and index.
#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "media_engine/api/Vorpex.h"
#include "tests/media_engine/convert/convert_fixture.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/test_support.h"

using namespace convtest;
using qortest::AccessUnit;

namespace {

std::vector<uint8_t> WithStartCode(std::vector<uint8_t> b) {
  b[0] = b[1] = b[2] = 0;
  b[3] = 1;
  return b;
}

// The run's reports end with exactly one kind 2 and hold no kind 1.
void ExpectUnfinished(const std::vector<Report>& reports) {
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().kind, 2);
  int ends = 0;
  for (const Report& r : reports) ends += r.kind != 0;
  EXPECT_EQ(ends, 1);
}

// The video chunks are the first n pictures of `units`, each with its start code.
size_t ExpectPrefix(const AviFile& f, const std::vector<AccessUnit>& units) {
  const std::vector<const Chunk*> video = f.Video();
  for (size_t k = 0; k < video.size() && k < units.size(); ++k)
    EXPECT_EQ(video[k]->data, WithStartCode(units[k].bytes)) << "chunk " << k;
  EXPECT_LE(video.size(), units.size());
  return video.size();
}

TEST(ConvertFailure, DamagedQorRecording) {
  const std::vector<AccessUnit> units = Units(qortest::ReadFixture("h264_352x288.264"));
  ASSERT_EQ(units.size(), 75u);
  const qortest::QorRecording rec = ConvertRecording(units, true);
  // The file position of picture 40 of channel 0.
  size_t k40 = 0;
  for (size_t k = 0, pictures = 0; k < rec.frames.size(); ++k) {
    if (rec.frames[k].kind > 1) continue;
    if (pictures++ == 40) {
      k40 = k;
      break;
    }
  }
  ASSERT_GT(k40, 0u);
  struct Case {
    const char* name;
    bool (*damage)(const std::string& path, int64_t frame_offset);
  };
  const Case cases[] = {
      {"cut in a payload", [](const std::string& p, int64_t at) { return qortest::TruncateFile(p, at + 24 + 100); }},
      {"broken frame tag", [](const std::string& p, int64_t at) { return qortest::PatchFile(p, at, {'x', 'f', 'r', 'm'}); }},
  };
  qortest::ScratchDir dir("convert_damaged");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string qor = dir.File("d.qor");
    ASSERT_TRUE(qortest::WriteQorFile(qor, rec));
    ASSERT_TRUE(c.damage(qor, qortest::FrameOffset(rec, k40)));
    const std::string out = dir.File("d.avi");
    const RunResult r = Convert({qor}, 1, 0, 0, 0x1, 0, 2000, out);
    ASSERT_EQ(r.open, 0);
    ExpectUnfinished(r.reports);
    EXPECT_EQ(r.reports.back().position, 39 * 40);
    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    EXPECT_TRUE(f.has_index);  // finished on disk, with what was read before the damage
    EXPECT_EQ(ExpectPrefix(f, units), 40u);
  }
}

// A file size limit refuses a write part-way: the run ends unfinished and the file holds
// the chunks before the refused one, and nothing of it.
TEST(ConvertFailure, WriteRefusedBySizeLimit) {
  const std::vector<AccessUnit> units = Units(qortest::ReadFixture("h264_352x288.264"));
  ASSERT_EQ(units.size(), 75u);
  qortest::ScratchDir dir("convert_fsize");
  const std::string qor = dir.File("rec.qor");
  ASSERT_TRUE(qortest::WriteQorFile(qor, ConvertRecording(units, true)));
  // A limit inside the second key frame's chunk with room for the index before it (the
  // file is finished), and one too tight for the index (the file is finished without it:
  // the final header, the index flags cleared).
  const std::string full = dir.File("full.avi");
  ASSERT_EQ(Convert({qor}, 1, 0, 0, 0x1, 0, 2000, full).open, 0);
  const AviFile whole = ReadAvi(full);
  const std::vector<const Chunk*> video = whole.Video();
  ASSERT_EQ(video.size(), 75u);
  size_t before = 0;
  while (&whole.chunks[before] != video[25]) ++before;
  const rlim_t roomy = video[25]->offset + 8 + 16 * before + 200;
  ASSERT_GT(video[25]->data.size(), 16 * before + 400);
  const rlim_t tight = video[10]->offset + 12;
  for (const rlim_t limit : {roomy, tight}) {
    SCOPED_TRACE(limit);
    const std::string out = dir.File("f" + std::to_string(limit) + ".avi");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim = old;
    lim.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    const RunResult r = Convert({qor}, 1, 0, 0, 0x1, 0, 2000, out);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_EQ(r.open, 0);
    ExpectUnfinished(r.reports);
    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    EXPECT_LE(f.size, limit);
    const size_t written = ExpectPrefix(f, units);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, 75u);
    EXPECT_EQ(f.has_index, limit == roomy);
    EXPECT_EQ(f.U32(48), written);
    EXPECT_EQ(written, limit == roomy ? 25u : 10u);
    // Nothing after the last whole chunk but the index.
    const Chunk& last = f.chunks.back();
    const uint64_t end = last.offset + 8 + last.data.size() + (last.data.size() & 1);
    EXPECT_EQ(f.size, f.has_index ? end + 8 + 16 * f.index.size() : end);
  }
}

TEST(ConvertFailure, FailingSources) {
  const MemStream good = ColourSource("blue", 64, 48, 50);
  ASSERT_EQ(good.frames.size(), 50u);
  qortest::ScratchDir dir("convert_sources");
  MemStream failing = good;
  failing.fail_at = 20;
  const std::string a = AddMemStream("good", good);
  const std::string b = AddMemStream("failing", failing);

  // The reference fails: the run ends there, unfinished, the file finished.
  for (const int32_t reencode : {0, 1}) {
    const std::string out = dir.File("ref" + std::to_string(reencode) + ".avi");
    const RunResult r = Convert({b}, 1, reencode, 0, 0x1, 0, good.duration_ms, out);
    ASSERT_EQ(r.open, 0);
    ExpectUnfinished(r.reports);
    EXPECT_EQ(r.reports.back().position, 19 * 40);
    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    EXPECT_TRUE(f.has_index);
    EXPECT_EQ(f.Video().size(), reencode ? 18u : 20u);
  }
  // Another source fails: its tile holds its last picture, the run goes on to the end and
  // still reports it unfinished.
  const std::string out = dir.File("other.avi");
  const RunResult r = Convert({a, b}, 2, 1, 0, 0x3, 0, good.duration_ms, out);
  ClearMemStreams();
  ASSERT_EQ(r.open, 0);
  ExpectUnfinished(r.reports);
  EXPECT_EQ(r.reports.back().position, 49 * 40);
  const AviFile f = ReadAvi(out);
  ExpectConsistent(f);
  EXPECT_EQ(f.Video().size(), 48u);
}

// A stop from another thread returns within a step; one kind 2 comes, nothing after it,
// and the file is finished.
TEST(ConvertFailure, StopFromAnotherThread) {
  const std::vector<AccessUnit> units = Units(ColourStream("white", 64, 48, 50));
  ASSERT_EQ(units.size(), 50u);
  MemStream s;
  std::vector<AccessUnit> many;
  for (int i = 0; i < 20; ++i) many.insert(many.end(), units.begin(), units.end());
  s.frames = VideoFrames(many, kPts0);
  s.duration_ms = static_cast<int32_t>(many.size() - 1) * 40;
  s.read_delay_us = 2000;  // about 2 s for the whole run
  const std::string path = AddMemStream("long", s);
  qortest::ScratchDir dir("convert_stop");
  for (const int32_t reencode : {0, 1}) {
    SCOPED_TRACE(reencode);
    char table[1][MAX_PATH] = {};
    std::snprintf(table[0], MAX_PATH, "%s", path.c_str());
    int32_t w[10], h[10];
    ASF_HANDLE handle = nullptr;
    ASSERT_EQ(ASF_OpenConvert(table, 1, reencode, 0, nullptr, 0, w, h, &handle, 0x1), 0);
    Reports reports;
    ASF_SetConvertCallBack(handle, &reports, &Reports::CallBack);
    const std::string out = dir.File("s.avi");
    ASSERT_EQ(ASF_StartConvert(handle, 0, s.duration_ms, out.c_str(), 5000), 0);
    ASSERT_TRUE(qortest::WaitFor([&] { return reports.Get().size() >= 3; }));
    double stop_seconds = -1;
    int32_t stop_result = -1;
    std::thread stopper([&] {
      const auto t0 = std::chrono::steady_clock::now();
      stop_result = ASF_StopConvert(handle);
      stop_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    });
    stopper.join();
    EXPECT_EQ(stop_result, 0);
    EXPECT_LT(stop_seconds, 0.5);
    // The stop waited for the run's thread: nothing reports after it.
    const std::vector<Report> at_stop = reports.Get();
    ExpectUnfinished(at_stop);
    EXPECT_EQ(ASF_StopConvert(handle), 0);
    EXPECT_EQ(ASF_CloseConvert(handle), 0);
    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    EXPECT_TRUE(f.has_index);
    EXPECT_GT(f.Video().size(), 0u);
    EXPECT_LT(f.Video().size(), many.size() / 2);
  }
  ClearMemStreams();
}

}  // namespace
