// Index files built from a QOR recording and from a writer-made ASF file named ".264", read
// back through the index reader: records, times, callbacks, the header, start and stop, and
// the files and paths that are refused.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/RFile/IndexBuild.h"
#include "media_engine/RFile/IndexReader.h"
#include "media_engine/asf/asf_lib.h"
#include "media_engine/play/EngineThread.h"
#include "tests/media_engine/asf/asf_fixture.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace {

using qortest::WaitFor;

// One code-0 record copied out of the reader's buffer: its two leading words, its time, and only
// as many rest bytes as ReadLog's rest_lengths asks for.
struct Record {
  uint16_t word0, word1;
  int64_t pts;
  std::vector<uint8_t> rest;
};

// What a build reported.
struct BuildLog {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> calls;  // code, value
  bool engine_thread = false;
  // Runs on whichever thread reports. engine_thread reflects the latest call only, so a test
  // reading it after the build sees where the final report came from.
  static int32_t On(int32_t code, int32_t value, void* user) {
    BuildLog* self = static_cast<BuildLog*>(user);
    std::lock_guard<std::mutex> g(self->mutex);
    self->calls.emplace_back(code, value);
    self->engine_thread = OnEngineThread();
    return 0;
  }
  // Build polls this with code 1 to learn that the build has ended.
  int Count(int32_t code) {
    std::lock_guard<std::mutex> g(mutex);
    int n = 0;
    for (auto& c : calls) n += c.first == code;
    return n;
  }
};

// What a read reported; rest bytes are copied by the payload length the test expects.
struct ReadLog {
  std::mutex mutex;
  std::vector<Record> records;
  std::vector<int32_t> seconds;
  std::vector<int32_t> codes;
  std::vector<size_t> rest_lengths;  // how many rest bytes to copy per record, in order
  static int32_t On(int32_t code, intptr_t value, void* user) {
    ReadLog* self = static_cast<ReadLog*>(user);
    std::lock_guard<std::mutex> g(self->mutex);
    self->codes.push_back(code);
    if (code == 0) {
      const IndexRecord_t* r = reinterpret_cast<const IndexRecord_t*>(value);
      // The n-th record copies rest_lengths[n] bytes. Records past the end of that list keep an
      // empty rest.
      const size_t n = self->records.size() < self->rest_lengths.size() ? self->rest_lengths[self->records.size()] : 0;
      self->records.push_back(Record{r->word0, r->word1, r->pts, std::vector<uint8_t>(r->rest, r->rest + n)});
    } else if (code == 1) {
      self->seconds.push_back(static_cast<int32_t>(value));
    }
    return 0;
  }
};

// A side-data frame written into a source file, with the pts its index record should report.
struct SideFrame {
  int64_t pts;
  std::vector<uint8_t> payload;
};

// Builds the index and waits for its end; fails when code 1 did not come.
::testing::AssertionResult Build(CIndexBuildBase* build, BuildLog* log) {
  // The callback is set before Start so that no report is missed. Start returns 1 when the worker
  // starts.
  build->SetCallBack(log, &BuildLog::On);
  if (build->Start(nullptr, nullptr) != 1) return ::testing::AssertionFailure() << "the build does not start";
  const ::testing::AssertionResult done = WaitFor([&] { return log->Count(1) == 1; });
  // Stop runs even when the wait timed out, so the worker has finished before the log on the
  // caller's stack goes away.
  build->Stop(CThread::kInfinite);
  return done;
}

// Code 2 is the reader's last report. The log is read under its mutex because the reader's thread
// writes to it.
void Read(CIndexReader* reader, ReadLog* log) {
  reader->SetCallBack(log, &ReadLog::On);
  ASSERT_EQ(reader->Start(nullptr, nullptr), 1);
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> g(log->mutex);
    return !log->codes.empty() && log->codes.back() == 2;
  }));
  reader->Stop(CThread::kInfinite);
}

