/*
 * Builds inputs for the conversion tests and reads back their output. Registered in-memory streams
 * reach the conversion through a test factory that logs each open by channel index and path and
 * returns a reader replaying the stream's frames, with an optional read delay, failure point and
 * open result. Helpers turn Annex B access units into frame lists and recordings, generating
 * solid-colour clips with ffmpeg when they are missing. Convert runs one open, callback, start,
 * wait and close, and ReadAvi splits an output file into its 2048-byte header, movi chunks and
 * idx1 entries, which ExpectConsistent checks against each other.
 */
#include "tests/media_engine/convert/convert_fixture.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/le_bytes.h"
#include "media_engine/api/Vorpex.h"
#include "tests/support/test_support.h"

namespace convtest {
namespace {

// Guards both the stream map and the open log; every function here that touches either takes it,
// the factory included.
std::mutex g_mem_mutex;
// Function-local statics, so the containers exist before their first use from any test.
std::map<std::string, MemStream>& Streams() {
  static std::map<std::string, MemStream> streams;
  return streams;
}
std::vector<std::pair<int32_t, std::string>>& Opens() {
  static std::vector<std::pair<int32_t, std::string>> opens;
  return opens;
}

// A reader over its own copy of one MemStream: frames come from the pool, are filled from the
// stream's bytes, and go back to the pool in FreeFrame.
class MemRecFile : public CRecFile {
 public:
  explicit MemRecFile(const MemStream& s) : s_(s) {}
  int32_t FreeFrame(FramePacket_t* p) override {
    PoolPut(p);
    return 0;
  }
  int32_t Open(const char*, const PwdItem_t*, int32_t, int32_t) override {
    // A configured failure is returned as it is, before any info is set.
    if (s_.open_result != kRecOpenOk) return s_.open_result;
    // An empty stream reports a first pts of 0.
    info_.first_pts = s_.frames.empty() ? 0 : s_.frames.front().pts;
    info_.duration = s_.duration_ms;
    info_.hevc = s_.hevc;
    info_.channel_count = 1;
    return kRecOpenOk;
  }
  int32_t Close() override { return 0; }
  int32_t SeekFirst() override {
    // Seeks and reads all hold reader_lock_, so calls from different threads do not interleave on
    // pos_.
    CAutoLock hold(&reader_lock_);
    pos_ = 0;
    return 0;
  }
  int32_t ReadFrame(FramePacket_t** out) override {
    CAutoLock hold(&reader_lock_);
    // The delay runs while the lock is held, so a seek waits behind a slow read.
    if (s_.read_delay_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(s_.read_delay_us));
    // From fail_at on every read fails: fail_at 20 delivers frames 0 to 19 and then only
    // kRecReadFailed; a negative value turns this off.
    if (s_.fail_at >= 0 && pos_ >= static_cast<size_t>(s_.fail_at)) return kRecReadFailed;
    if (pos_ >= s_.frames.size()) return kRecReadEnd;
    const MemFrame& f = s_.frames[pos_];
    // 64 bytes more than the payload are requested; a null from the pool fails the read without
    // advancing.
    FramePacket_t* p = PoolGet(static_cast<int64_t>(f.bytes.size()) + 64);
    if (!p) return kRecReadFailed;
    p->kind = f.kind;
    p->pts = f.pts;
    p->length = static_cast<int32_t>(f.bytes.size());
    if (!f.bytes.empty()) std::memcpy(p->data, f.bytes.data(), f.bytes.size());
    // pos_ moves only after the copy, so a failed read leaves the reader on the same frame.
    ++pos_;
    *out = p;
    return kRecReadOk;
  }
  // The last key frame at or before pts.
  int32_t SeekTime(int64_t pts, int32_t) override {
    CAutoLock hold(&reader_lock_);
    // Scans backwards from the last frame: with key frames at indexes 0 and 25, a seek to the pts
    // of frame 30 lands on 25.
    for (size_t i = s_.frames.size(); i-- > 0;) {
      if (s_.frames[i].kind == kPacketKeyVideo && s_.frames[i].pts <= pts) {
        pos_ = i;
        return 0;
      }
    }
    // With no key frame at or before pts, pos_ stays where it was and 0 is still returned.
    return 0;
  }
  // Both return 1 and leave the output pointer alone.
  int32_t ReadNextIFrame(FramePacket_t**) override { return 1; }
  int32_t ReadPrevIFrame(FramePacket_t**) override { return 1; }

