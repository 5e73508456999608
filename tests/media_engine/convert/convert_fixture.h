// Sources and checks for the conversion tests: an in-memory reader plugged in through the
// reader factory's test hook, QOR recordings with sound in the recorders' 104-byte frames,
// solid-colour picture streams, a conversion run that collects its reports, and a walk over
// the chunks of a written AVI file.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/RFile/RecFile.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/wait_for.h"

namespace convtest {

constexpr int64_t kPts0 = qortest::kFixturePts0;
constexpr int64_t kFrameUs = 40000;
constexpr int32_t kAudioFrameBytes = 104;  // the voice engine's 4-byte header and 100 bytes
constexpr int64_t kAudioFrameUs = 20000;

// ---- In-memory recordings ("mem:<name>")
struct MemFrame {
  int32_t kind;  // kPacket*
  int64_t pts;
  std::vector<uint8_t> bytes;
};
struct MemStream {
  std::vector<MemFrame> frames;
  int32_t duration_ms = 0;
  int32_t hevc = 0;
  int32_t open_result = kRecOpenOk;  // what Open answers
  int64_t fail_at = -1;              // ReadFrame fails when it reaches this frame
  int32_t read_delay_us = 0;         // per frame read, to make runs long
};
// Registers a stream under "mem:<name>" and installs the factory hook; returns the path.
std::string AddMemStream(const std::string& name, const MemStream& stream);
void ClearMemStreams();
// The (channel index, path) of every reader the factory made, in order.
std::vector<std::pair<int32_t, std::string>> MemOpens();

// Pictures of an Annex-B fixture (or a generated stream) as video frames 40 ms apart from
// `first`, their kind from the key flag.
std::vector<MemFrame> VideoFrames(const std::vector<qortest::AccessUnit>& units, int64_t first);
// One picture of each at the given pts (the units repeat when there are fewer).
std::vector<MemFrame> VideoFramesAt(const std::vector<qortest::AccessUnit>& units, const std::vector<int64_t>& pts);

// ---- Generated streams
// A solid-colour H.264 stream (ffmpeg colour names), w x h, `frames` pictures, key frame
// every 25; cached in the fixture folder. Empty when it could not be made.
std::vector<uint8_t> ColourStream(const std::string& colour, int w, int h, int frames);
// The access units of a fixture or stream.
std::vector<qortest::AccessUnit> Units(const std::vector<uint8_t>& annexb, bool hevc = false);
// An in-memory recording of a solid-colour stream from kPts0, its duration to its last
// picture (so that converting to it means "to the end").
MemStream ColourSource(const std::string& colour, int w, int h, int frames);

// ---- QOR recordings
// Channel 0: the pictures of `units` from kPts0, 40 ms apart; when `sound`, 104-byte G.726
// frames every 20 ms on channel 0 over the same span. Channel 1 (when units1 is given):
// its pictures, starting `offset1_us` later.
qortest::QorRecording ConvertRecording(const std::vector<qortest::AccessUnit>& units, bool sound,
                                       const std::vector<qortest::AccessUnit>& units1 = {}, int64_t offset1_us = 0);

// ---- Running a conversion through the exports
struct Report {
  int32_t kind;
  int32_t position;
};
class Reports {
 public:
  static int32_t CallBack(int32_t kind, int32_t position, void* user);
  std::vector<Report> Get();
  // Waits for a report of kind 1 or 2.
  ::testing::AssertionResult WaitEnd(qortest::Seconds limit);

 private:
  std::mutex mutex_;
  std::vector<Report> reports_;
};

struct RunResult {
  int32_t open = -1;
  int32_t start = -1;
  std::vector<Report> reports;
  int32_t widths[10] = {};
  int32_t heights[10] = {};
};
// Opens, starts, waits for the end and closes a conversion of `paths` (indexed by bit).
RunResult Convert(const std::vector<std::string>& paths_by_bit, int32_t count, int32_t reencode,
                  int32_t audio_channel, uint32_t mask, int32_t start_ms, int32_t end_ms, const std::string& out,
                  int32_t max_gap = 5000);

// ---- Reading the result
struct Chunk {
  std::string id;
  uint64_t offset;  // of the id
  std::vector<uint8_t> data;
};
struct IndexEntry {
  std::string id;
  uint32_t flags;
  uint32_t offset;
  uint32_t length;
};
struct AviFile {
  bool ok = false;
  std::vector<uint8_t> header;  // the first 2048 bytes
  std::vector<Chunk> chunks;    // the data chunks of the movi list, in file order
  bool has_index = false;
  std::vector<IndexEntry> index;
  uint64_t size = 0;
  std::vector<const Chunk*> Video() const;
  int64_t AudioBytes() const;
  uint32_t U32(size_t offset) const;
};
// Walks the file's chunks from offset 2048 (up to the movi list's end, or the file's end
// for an unfinished one) and reads its idx1.
AviFile ReadAvi(const std::string& path);
// Checks that header and index describe exactly the chunks (a file never finished: that it
// holds the provisional header); adds failures to the test.
void ExpectConsistent(const AviFile& f);

// ffprobe's answer for one stream ("v:0", "a:0") and entries, csv without keys.
std::string Probe(const std::string& path, const std::string& stream, const std::string& entries);
// Where ffprobe times the end of the first audio stream (its last packet's pts plus
// duration), in seconds; -1 without packets.
double SoundEnd(const std::string& path);
// ffmpeg -v error decoding the whole file: its messages (empty when clean).
std::string DecodeErrors(const std::string& path);

}  // namespace convtest
