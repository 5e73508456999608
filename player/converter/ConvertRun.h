// One conversion run of the conversion window: one output file of all chosen channels, or
// one file per chosen channel, one after another. The thread that runs it (the window's
// conversion thread) is the only owner of the engine's convert handle: it opens, starts,
// waits for the engine's finished or unfinished report or for a stop request, stops and
// closes, so a stop and a close never race. What the window must show is handed to its
// sink, which only posts to the window's thread: the window's thread asks (RequestStop)
// and never waits for the engine.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/api/Vorpex.h"
#include "player/converter/ConvertEngine.h"
#include "player/search/SearchTypes.h"

// Picture sizes the engine answers for an open: one per source, at most ten.
constexpr int kEngineSizes = 10;
// The engine's longest gap between two frames before it writes the picture again.
constexpr int32_t kConvertMaxGapMs = 5000;

// One output file.
struct ConvertFile {
  char paths[kMaxChannels][MAX_PATH] = {};  // slot h: list row h's recording path
  int32_t count = 0;                        // sources handed to the engine
  int32_t reencode = 0;                     // 1: all sources tiled into one MPEG-4 picture
  int32_t audio_row = 0;                    // the slot whose sound the file carries
  uint32_t mask = 0;                        // bit h: slot h goes into this file
  int row = -1;                             // per-channel file: its list row; -1: the one-file run
  std::string source_path;                  // the recording path that names the output
};

struct ConvertRequest {
  std::vector<ConvertFile> files;
  int32_t start_ms = 0;  // from the recording's start
  int32_t end_ms = 0;
  std::string output_folder;  // prefix of the output names: empty (the current folder) or ending '/'
  std::vector<PwdItem_t> passwords;
};

enum class ConvertOutcome {
  kSucceeded,  // every file opened, started and was finished by the engine
  kFailed,     // at least one file was not (its message, if any, went to the sink)
  kStopped,    // the person stopped the run
};

// Told what the window shows. Called on the run's worker and on the engine's conversion
// thread, possibly at once: an implementation only posts.
class IConvertRunSink {
 public:
  virtual ~IConvertRunSink() = default;
  // The engine's report: kind 0 progress, 1 finished, 2 ended unfinished; position in ms
  // from the recording's start.
  virtual void OnConvertReport(int32_t kind, int32_t position_ms) = 0;
  // The picture sizes of an open (kEngineSizes each) and the slots they belong to.
  virtual void OnConvertSizes(uint32_t mask, const int32_t* widths, const int32_t* heights) = 0;
  // A message for the person, by its text id.
  virtual void OnConvertMessage(const char* text_id) = 0;
  // The run has ended; the last call.
  virtual void OnConvertFinished(ConvertOutcome outcome) = 0;
};

// The name an output takes from its recording: the file name less its last five characters
// (a name of five characters or fewer is its own base).
std::string OutputBaseName(const std::string& source_path);
// Creates the output file exclusively, never over an existing file: base + ".mp4" for the
// one-file run (row -1), else base + "_<row>.avi"; when taken, base + "_1", "_2"... with the
// same ending. The path made; empty when none could be made.
std::string ReserveOutputFile(const std::string& folder, const std::string& base, int row);

// The thread that runs Run is started and joined by the run's owner: a run is destroyed
// only after that thread has ended.
class CConvertRun {
 public:
  CConvertRun(IConvertEngine& engine, IConvertRunSink& sink, ConvertRequest request);
  CConvertRun(const CConvertRun&) = delete;
  CConvertRun& operator=(const CConvertRun&) = delete;

  // Asks the run to stop: the file being converted is stopped (and kept as far as it got)
  // and no further file starts. Returns at once, from any thread.
  void RequestStop();
  bool StopRequested() const;
  // The whole run on the calling thread; OnConvertFinished is its last word.
  void Run();

  // The engine's convert callback; the user value is the run.
  static int32_t ConvertCallBackProc(int32_t kind, int32_t position_ms, void* user);

 private:
  enum class FileEnd { kFinished, kUnfinished, kStopped, kNotStarted };
  FileEnd ConvertOne(const ConvertFile& file);
  void OnReport(int32_t kind);

  IConvertEngine& engine_;
  IConvertRunSink& sink_;
  const ConvertRequest request_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;  // under mutex_
  int32_t report_ = -1;  // under mutex_: the current file's ending report (1, 2), -1 none yet
};