 private:
  MemStream s_;
  size_t pos_ = 0;
};

// Only paths starting with mem: are claimed. Each such call is logged before the lookup, so an
// unregistered name still shows in MemOpens and then gets null.
CRecFile* MemFactory(int32_t n, const char* path) {
  std::lock_guard<std::mutex> hold(g_mem_mutex);
  if (std::strncmp(path, "mem:", 4) != 0) return nullptr;
  Opens().emplace_back(n, path);
  const auto it = Streams().find(path);
  if (it == Streams().end()) return nullptr;
  // The reader copies the stream, so later edits to the map or ClearMemStreams leave an existing
  // reader as it was.
  return new MemRecFile(it->second);
}

// A zero-size file counts as missing, so it is generated again.
bool FileExists(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

// Stores or replaces the stream under mem:name, installs the factory each time, and returns the
// path to put in a table.
std::string AddMemStream(const std::string& name, const MemStream& stream) {
  std::lock_guard<std::mutex> hold(g_mem_mutex);
  const std::string path = "mem:" + name;
  Streams()[path] = stream;
  SetRecFileTestFactory(&MemFactory);
  return path;
}

void ClearMemStreams() {
  std::lock_guard<std::mutex> hold(g_mem_mutex);
  Streams().clear();
  Opens().clear();
}

std::vector<std::pair<int32_t, std::string>> MemOpens() {
  std::lock_guard<std::mutex> hold(g_mem_mutex);
  // Returns a copy taken under the lock, so the caller can read it while conversions go on.
  return Opens();
}

// Pts start at first and step by kFrameUs; key units become kPacketKeyVideo and all others
// kPacketVideo.
std::vector<MemFrame> VideoFrames(const std::vector<qortest::AccessUnit>& units, int64_t first) {
  std::vector<MemFrame> frames;
  for (size_t i = 0; i < units.size(); ++i)
    frames.push_back(MemFrame{units[i].key ? kPacketKeyVideo : kPacketVideo, first + static_cast<int64_t>(i) * kFrameUs,
                              units[i].bytes});
  return frames;
}

// Takes the pts from the list and cycles through the units: 3 units and 7 pts give units 0, 1, 2,
// 0, 1, 2, 0; no units give no frames.
std::vector<MemFrame> VideoFramesAt(const std::vector<qortest::AccessUnit>& units, const std::vector<int64_t>& pts) {
  std::vector<MemFrame> frames;
  for (size_t i = 0; i < pts.size() && !units.empty(); ++i) {
    const qortest::AccessUnit& u = units[i % units.size()];
    frames.push_back(MemFrame{u.key ? kPacketKeyVideo : kPacketVideo, pts[i], u.bytes});
  }
  return frames;
}

std::vector<uint8_t> ColourStream(const std::string& colour, int w, int h, int frames) {
  const std::string dir = qortest::FixtureDir();
  // Without a fixture directory there is nothing to read or generate, so an empty vector comes
  // back.
  if (dir.empty()) return {};
  const std::string name = dir + "/colour_" + colour + "_" + std::to_string(w) + "x" + std::to_string(h) + "_" +
                           std::to_string(frames) + ".264";
  if (!FileExists(name)) {
    // The clip is written under a per-process temporary name and moved into place only after the
    // encoder succeeds, so a failed run leaves nothing under the final name.
    const std::string tmp = name + "." + std::to_string(getpid()) + ".tmp";
    // 25 pictures per second, no B-frames and a key frame every 25 pictures with scene-cut keys
    // off, so a 50-frame clip has key pictures at 0 and 25.
    const std::string cmd = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i 'color=c=" + colour + ":s=" +
                            std::to_string(w) + "x" + std::to_string(h) + ":r=25' -frames:v " +
                            std::to_string(frames) +
                            " -c:v libx264 -preset ultrafast -tune zerolatency -bf 0 -g 25 -keyint_min 25 "
                            "-sc_threshold 0 -pix_fmt yuv420p -f h264 '" + tmp + "' && mv '" + tmp + "' '" + name + "'";
    // A failed command gives an empty stream rather than a partial one.
    if (qortest::RunCapture(cmd, nullptr) != 0) return {};
  }
  return qortest::ReadFileBytes(name);
}

std::vector<qortest::AccessUnit> Units(const std::vector<uint8_t>& annexb, bool hevc) {
  return qortest::SplitAnnexB(annexb, hevc);
}

MemStream ColourSource(const std::string& colour, int w, int h, int frames) {
  MemStream s;
  s.frames = VideoFrames(Units(ColourStream(colour, w, h, frames)), kPts0);
  // The duration is the last frame's time at 40 ms spacing: 50 frames give 49 * 40 = 1960 ms.
  s.duration_ms = (frames - 1) * 40;
  return s;
}

qortest::QorRecording ConvertRecording(const std::vector<qortest::AccessUnit>& units, bool sound,
                                       const std::vector<qortest::AccessUnit>& units1, int64_t offset1_us) {
  qortest::QorRecording rec;
  // Channel 1 is present only when units1 has frames: mask 0x3, otherwise 0x1.
  rec.channel_mask = units1.empty() ? 0x1 : 0x3;
  rec.record_type = 0;
  rec.start_time = qortest::kFixtureStart;
  std::vector<qortest::QorFrame> all;
  for (size_t i = 0; i < units.size(); ++i)
    all.push_back(qortest::QorFrame{0, units[i].key ? 0 : 1, static_cast<uint64_t>(kPts0 + static_cast<int64_t>(i) * kFrameUs),
                                    units[i].bytes});
  for (size_t i = 0; i < units1.size(); ++i)
    all.push_back(qortest::QorFrame{1, units1[i].key ? 0 : 1,
                                    static_cast<uint64_t>(kPts0 + offset1_us + static_cast<int64_t>(i) * kFrameUs),
                                    units1[i].bytes});
  if (sound) {
    // The recorders' 40 kbit/s G.726 blocks, repeated over the pictures' span.
    const std::vector<std::vector<uint8_t>> blocks = qortest::VoiceBlocks(qortest::ReadFixture("tone40.g726"));
    const int64_t span = static_cast<int64_t>(units.size()) * kFrameUs;
    // One voice block every kAudioFrameUs until the pictures' span is covered, cycling through the
    // blocks, all on channel 0 with kind 2.
    for (int64_t t = 0, i = 0; t < span && !blocks.empty(); t += kAudioFrameUs, ++i)
      all.push_back(qortest::QorFrame{0, 2, static_cast<uint64_t>(kPts0 + t), blocks[static_cast<size_t>(i) % blocks.size()]});
  }
  // The stable sort keeps frames with equal pts in insertion order: channel 0 pictures, then
  // channel 1 pictures, then sound.
  std::stable_sort(all.begin(), all.end(),
                   [](const qortest::QorFrame& a, const qortest::QorFrame& b) { return a.pts < b.pts; });
  rec.frames = std::move(all);
  return rec;
}

// Appends under the same mutex Get takes, so the test can read while the run reports.
int32_t Reports::CallBack(int32_t kind, int32_t position, void* user) {
  Reports* self = static_cast<Reports*>(user);
  std::lock_guard<std::mutex> hold(self->mutex_);
  self->reports_.push_back(Report{kind, position});
  return 0;
}

std::vector<Report> Reports::Get() {
  std::lock_guard<std::mutex> hold(mutex_);
  return reports_;
}

::testing::AssertionResult Reports::WaitEnd(qortest::Seconds limit) {
  // Polls copies of the reports until one has a nonzero kind, the run's final report, or the limit
  // passes.
  return qortest::WaitFor(
      [&] {
        const std::vector<Report> reports = Get();
        return std::any_of(reports.begin(), reports.end(), [](const Report& r) { return r.kind != 0; });
      },
      limit);
}

RunResult Convert(const std::vector<std::string>& paths_by_bit, int32_t count, int32_t reencode,
                  int32_t audio_channel, uint32_t mask, int32_t start_ms, int32_t end_ms, const std::string& out,
                  int32_t max_gap) {
  RunResult result;
  // The same layout as the tests' own table: 16 rows of MAX_PATH, unused rows all zero; paths past
  // the 16th are dropped.
  std::vector<char> table(16 * MAX_PATH, 0);
  for (size_t i = 0; i < paths_by_bit.size() && i < 16; ++i)
    std::strncpy(&table[i * MAX_PATH], paths_by_bit[i].c_str(), MAX_PATH - 1);
  const auto paths = reinterpret_cast<const char(*)[MAX_PATH]>(table.data());
  ASF_HANDLE h = nullptr;
  // Sizes go straight into the result, so a failed open still returns those filled before the
  // failure.
  result.open = ASF_OpenConvert(paths, count, reencode, audio_channel, nullptr, 0, result.widths, result.heights, &h,
                                mask);
  // A failed open gives no handle to close, so the result returns at once.
  if (result.open != 0) return result;
  Reports reports;
  ASF_SetConvertCallBack(h, &reports, &Reports::CallBack);
  result.start = ASF_StartConvert(h, start_ms, end_ms, out.c_str(), max_gap);
  // Waits for the final report only when the start succeeded; the handle is closed either way
  // before the reports are copied.
  if (result.start == 0) {
    EXPECT_TRUE(reports.WaitEnd(std::chrono::seconds(120))) << "no end report";
  }
  ASF_CloseConvert(h);
  result.reports = reports.Get();
  return result;
}

std::vector<const Chunk*> AviFile::Video() const {
  std::vector<const Chunk*> v;
  for (const Chunk& c : chunks)
    if (c.id == "00db") v.push_back(&c);
  return v;
}

int64_t AviFile::AudioBytes() const {
  int64_t n = 0;
  for (const Chunk& c : chunks)
    if (c.id == "01wb") n += static_cast<int64_t>(c.data.size());
  return n;
}

uint32_t AviFile::U32(size_t offset) const {
  // An offset past the header reads as a fixed sentinel that none of the expected values match.
  return offset + 4 <= header.size() ? le::U32(&header[offset]) : 0xDEADBEEF;
}

AviFile ReadAvi(const std::string& path) {
  AviFile f;
  const std::vector<uint8_t> b = qortest::ReadFileBytes(path);
  f.size = b.size();
  // A file shorter than the fixed 2048-byte header comes back with ok false and no chunks.
  if (b.size() < 2048) return f;
  f.header.assign(b.begin(), b.begin() + 2048);
  // The movi list's length sits at byte 2040, so its data ends at 2044 plus that length, clamped
  // to the file size.
  const uint64_t movi_len = le::U32(&b[2040]);
  const uint64_t movi_end = std::min<uint64_t>(2044 + movi_len, b.size());
  uint64_t off = 2048;
  // Chunks are an 8-byte header plus data padded to even length: a 13-byte chunk at 2048 puts the
  // next at 2048 + 8 + 13 + 1 = 2070. A chunk running past movi's end stops the walk.
  while (off + 8 <= movi_end) {
    const uint64_t len = le::U32(&b[off + 4]);
    if (off + 8 + len > movi_end) break;
    Chunk c;
    c.id.assign(reinterpret_cast<const char*>(&b[off]), 4);
    c.offset = off;
    c.data.assign(b.begin() + static_cast<long>(off + 8), b.begin() + static_cast<long>(off + 8 + len));
    f.chunks.push_back(std::move(c));
    off += 8 + len + (len & 1);
  }
  // An idx1 block right after the last chunk read is parsed as 16-byte entries of a four-character
  // id and three 32-bit values; one cut short by the end of file leaves has_index false.
  if (off + 8 <= b.size() && std::memcmp(&b[off], "idx1", 4) == 0) {
    const uint64_t len = le::U32(&b[off + 4]);
    if (off + 8 + len <= b.size()) {
      f.has_index = true;
      for (uint64_t e = off + 8; e + 16 <= off + 8 + len; e += 16)
        f.index.push_back(IndexEntry{std::string(reinterpret_cast<const char*>(&b[e]), 4), le::U32(&b[e + 4]),
                                     le::U32(&b[e + 8]), le::U32(&b[e + 12])});
    }
  }
  // ok only says the header was present; a file with no chunks or index is still ok.
  f.ok = true;
  return f;
}

void ExpectConsistent(const AviFile& f) {
  ASSERT_TRUE(f.ok);
  const size_t video = f.Video().size();
  if (f.U32(4) == 0xFEFFF003u) {
    // Never finished: the provisional header claims no frames and the largest lengths.
    EXPECT_FALSE(f.has_index);
    EXPECT_EQ(f.U32(48), 0u);
    return;
  }
  // Both header counts at 48 and 140 must equal the video chunks, and the RIFF size at 4 must be
  // the file size less its 8-byte header.
  EXPECT_EQ(f.U32(48), video);
  EXPECT_EQ(f.U32(140), video);
  EXPECT_EQ(f.U32(4), f.size - 8);
  // Has an index (0x10) and interleaved (0x100); interleaved alone when the index could
  // not be written.
  EXPECT_EQ(f.U32(44), f.has_index ? 0x110u : 0x100u);
  if (f.has_index) {
    // The index must list every chunk in file order with the same id, offset and length.
    ASSERT_EQ(f.index.size(), f.chunks.size());
    for (size_t i = 0; i < f.chunks.size(); ++i) {
      EXPECT_EQ(f.index[i].id, f.chunks[i].id) << i;
      EXPECT_EQ(f.index[i].offset, f.chunks[i].offset) << i;
      EXPECT_EQ(f.index[i].length, f.chunks[i].data.size()) << i;
    }
  }
  // The audio track's length counts its bytes.
  if (f.U32(56) == 2) {
    EXPECT_EQ(f.U32(264), static_cast<uint32_t>(f.AudioBytes()));
  }
}

// Runs ffprobe on one stream with packet counting and returns the requested fields as bare CSV
// without trailing line ends.
std::string Probe(const std::string& path, const std::string& stream, const std::string& entries) {
  std::string out;
  qortest::RunCapture("ffprobe -v error -count_packets -select_streams " + stream + " -show_entries stream=" + entries +
                          " -of csv=p=0 '" + path + "'",
                      &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Reads each sound packet's pts and duration line by line and returns the sum from the last line
// that parsed, the sound's end in seconds, or -1 when none did.
double SoundEnd(const std::string& path) {
  std::string out;
  qortest::RunCapture("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time -of csv=p=0 '" +
                          path + "'",
                      &out);
  double pts = 0, duration = 0;
  bool any = false;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (std::sscanf(line.c_str(), "%lf,%lf", &pts, &duration) == 2) any = true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return any ? pts + duration : -1;
}

// Decodes the whole file to the null output and returns whatever errors were printed; an empty
// string means none.
std::string DecodeErrors(const std::string& path) {
  std::string out;
  qortest::RunCapture("ffmpeg -hide_banner -v error -i '" + path + "' -f null - 2>&1", &out);
  return out;
}

}  // namespace convtest
