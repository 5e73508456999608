// A conversion run against an engine of the tests' own: which files open and start, the
// messages and the outcome of every way a run can end, the output names; and a stop that
// the engine holds does not hold the caller. Runs without Qt, also under ThreadSanitizer.
#include "player/converter/ConvertRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "player/converter/ConvertTimes.h"
#include "tests/player/fake_convert_engine.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace {

using converttest::FakeConvertEngine;
using converttest::FakeScript;

class RecordingSink : public IConvertRunSink {
 public:
  void OnConvertReport(int32_t kind, int32_t position) override {
    std::lock_guard<std::mutex> lock(mutex_);
    reports.push_back({kind, position});
  }
  void OnConvertSizes(uint32_t mask, const int32_t* widths, const int32_t*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    sizes.push_back({static_cast<int32_t>(mask), widths[0]});
  }
  void OnConvertMessage(const char* id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages.push_back(id);
  }
  void OnConvertFinished(ConvertOutcome o) override {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome = o;
    finished = true;
    done_.notify_all();
  }
  bool WaitFinished(qortest::Seconds limit = qortest::kWaitLimit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return finished; });
  }
  std::vector<std::pair<int32_t, int32_t>> reports, sizes;
  std::vector<std::string> messages;
  ConvertOutcome outcome = ConvertOutcome::kFailed;
  bool finished = false;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
};

// A run on a thread of its own, as the conversion window runs it; going out of scope asks a
// run still going to stop and waits for its thread, as the window does when it closes.
class RunThread {
 public:
  explicit RunThread(CConvertRun& run) : run_(run), thread_([&run] { run.Run(); }) {}
  ~RunThread() {
    run_.RequestStop();
    thread_.join();
  }

 private:
  CConvertRun& run_;
  std::thread thread_;
};