// word0 and word1 are payload bytes 0–1 and 2–3, little-endian. The rest is the payload past its
// first 12 bytes. For example, a payload starting 00 01 02 03 gives word0 0x0100 and word1 0x0302.
void ExpectRecords(const ReadLog& log, const std::vector<SideFrame>& want) {
  ASSERT_EQ(log.records.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const std::vector<uint8_t>& p = want[i].payload;
    EXPECT_EQ(log.records[i].word0, p[0] | (p[1] << 8)) << i;
    EXPECT_EQ(log.records[i].word1, p[2] | (p[3] << 8)) << i;
    EXPECT_EQ(log.records[i].pts, want[i].pts) << i;
    EXPECT_EQ(log.records[i].rest, std::vector<uint8_t>(p.begin() + 12, p.end())) << i;
    // Seconds count whole seconds from the first record: pts 4,640,000 µs after it gives 4.
    EXPECT_EQ(log.seconds[i], static_cast<int32_t>((want[i].pts - want[0].pts) / 1000000)) << i;
  }
  // Every record gives codes 0 and 1, then one 2.
  ASSERT_EQ(log.codes.size(), 2 * want.size() + 1);
  EXPECT_EQ(log.codes.back(), 2);
}

// Each test gets its own scratch folder.
class IndexFiles : public ::testing::Test {
 protected:
  qortest::ScratchDir dir_{"index"};
};

TEST_F(IndexFiles, QorRecordingIndexReadsBackInStep) {
  // Side-data records of several lengths, and a key frame over the builder's first 128 KiB.
  qortest::QorRecording rec;
  rec.channel_mask = 1;
  rec.start_time = qortest::kFixtureStart;
  std::vector<SideFrame> side;
  uint64_t pts = qortest::kFixturePts0;
  // 120 frames, 40 ms apart. Key frames are 0, 25, 50, 75 and 100, and frame 25 is 200,000 bytes,
  // more than 131,072.
  for (int i = 0; i < 120; ++i, pts += 40000) {
    const bool key = i % 25 == 0;
    rec.frames.push_back(qortest::QorFrame{0, key ? 0 : 1, pts, std::vector<uint8_t>(i == 25 ? 200000 : 3000, 7)});
    // Side records follow frames 1, 5, …, 117: 30 in all. Payloads are 28, 68 or 108 bytes, chosen
    // by i % 3.
    if (i % 4 == 1) {
      std::vector<uint8_t> payload = qortest::GpsRecord('A', static_cast<uint8_t>(i));
      payload.resize(12 + static_cast<size_t>(i % 3) * 40 + 16, static_cast<uint8_t>(i));
      rec.frames.push_back(qortest::QorFrame{0, 3, pts + 1, payload});
      side.push_back(SideFrame{static_cast<int64_t>(pts + 1), payload});
    }
  }
  const std::string source = dir_.File("rec.qor"), index = source + ".index";
  ASSERT_TRUE(qortest::WriteQorFile(source, rec));
  std::unique_ptr<CIndexBuildBase> build(CreateIndexBuild(source.c_str()));
  ASSERT_TRUE(build);
  ASSERT_EQ(build->Open(source.c_str(), index.c_str()), 0);
  EXPECT_EQ(build->TotalSeconds(), 0);
  BuildLog blog;
  ASSERT_TRUE(Build(build.get(), &blog));
  EXPECT_TRUE(blog.engine_thread);
  // One progress call per side record plus the final code 1: 31 calls.
  ASSERT_EQ(blog.calls.size(), side.size() + 1);
  EXPECT_EQ(blog.calls.back(), std::make_pair(1, 0));
  // The last progress value is whole seconds between the first and last side record: frames 1 and
  // 117 lie 116 × 40 ms = 4.64 s apart, giving 4.
  EXPECT_EQ(blog.calls[side.size() - 1].second, static_cast<int32_t>((side.back().pts - side[0].pts) / 1000000));
  // The builder is destroyed before the reader opens the index it wrote.
  build.reset();

  CIndexReader reader;
  ASSERT_EQ(reader.Open(index.c_str()), 0);
  SYSTEMTIME start, end;
  reader.GetFileInfo(&start, &end);
  EXPECT_EQ(start.wYear, 2009);
  EXPECT_EQ(start.wMonth, 1);
  EXPECT_EQ(start.wDay, 1);
  // Start and end agree byte for byte.
  EXPECT_EQ(std::memcmp(&start, &end, sizeof start), 0);
  // Null outputs are accepted.
  reader.GetFileInfo(nullptr, nullptr);
  ReadLog rlog;
  // The reader should deliver each payload minus its 12 leading bytes.
  for (const SideFrame& s : side) rlog.rest_lengths.push_back(s.payload.size() - 12);
  Read(&reader, &rlog);
  ExpectRecords(rlog, side);
}

TEST_F(IndexFiles, WriterMadeAsfNamed264ReadsBackInStep) {
  asftest::AsfRecordingSpec spec;
  spec.info_every = 10;
  const std::string source = dir_.File("rec.264"), index = source + ".index";
  const asftest::AsfRecording rec = asftest::WriteAsfRecording(source, spec);
  if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
  std::vector<SideFrame> side;
  // Type 5 frames are the side data. Their timestamps times 1000 give the pts the reader reports.
  for (const asftest::WrittenFrame& f : rec.frames)
    if (f.type == 5) side.push_back(SideFrame{f.timestamp * 1000, f.bytes});
  ASSERT_EQ(side.size(), 8u);
  std::unique_ptr<CIndexBuildBase> build(CreateIndexBuild(source.c_str()));
  ASSERT_EQ(build->Open(source.c_str(), index.c_str()), 0);
  // 3 s of content, on the library's scale (10 s above).
  EXPECT_EQ(build->TotalSeconds(), 13);
  BuildLog blog;
  ASSERT_TRUE(Build(build.get(), &blog));
  build.reset();
  CIndexReader reader;
  ASSERT_EQ(reader.Open(index.c_str()), 0);
  SYSTEMTIME end;
  reader.GetFileInfo(nullptr, &end);
  EXPECT_EQ(end.wYear, 2009);
  EXPECT_EQ(end.wHour, 0);
  EXPECT_EQ(end.wMinute, 0);
  // The end time's seconds match TotalSeconds above.
  EXPECT_EQ(end.wSecond, 13);
  ReadLog rlog;
  for (const SideFrame& s : side) rlog.rest_lengths.push_back(s.payload.size() - 12);
  Read(&reader, &rlog);
  ExpectRecords(rlog, side);
}

TEST_F(IndexFiles, PathsAndSourcesThatAreRefused) {
  asftest::AsfRecordingSpec spec;
  const std::string source = dir_.File("src.264");
  if (asftest::WriteAsfRecording(source, spec).path.empty()) GTEST_FAIL() << "media fixtures missing";
  const std::vector<uint8_t> before = qortest::ReadFileBytes(source);
  // The folder path plus 260 characters is longer than 259 characters, whatever the folder is.
  const std::string long_path = dir_.File(std::string(260, 'x') + ".264");
  ASSERT_EQ(::symlink(source.c_str(), dir_.File("link.264").c_str()), 0);
  struct Case {
    std::string source, index;
  };
  const Case cases[] = {
      {source, source},                         // the index would overwrite its source
      {source, dir_.File("link.264")},          // the same file by another name
      {source, long_path},                      // longer than 259 characters: never cut
      {long_path, dir_.File("i.264.index")},
      {dir_.File("missing.264"), dir_.File("m.264.index")},
      {dir_.File("missing.qor"), dir_.File("m.qor.index")},
      {source, dir_.File("no/folder/x.index")},
  };
  // Every refused case makes Open return 1. The check after the loop shows that none of them
  // touched the source.
  for (const Case& c : cases) {
    std::unique_ptr<CIndexBuildBase> build(CreateIndexBuild(c.source.c_str()));
    ASSERT_TRUE(build);
    EXPECT_EQ(build->Open(c.source.c_str(), c.index.c_str()), 1) << c.index;
  }
  EXPECT_EQ(qortest::ReadFileBytes(source), before);
  // A ".264" file of the BSD container is no ASF file.
  const std::string bsd = dir_.File("bsd.264");
  std::vector<uint8_t> bsd_bytes(4096, 0);
  // A file with the BSD container's 16-byte head, padded with zeros to 4096 bytes.
  std::memcpy(bsd_bytes.data(), "wqk_v20160101_00", 16);
  ASSERT_TRUE(qortest::WriteFileBytes(bsd, bsd_bytes));
  std::unique_ptr<CIndexBuildBase> build(CreateIndexBuild(bsd.c_str()));
  EXPECT_EQ(build->Open(bsd.c_str(), dir_.File("bsd.264.index").c_str()), 1);
  EXPECT_EQ(CreateIndexBuild(dir_.File("x.avi").c_str()), nullptr);
  EXPECT_EQ(CreateIndexBuild(nullptr), nullptr);
  // The extension is matched regardless of case.
  EXPECT_NE(std::unique_ptr<CIndexBuildBase>(CreateIndexBuild("A.QOR")), nullptr);

  CIndexReader reader;
  EXPECT_EQ(reader.Open(long_path.c_str()), 1);
  EXPECT_EQ(reader.Open(dir_.File("missing.264.index").c_str()), 1);
  // An ASF source has no index header.
  EXPECT_EQ(reader.Open(source.c_str()), 1);  // no index header
  EXPECT_EQ(reader.Open(nullptr), 1);
}