// Four rows whose recording is "<folder>/R20240601_080000.qor": base "R20240601_08000".
ConvertRequest Request(const std::string& folder, bool one_file, std::vector<int> rows) {
  ConvertRequest r;
  r.start_ms = 1000;
  r.end_ms = 3000;
  r.output_folder = folder + "/";
  const std::string path = folder + "/R20240601_080000.qor";
  if (one_file) {
    ConvertFile f;
    f.reencode = 1;
    for (int h : rows) {
      std::strcpy(f.paths[h], path.c_str());
      f.mask |= 1u << h;
      ++f.count;
    }
    f.source_path = path;
    r.files.push_back(f);
  } else {
    for (int h : rows) {
      ConvertFile f;
      std::strcpy(f.paths[h], path.c_str());
      f.mask = 1u << h;
      f.audio_row = h;
      f.row = h;
      f.count = 1;
      f.source_path = path;
      r.files.push_back(f);
    }
  }
  return r;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> Whats(const FakeConvertEngine& engine) {
  std::vector<std::string> w;
  for (const auto& c : engine.Calls()) w.push_back(c.what);
  return w;
}

TEST(ConvertRun, EveryEndingGivesItsMessagesAndOutcome) {
  struct Case {
    const char* name;
    bool one_file;
    std::map<int, FakeScript> scripts;
    std::vector<std::string> messages;
    ConvertOutcome outcome;
    std::vector<std::string> files;  // made in the output folder
  };
  const FakeScript open_fails = FakeScript::OpenFails();
  const FakeScript password = FakeScript::OpenFails(3);  // none of the stored passwords opens it
  const FakeScript start_fails = FakeScript::StartFails();
  const FakeScript short_finish = FakeScript::Ends(FakeScript::kFinishShort);
  const FakeScript engine_fails = FakeScript::Ends(FakeScript::kFail);
  const std::string b = "R20240601_08000";
  const Case cases[] = {
      {"normal one file", true, {}, {}, ConvertOutcome::kSucceeded, {b + ".mp4"}},
      {"normal per channel", false, {}, {}, ConvertOutcome::kSucceeded, {b + "_0.avi", b + "_2.avi"}},
      {"finish short", true, {{0, short_finish}}, {}, ConvertOutcome::kSucceeded, {b + ".mp4"}},
      {"start fails", true, {{0, start_fails}}, {"18006"}, ConvertOutcome::kFailed, {}},
      {"second row fails to open", false, {{1, open_fails}}, {"11081"}, ConvertOutcome::kFailed, {b + "_0.avi"}},
      {"password, one file", true, {{0, password}}, {}, ConvertOutcome::kFailed, {}},
      {"password, a row skipped", false, {{0, password}}, {}, ConvertOutcome::kFailed, {b + "_2.avi"}},
      {"engine fails a row", false, {{0, engine_fails}}, {"18005"}, ConvertOutcome::kFailed,
       {b + "_0.avi", b + "_2.avi"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::ScratchDir dir("convert-run");
    FakeConvertEngine engine;
    engine.scripts = c.scripts;
    RecordingSink sink;
    {
      CConvertRun run(engine, sink, Request(dir.path(), c.one_file, {0, 2}));
      RunThread thread(run);
      ASSERT_TRUE(sink.WaitFinished());
    }
    EXPECT_EQ(sink.messages, c.messages);
    EXPECT_EQ(sink.outcome, c.outcome);
    for (const std::string& f : c.files) EXPECT_TRUE(Exists(dir.File(f))) << f;
    // A file is made only for a conversion that started: no empty name is left behind.
    const size_t made = c.files.size();
    size_t found = 0;
    for (const std::string& f : {b + ".mp4", b + "_0.avi", b + "_2.avi", b + "_1.avi", b + "_1.mp4"}) found += Exists(dir.File(f));
    EXPECT_EQ(found, made);
    EXPECT_EQ(engine.Live(), 0);  // every handle closed
    // Every open is followed by the sizes it answered.
    size_t opens = 0;
    for (const auto& call : engine.Calls()) opens += call.what == "open";
    EXPECT_EQ(sink.sizes.size(), opens);
  }
}

TEST(ConvertRun, OneFileHandsAllRowsAndTheSpanPerChannelOneRowEach) {
  qortest::ScratchDir dir("convert-run-args");
  FakeConvertEngine engine;
  RecordingSink sink;
  {
    ConvertRequest r = Request(dir.path(), true, {0, 1, 3});
    r.files[0].audio_row = 3;
    CConvertRun run(engine, sink, r);
    RunThread thread(run);
    ASSERT_TRUE(sink.WaitFinished());
  }
  const auto calls = engine.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].mask, 0b1011u);
  EXPECT_EQ(calls[0].count, 3);
  EXPECT_EQ(calls[0].reencode, 1);
  EXPECT_EQ(calls[0].audio, 3);
  EXPECT_EQ(calls[1].start_ms, 1000);
  EXPECT_EQ(calls[1].end_ms, 3000);
  EXPECT_EQ(calls[1].out, dir.File("R20240601_08000.mp4"));
  // Progress and the finished report reach the sink, in order, the finish last.
  ASSERT_FALSE(sink.reports.empty());
  EXPECT_EQ(sink.reports.back(), std::make_pair(1, 3000));
}

TEST(ConvertRun, AStopEndsTheWholeRunMidFileOrBetweenFiles) {
  // Mid-file: the converting file is stopped and kept; no further row opens.
  {
    qortest::ScratchDir dir("convert-run-stop");
    FakeConvertEngine engine;
    engine.fallback.end = FakeScript::kRunUntilStopped;
    RecordingSink sink;
    CConvertRun run(engine, sink, Request(dir.path(), false, {0, 1, 2}));
    RunThread thread(run);
    ASSERT_TRUE(qortest::WaitFor([&] { return engine.Converting(); }));
    run.RequestStop();
    ASSERT_TRUE(sink.WaitFinished());
    EXPECT_EQ(sink.outcome, ConvertOutcome::kStopped);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(Whats(engine), std::vector<std::string>({"open", "start", "stop", "close"}));
    EXPECT_TRUE(Exists(dir.File("R20240601_08000_0.avi")));
  }
  // Between files: the stop comes while the first file's finish is being handled.
  {
    qortest::ScratchDir dir("convert-run-stop2");
    FakeConvertEngine engine;
    RecordingSink sink;
    std::unique_ptr<CConvertRun> run;
    struct StopOnFinish : RecordingSink {
      CConvertRun** run = nullptr;
      void OnConvertReport(int32_t kind, int32_t position) override {
        RecordingSink::OnConvertReport(kind, position);
        if (kind == 1 && *run) (*run)->RequestStop();
      }
    } stopper;
    CConvertRun* raw = nullptr;
    stopper.run = &raw;
    CConvertRun r(engine, stopper, Request(dir.path(), false, {0, 1, 2}));
    raw = &r;
    RunThread thread(r);
    ASSERT_TRUE(stopper.WaitFinished());
    EXPECT_EQ(stopper.outcome, ConvertOutcome::kStopped);
    size_t opens = 0;
    for (const auto& call : engine.Calls()) opens += call.what == "open";
    EXPECT_EQ(opens, 1u);
  }
}

TEST(ConvertRun, AStopTheEngineHoldsDoesNotHoldTheCaller) {
  qortest::ScratchDir dir("convert-run-hold");
  FakeConvertEngine engine;
  engine.fallback.end = FakeScript::kRunUntilStopped;
  engine.hold_stop = true;
  RecordingSink sink;
  auto run = std::make_unique<CConvertRun>(engine, sink, Request(dir.path(), true, {0}));
  auto thread = std::make_unique<RunThread>(*run);
  ASSERT_TRUE(qortest::WaitFor([&] { return engine.Converting(); }));
  const auto before = std::chrono::steady_clock::now();
  run->RequestStop();  // returns at once, though the engine's stop waits
  // The engine holds its stop for good: a call that waited for it would not return at all.
  EXPECT_LT(std::chrono::steady_clock::now() - before, qortest::kWaitLimit);
  // Nor can the run finish before the engine lets go, however long this looks.
  EXPECT_FALSE(sink.WaitFinished(std::chrono::milliseconds(100)));
  engine.ReleaseStop();
  ASSERT_TRUE(sink.WaitFinished());
  EXPECT_EQ(sink.outcome, ConvertOutcome::kStopped);
  thread.reset();
  // A stop asked of a run still going, and its thread waited for (the window closing), ends
  // it stopped with the engine's handle closed.
  engine.hold_stop = false;
  RecordingSink sink2;
  auto run2 = std::make_unique<CConvertRun>(engine, sink2, Request(dir.path(), true, {0}));
  auto thread2 = std::make_unique<RunThread>(*run2);
  ASSERT_TRUE(qortest::WaitFor([&] { return engine.Converting(); }));
  thread2.reset();
  EXPECT_TRUE(sink2.finished);
  EXPECT_EQ(sink2.outcome, ConvertOutcome::kStopped);
  EXPECT_EQ(engine.Live(), 0);
}

TEST(ConvertRun, APathThatFillsTheEnginesSlotFailsItsRowUncut) {
  qortest::ScratchDir dir("convert-run-slot");
  FakeConvertEngine engine;
  RecordingSink sink;
  ConvertRequest r = Request(dir.path(), false, {0, 1});
  std::memset(r.files[0].paths[0], 'x', MAX_PATH);  // no end within the slot
  CConvertRun run(engine, sink, r);
  RunThread thread(run);
  ASSERT_TRUE(sink.WaitFinished());
  EXPECT_EQ(sink.messages, std::vector<std::string>({"11081"}));
  EXPECT_EQ(sink.outcome, ConvertOutcome::kFailed);
  ASSERT_FALSE(engine.Calls().empty());
  EXPECT_EQ(engine.Calls()[0].mask, 0b10u);  // only the second row reached the engine
}

TEST(ConvertNames, BaseNamesAndExclusiveOutputNames) {
  EXPECT_EQ(OutputBaseName("/a/b/R20240601_080000.qor"), "R20240601_08000");
  EXPECT_EQ(OutputBaseName("/a/b/ch1.264"), "ch");
  EXPECT_EQ(OutputBaseName("/a/b/abcde"), "abcde");  // five characters or fewer: its own base
  EXPECT_EQ(OutputBaseName("/a/b/ab"), "ab");
  EXPECT_EQ(OutputBaseName("/a/b/\xE5\xBD\x95\xE5\x83\x8F_1.asf"), "\xE5\xBD\x95\xE5\x83\x8F_");
  EXPECT_EQ(OutputBaseName("noslash12345"), "noslash");

  qortest::ScratchDir dir("convert-names");
  const std::string folder = dir.path() + "/";
  EXPECT_EQ(ReserveOutputFile(folder, "clip", -1), folder + "clip.mp4");
  EXPECT_EQ(ReserveOutputFile(folder, "clip", -1), folder + "clip_1.mp4");
  EXPECT_EQ(ReserveOutputFile(folder, "clip", 2), folder + "clip_2.avi");
  EXPECT_EQ(ReserveOutputFile(folder, "clip", 2), folder + "clip_1.avi");  // the row is not kept
  EXPECT_EQ(ReserveOutputFile(folder, "clip", 2), folder + "clip_3.avi");  // _2 is taken
  EXPECT_EQ(ReserveOutputFile(folder + "missing/", "clip", -1), "");
  // An existing file is never opened for writing.
  ASSERT_EQ(chmod(dir.File("clip.mp4").c_str(), 0444), 0);
  EXPECT_EQ(ReserveOutputFile(folder, "clip", -1), folder + "clip_2.mp4");
}

TEST(ConvertTimes, DatesPlaceTimesInsideTheRecordingAndTheChecksHold) {
  using namespace convert_times;
  int64_t start = 0, end = 0;
  ASSERT_TRUE(ParseDateTime("2024-06-01 23:50:00", &start));
  ASSERT_TRUE(ParseDateTime("2024-06-02 00:10:00", &end));
  EXPECT_EQ(end - start, 1200);
  for (const char* bad : {"2024-06-01 24:00:00", "2024-02-30 10:00:00", "2024-6-01 10:00:00", "2024-06-01T10:00:00",
                          "2024-06-01 10:00:0a", ""}) {
    int64_t t;
    EXPECT_FALSE(ParseDateTime(bad, &t)) << bad;
  }
  // Over midnight: 23:55 takes the first day, 00:05 the second.
  int64_t t = 0;
  ASSERT_TRUE(PlaceTimeOfDay("23:55:00", start, end, &t));
  EXPECT_EQ(t - start, 300);
  ASSERT_TRUE(PlaceTimeOfDay("00:05:00", start, end, &t));
  EXPECT_EQ(t - start, 900);
  // Outside the recording: the end's date, which the check then refuses.
  ASSERT_TRUE(PlaceTimeOfDay("12:00:00", start, end, &t));
  EXPECT_FALSE(SpanInsideRecording(start, t, start, end));
  EXPECT_FALSE(PlaceTimeOfDay("25:00:00", start, end, &t));
  EXPECT_EQ(TimeOfDayText("7", "", "123"), "07:00:123");
  EXPECT_FALSE(PlaceTimeOfDay(TimeOfDayText("7", "", "123"), start, end, &t));

  EXPECT_TRUE(SpanInsideRecording(start, start, start, end));  // start may equal end
  EXPECT_TRUE(SpanInsideRecording(start, end, start, end));
  EXPECT_FALSE(SpanInsideRecording(start + 10, start, start, end));  // start after end
  EXPECT_FALSE(SpanInsideRecording(start, end + 1, start, end));     // past the end, to the second
  EXPECT_FALSE(SpanInsideRecording(start - 1, end, start, end));

  EXPECT_EQ(ProgressPercent(1500, 1000, 1000), 50);
  EXPECT_EQ(ProgressPercent(500, 1000, 1000), 0);
  EXPECT_EQ(ProgressPercent(9000, 1000, 1000), 100);
  EXPECT_EQ(ProgressPercent(1000, 1000, 0), 0);  // empty span
}

}  // namespace