// Writes an index file by hand: header, then the records as given.
std::string HandIndex(const std::string& path, const std::vector<std::vector<uint8_t>>& records) {
  // The first 512 bytes hold the header, and records follow straight after it.
  std::vector<uint8_t> file(512, 0);
  index_file::BuildHeader(file.data(), 5);
  for (const auto& r : records) file.insert(file.end(), r.begin(), r.end());
  qortest::WriteFileBytes(path, file);
  return path;
}

// A 16-byte record header: "idx0", an 8-byte little-endian time and a 4-byte little-endian length.
// After it come `actual` bytes counting up from 0, so a record can be shorter than its stated
// length.
std::vector<uint8_t> HandRecord(int64_t time, uint32_t length, size_t actual) {
  std::vector<uint8_t> r = {'i', 'd', 'x', '0'};
  for (int i = 0; i < 8; ++i) r.push_back(static_cast<uint8_t>(static_cast<uint64_t>(time) >> (8 * i)));
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(length >> (8 * i)));
  for (size_t i = 0; i < actual; ++i) r.push_back(static_cast<uint8_t>(i));
  return r;
}

TEST_F(IndexFiles, RecordsCutShortOrTooLongEndTheReading) {
  struct Case {
    const char* name;
    std::string file_name;
    std::vector<std::vector<uint8_t>> records;
    size_t delivered;
  };
  // 2060 is accepted and 2061 is not: their rests are 2048 and 2049 bytes against the 2,048-byte
  // buffer. Whatever happens, each file ends with exactly one code 2.
  const Case cases[] = {
      {"whole records", "a.264.index", {HandRecord(10040, 44, 44), HandRecord(11040, 2060, 2060)}, 2},
      {"a payload whose rest passes 2,048 bytes", "b.264.index", {HandRecord(10040, 44, 44), HandRecord(11040, 2061, 2061)}, 1},
      {"a record cut short", "c.qor.index", {HandRecord(5, 44, 44), HandRecord(6, 44, 20)}, 1},
      {"a record header cut short", "d.qor.index", {HandRecord(5, 44, 44), {'i', 'd', 'x'}}, 1},
      {"a payload under 12 bytes", "e.qor.index", {HandRecord(5, 3, 3)}, 1},
      {"neither .264 nor .qor", "f.avi.index", {HandRecord(5, 44, 44)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CIndexReader reader;
    ASSERT_EQ(reader.Open(HandIndex(dir_.File(c.file_name), c.records).c_str()), 0);
    ReadLog log;
    Read(&reader, &log);
    EXPECT_EQ(log.records.size(), c.delivered);
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), 2), 1);
  }
  // ".264" times are ASF timestamps, ".qor" times pts.
  CIndexReader a;
  // In a ".264" index, 10040 comes back as pts 40000, and 9000, below it, as 0.
  ASSERT_EQ(a.Open(HandIndex(dir_.File("t.264.index"), {HandRecord(10040, 12, 12), HandRecord(9000, 12, 12)}).c_str()), 0);
  ReadLog la;
  Read(&a, &la);
  ASSERT_EQ(la.records.size(), 2u);
  EXPECT_EQ(la.records[0].pts, 40000);
  EXPECT_EQ(la.records[1].pts, 0);
  // Payload bytes 0, 1, 2, 3 give these words.
  EXPECT_EQ(la.records[0].word0, 0x0100);
  EXPECT_EQ(la.records[0].word1, 0x0302);
}

TEST_F(IndexFiles, AShortIndexPathEndsAtOnce) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The short relative name is only reachable from inside the scratch folder.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  HandIndex("s.index", {HandRecord(5, 44, 44)});  // 7 characters
  CIndexReader reader;
  const int32_t opened = reader.Open("s.index");
  ReadLog log;
  if (opened == 0) Read(&reader, &log);
  // The old folder is restored before any assertion that could return early, so later tests still
  // run in the right folder.
  ASSERT_EQ(chdir(old), 0);
  ASSERT_EQ(opened, 0);
  EXPECT_TRUE(log.records.empty());
  EXPECT_EQ(log.codes, std::vector<int32_t>{2});
}

TEST_F(IndexFiles, StoppingABuildWaitsForItAndLeavesNoHeader) {
  asftest::AsfRecordingSpec spec;
  // A side frame after every frame, so the build reports often enough to be stopped partway.
  spec.info_every = 1;
  const std::string source = dir_.File("stop.264"), index = source + ".index";
  if (asftest::WriteAsfRecording(source, spec).path.empty()) GTEST_FAIL() << "media fixtures missing";
  std::unique_ptr<CIndexBuildBase> build(CreateIndexBuild(source.c_str()));
  ASSERT_EQ(build->Open(source.c_str(), index.c_str()), 0);
  struct Slow {
    CIndexBuildBase* build = nullptr;
    std::promise<void> first;
    std::atomic<int> calls{0};
    std::atomic<int> ends{0};
  } slow;
  slow.build = build.get();
  // Only the first progress call blocks. The promise tells the test the worker is inside that
  // call, so Stop is asked only then.
  build->SetCallBack(&slow, [](int32_t code, int32_t, void* user) -> int32_t {
    Slow* s = static_cast<Slow*>(user);
    if (code == 1) s->ends.fetch_add(1);
    if (code == 0 && s->calls.fetch_add(1) == 0) {
      s->first.set_value();
      // The first call holds the worker until the stop is asked for.
      EXPECT_TRUE(WaitFor([s] { return s->build->StopRequested(); }));
    }
    return 0;
  });
  std::future<void> first = slow.first.get_future();
  ASSERT_EQ(build->Start(nullptr, nullptr), 1);
  EXPECT_EQ(build->Start(nullptr, nullptr), 0);  // runs already
  first.wait();
  EXPECT_EQ(build->Stop(CThread::kInfinite), 1);
  // The worker made no further progress call after the stop, and sent no end report.
  EXPECT_EQ(slow.calls.load(), 1);
  EXPECT_EQ(slow.ends.load(), 0);
  // A second Stop finds nothing running.
  EXPECT_EQ(build->Stop(CThread::kInfinite), 0);  // no longer running
  build.reset();
  const std::vector<uint8_t> bytes = qortest::ReadFileBytes(index);
  ASSERT_GE(bytes.size(), 512u);
  // The header is still all zeros, so the reader refuses the file.
  EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 512, 0), 512);
  CIndexReader reader;
  EXPECT_EQ(reader.Open(index.c_str()), 1);
}

TEST_F(IndexFiles, AFailedWriteNeverReportsACompleteIndex) {
  asftest::AsfRecordingSpec spec;
  spec.info_every = 1;
  const std::string source = dir_.File("full.264");
  if (asftest::WriteAsfRecording(source, spec).path.empty()) GTEST_FAIL() << "media fixtures missing";
  std::unique_ptr<CIndexBuildBase> build(CreateIndexBuild(source.c_str()));
  // /dev/full fails every write, so the build starts but can never finish writing.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full on this machine";
  ASSERT_EQ(build->Open(source.c_str(), "/dev/full"), 0);
  BuildLog log;
  build->SetCallBack(&log, &BuildLog::On);
  ASSERT_EQ(build->Start(nullptr, nullptr), 1);
  // Waiting for the worker to end on its own; Stop then only joins it.
  ASSERT_TRUE(WaitFor([&] { return !build->IsRunning(); }));
  build->Stop(CThread::kInfinite);
  EXPECT_EQ(log.Count(1), 0);
}

TEST_F(IndexFiles, ClosingARunningReaderWaitsForItsThread) {
  std::vector<std::vector<uint8_t>> records;
  // 2000 records keep the reader busy long enough for the resets below to land while it is still
  // reading.
  for (int i = 0; i < 2000; ++i) records.push_back(HandRecord(10000 + i * 40, 100, 100));
  const std::string path = HandIndex(dir_.File("many.264.index"), records);
  for (int round = 0; round < 5; ++round) {
    auto reader = std::make_unique<CIndexReader>();
    ASSERT_EQ(reader->Open(path.c_str()), 0);
    ReadLog log;
    reader->SetCallBack(&log, &ReadLog::On);
    ASSERT_EQ(reader->Start(nullptr, nullptr), 1);
    // The reset comes after 0, 3, 6, 9 and 12 ms, so it lands at different points of the reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 3));
    reader.reset();  // stops and waits, then closes the file
    std::lock_guard<std::mutex> g(log.mutex);
    // The log outlives the reader. Its lock is still taken because the check must not depend on
    // the worker having finished.
    EXPECT_LE(log.records.size(), records.size());
  }
}

// The worker's voluntary context switches from its first to its last progress call.
struct SwitchWatch {
  std::mutex mutex;
  std::condition_variable changed;
  int calls = 0;
  long first = 0, last = 0;
  bool ended = false;

  // RUSAGE_THREAD counts only the calling thread, which inside a callback is the worker.
  static long VoluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
  }
  // The first call fixes the baseline, and every call moves `last`. The difference is the switches
  // the worker made between them.
  void Progress() {
    const long now = VoluntarySwitches();
    std::lock_guard<std::mutex> g(mutex);
    if (calls++ == 0) first = now;
    last = now;
  }
  void End() {
    std::lock_guard<std::mutex> g(mutex);
    ended = true;
    changed.notify_all();
  }
  // Returns false if no end came within 20 s.
  bool WaitForEnd() {
    std::unique_lock<std::mutex> g(mutex);
    return changed.wait_for(g, std::chrono::seconds(20), [this] { return ended; });
  }
  static int32_t OnBuild(int32_t code, int32_t, void* user) {
    SwitchWatch* self = static_cast<SwitchWatch*>(user);
    // Any code other than progress is taken as the end.
    code == 0 ? self->Progress() : self->End();
    return 0;
  }
  static int32_t OnRead(int32_t code, intptr_t, void* user) {
    SwitchWatch* self = static_cast<SwitchWatch*>(user);
    // Code 1 is ignored; only records and the end matter here.
    if (code == 0) self->Progress();
    if (code == 2) self->End();
    return 0;
  }
};

// Between their pauses (every 50 frames or records) the build and the reader only poll
// their stop: a wait of 0 ms per frame would give up the core every time, a context switch
// per frame that a long index pays thousands of times.
TEST_F(IndexFiles, BuildAndReaderKeepTheCoreBetweenTheirPauses) {
  qortest::QorRecording rec;
  rec.channel_mask = 1;
  rec.start_time = qortest::kFixtureStart;
  uint64_t pts = qortest::kFixturePts0;
  // 24 video frames and 24 GPS frames, 48 in all: fewer than the 50 between pauses.
  for (int i = 0; i < 24; ++i, pts += 40000) {
    rec.frames.push_back(qortest::QorFrame{0, i == 0 ? 0 : 1, pts, std::vector<uint8_t>(500, 7)});
    rec.frames.push_back(qortest::QorFrame{0, 3, pts + 1, qortest::GpsRecord('A', static_cast<uint8_t>(i))});
  }
  const std::string source = dir_.File("rec.qor"), index = source + ".index";
  ASSERT_TRUE(qortest::WriteQorFile(source, rec));
  std::unique_ptr<CIndexBuildBase> build(CreateIndexBuild(source.c_str()));
  ASSERT_EQ(build->Open(source.c_str(), index.c_str()), 0);
  SwitchWatch built;
  build->SetCallBack(&built, &SwitchWatch::OnBuild);
  ASSERT_EQ(build->Start(nullptr, nullptr), 1);
  ASSERT_TRUE(built.WaitForEnd());
  build.reset();
  // One progress call per GPS record.
  EXPECT_EQ(built.calls, 24);
  // Fewer than 10 voluntary switches means the worker did not give up the core on each frame.
  EXPECT_LT(built.last - built.first, 10) << "switches over 46 frames";

  std::vector<std::vector<uint8_t>> records;
  // 45 records, also fewer than 50.
  for (int i = 0; i < 45; ++i) records.push_back(HandRecord(10000 + i * 40, 100, 100));
  CIndexReader reader;
  ASSERT_EQ(reader.Open(HandIndex(dir_.File("pace.264.index"), records).c_str()), 0);
  SwitchWatch read;
  reader.SetCallBack(&read, &SwitchWatch::OnRead);
  ASSERT_EQ(reader.Start(nullptr, nullptr), 1);
  ASSERT_TRUE(read.WaitForEnd());
  reader.Stop(CThread::kInfinite);
  EXPECT_EQ(read.calls, 45);
  EXPECT_LT(read.last - read.first, 10) << "switches over 45 records";
}

}  // namespace
