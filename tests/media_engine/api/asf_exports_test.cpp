// The writer, index and ASF/AVI playback through the exports of libVorpex.so: a round trip
// checked by ffprobe and ffmpeg and played back through ASF_OpenFile, password refusals,
// ffmpeg's files through the play handle, and the index exports' handles and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/api/Vorpex.h"
#include "tests/media_engine/asf/asf_fixture.h"
#include "tests/media_engine/rfile/avi_fixture.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace {

using qortest::WaitFor;

asftest::SlotCalls ExportCalls() {
  asftest::SlotCalls c;
  c.open = [](int32_t slot, const char* path, const AsfVideoParam_t* v, const AsfAudioParam_t* a, const void* u,
              int32_t n) { return ASF_WriteOpenFile(slot, path, v, a, u, n); };
  c.write = [](const FrameInfo_t* f, const uint8_t* p) { return ASF_WriteFrameToFile(f, p); };
  c.close = [](int32_t slot) { return ASF_WriteCloseFile(slot); };
  return c;
}

std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

// What a play handle showed.
struct Seen {
  std::mutex mutex;
  std::vector<int64_t> pictures;
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> side;
  std::atomic<int> ends{0};
  static int32_t OnDisplay(int32_t, HDC, int32_t, int32_t, uint32_t lo, uint32_t hi, int32_t, int32_t, void* user) {
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> g(s->mutex);
    s->pictures.push_back(static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo));
    return 0;
  }
  static int32_t OnSide(int32_t, const void* record, int32_t length, uint32_t lo, uint32_t hi, void* user) {
    Seen* s = static_cast<Seen*>(user);
    std::lock_guard<std::mutex> g(s->mutex);
    const uint8_t* b = static_cast<const uint8_t*>(record);
    s->side.emplace_back(static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo),
                         std::vector<uint8_t>(b, b + length));
    return 0;
  }
  static int32_t OnEnd(int32_t, void* user) {
    static_cast<Seen*>(user)->ends.fetch_add(1);
    return 0;
  }
  size_t PictureCount() {
    std::lock_guard<std::mutex> g(mutex);
    return pictures.size();
  }
  // The last picture shown, redraws (pts 0) aside; -1 before the first.
  int64_t LastPicture() {
    std::lock_guard<std::mutex> g(mutex);
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
      if (*it != 0) return *it;
    return -1;
  }
};

// A display target that takes every picture (software path).
struct Window {
  QorWindow window{};
  Window() {
    window.formats = 0;
    window.present = [](QorWindow*, const QorCanvas*, const QorRect*) -> int32_t { return 0; };
    window.post_message = [](QorWindow*, uint32_t, WPARAM, LPARAM) -> int32_t { return 0; };
    window.get_size = [](QorWindow*, int32_t* w, int32_t* h) -> int32_t {
      *w = 176;
      *h = 144;
      return 0;
    };
  }
};

ASF_HANDLE OpenOne(const std::string& path, int32_t* result, const PwdItem_t* pwds = nullptr, int32_t count = 0,
                   int32_t need = 0, ASF_HANDLE initial = nullptr, int32_t hevc = 0) {
  static Window window;
  char paths[1][MAX_PATH] = {};
  std::strncpy(paths[0], path.c_str(), MAX_PATH - 1);
  ASF_HANDLE h = initial;
  const HWND windows[1] = {&window.window};
  *result = ASF_OpenFile(paths, windows, 1, pwds, count, need, &h, 3, hevc);
  return h;
}

class AsfExports : public ::testing::Test {
 protected:
  void SetUp() override { ASF_WriteReset(); }
  qortest::ScratchDir dir_{"asf_exports"};
};

TEST_F(AsfExports, WriterRoundTripIsReadByFfmpegAndPlaysBack) {
  for (const bool hevc : {false, true}) {
    SCOPED_TRACE(hevc ? "HEVC" : "H.264");
    asftest::AsfRecordingSpec spec;
    spec.hevc = hevc;
    spec.stream = hevc ? "hevc_352x288.265" : "h264_352x288.264";
    spec.slot = 12;
    spec.user_data = asftest::UserData(108, 12, 3);
    const std::string path = dir_.File(hevc ? "hevc.asf" : "h264.asf");
    const asftest::AsfRecording rec = asftest::WriteAsfRecording(path, spec, ExportCalls());
    if (rec.path.empty() && qortest::FixtureDir().empty()) GTEST_FAIL() << "media fixtures missing";
    ASSERT_FALSE(rec.path.empty());

    // Three streams: the video by its tag, A-law sound and a data stream.
    const std::string streams =
        Shell("ffprobe -v error -show_entries stream=codec_type,codec_name,codec_tag_string -of compact=p=0 '" + path + "'");
    EXPECT_NE(streams.find(hevc ? "codec_tag_string=HEVC" : "codec_name=h264"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_name=pcm_alaw|codec_type=audio"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_type=data"), std::string::npos) << streams;
    // Times by the slot rules, per stream, in milliseconds.
    std::vector<int64_t> want[3], got[3];
    for (const auto& f : rec.frames) want[f.type == 3 ? 1 : f.type == 5 ? 2 : 0].push_back(f.timestamp);
    const std::string packets =
        Shell("ffprobe -v error -show_entries packet=stream_index,pts,dts -of csv=p=0 '" + path + "'");
    std::istringstream lines(packets);
    for (std::string line; std::getline(lines, line);) {
      int stream = -1;
      char pts[32] = {}, dts[32] = {};
      if (std::sscanf(line.c_str(), "%d,%31[^,],%31s", &stream, pts, dts) < 2 || stream < 0 || stream > 2) continue;
      got[stream].push_back(std::atoll(std::strcmp(pts, "N/A") ? pts : dts));
    }
    for (int s = 0; s < 3; ++s) EXPECT_EQ(got[s], want[s]) << "stream " << s;
    // The duration within a picture of the content.
    const double duration = std::atof(avitest::ProbeValue(path, "format=duration").c_str());
    EXPECT_NEAR(duration * 1000, rec.content_ms, 40);
    // Decoded without a message.
    int status = -1;
    const std::string decode =
        Shell("ffmpeg -v error " + std::string(hevc ? "-c:v hevc " : "") + "-i '" + path + "' -f null -", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(decode, "");
    // The copied video is the pictures as written.
    const std::string copy = dir_.File("copy.raw");
    Shell("ffmpeg -v error -y " + std::string(hevc ? "-c:v hevc " : "") + "-i '" + path + "' -map 0:v -c copy -f " +
        (hevc ? "hevc" : "h264") + " '" + copy + "'");
    std::vector<uint8_t> pictures;
    for (const auto& f : rec.frames)
      if (f.type <= 2) pictures.insert(pictures.end(), f.bytes.begin(), f.bytes.end());
    EXPECT_EQ(qortest::ReadFileBytes(copy), pictures);

    // Back through the play handle.
    int32_t result = -1;
    ASF_HANDLE h = OpenOne(path, &result, nullptr, 0, 0, nullptr, hevc ? 1 : 0);
    ASSERT_EQ(result, 0);
    MediaFileInfo_t info;
    ASSERT_EQ(ASF_GetFileInfo(h, &info), 0);
    EXPECT_EQ(info.first_pts, 0);
    EXPECT_EQ(info.start.wYear, 2023);
    EXPECT_EQ(info.start.wSecond, 20);
    EXPECT_EQ(info.channel_count, 3);
    TerminalInfo_t term;
    EXPECT_EQ(ASF_GetTerminalInfo(h, &term), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(term.bytes + 60), "driver");
    IoNames_t names;
    EXPECT_EQ(ASF_GetIOName(h, &names), 1);
    Seen seen;
    ASF_SetDisplayCallBack(h, &seen, &Seen::OnDisplay);
    ASF_SetBFrameCallBack(h, &seen, &Seen::OnSide);
    ASF_SetEndCallBack(h, &seen, &Seen::OnEnd);
    ASSERT_EQ(ASF_Play(h), 0);
    EXPECT_TRUE(WaitFor([&] { return seen.ends.load() > 0; }));
    // Nothing outside the handle shows that its clock has looked at the end again: a moment
    // in which a second end report would come. Only a fault can fail the check below.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ASF_Stop(h), 0);
    EXPECT_EQ(seen.ends.load(), 1);
    std::set<int64_t> shown(seen.pictures.begin(), seen.pictures.end()), written;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> side;
    for (const auto& f : rec.frames) {
      if (f.type <= 2) written.insert(f.timestamp * 1000);
      if (f.type == 5) side.emplace_back(f.timestamp * 1000, f.bytes);
    }
    EXPECT_EQ(shown, written);
    EXPECT_EQ(seen.side, side);
    EXPECT_EQ(ASF_CloseFile(h), 0);
  }
}

TEST_F(AsfExports, APasswordThatMatchesNoEntryLeavesTheHandleUntouched) {
  asftest::AsfRecordingSpec spec;
  std::vector<uint8_t> user = asftest::UserData(116 + 68);
  user[108] = 0x2;
  user[116] = 4;  // N
  for (int i = 0; i < 32; ++i) user[116 + 36 + i] = static_cast<uint8_t>(i + 'a');  // scrambled; check stays 0
  spec.user_data = user;
  const std::string path = dir_.File("locked.asf");
  if (asftest::WriteAsfRecording(path, spec, ExportCalls()).path.empty()) GTEST_FAIL() << "media fixtures missing";
  PwdItem_t wrong{};
  std::memcpy(wrong.text, "wrong", 5);
  PwdItem_t right{};
  std::memcpy(right.text, "abcd", 4);  // 'a' - 'a' = 0 ... every check byte
  int32_t result = -1;
  ASF_HANDLE h = OpenOne(path, &result, &wrong, 1, 1, reinterpret_cast<ASF_HANDLE>(0x77));
  EXPECT_EQ(result, 3);
  EXPECT_EQ(h, reinterpret_cast<ASF_HANDLE>(0x77));
  h = OpenOne(path, &result, &wrong, 1, 0);
  EXPECT_EQ(result, 0);
  ASF_CloseFile(h);
  h = OpenOne(path, &result, &right, 1, 1);
  EXPECT_EQ(result, 0);
  ASF_CloseFile(h);
}

TEST_F(AsfExports, FfmpegFilesPlayAndASeekWhilePausedLandsOnTheKeyFrame) {
  struct Case {
    const char* name;
    const char* args;
    int32_t total_seconds;  // an ASF file's duration covers its content and up to a second more
  };
  const Case cases[] = {
      {"play_h264_alaw.asf", "-f h264 -r 25 -i h264_352x288.264 -f alaw -ar 8000 -ac 1 -i tone.alaw -c copy -f asf", 4},
      {"play_h264_pcm.avi", "-f h264 -r 25 -i h264_352x288.264 -f s16le -ar 8000 -ac 1 -i tone.pcm_s16le -c copy -f avi",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = qortest::FixtureDir();
    if (dir.empty()) GTEST_FAIL() << "media fixtures missing";
    const std::string path = dir + "/" + c.name;
    if (qortest::ReadFileBytes(path).empty() &&
        !avitest::Ffmpeg(std::string(c.args) + " " + c.name + ".tmp && mv " + c.name + ".tmp " + c.name))
      FAIL() << "ffmpeg did not make " << c.name << " from the media fixtures (its error is above)";
    int32_t result = -1;
    ASF_HANDLE h = OpenOne(path, &result);
    ASSERT_EQ(result, 0);
    MediaFileInfo_t info;
    ASF_GetFileInfo(h, &info);
    EXPECT_EQ(info.first_pts, 0);
    EXPECT_EQ(info.total_seconds, c.total_seconds);
    Seen seen;
    ASF_SetDisplayCallBack(h, &seen, &Seen::OnDisplay);
    ASF_SetEndCallBack(h, &seen, &Seen::OnEnd);
    ASSERT_EQ(ASF_Play(h), 0);
    ASSERT_TRUE(WaitFor([&] { return seen.PictureCount() >= 10; }));
    ASF_Pause(h, 1);
    // Pictures already due when the pause came still go out: those less than 3 ms ahead of
    // the held clock. The play time gives that clock to the millisecond, and the pictures
    // lie 40 ms apart from 0: every one up to `surely_due` goes out, and the next one
    // (`maybe_due`) only when it lies within that millisecond.
    int32_t held_ms = 0;
    ASSERT_EQ(ASF_GetPlayTime(h, &held_ms), 0);
    const int64_t last_picture = 2960000;
    const int64_t surely_due = std::min(last_picture, (int64_t{held_ms} * 1000 + 2999) / 40000 * 40000);
    const int64_t maybe_due =
        surely_due + 40000 <= std::min(last_picture, int64_t{held_ms} * 1000 + 3998) ? surely_due + 40000 : -1;
    ASSERT_TRUE(WaitFor([&] { return seen.LastPicture() >= surely_due; })) << "at " << held_ms << " ms";
    size_t before = seen.PictureCount();
    ASSERT_EQ(ASF_SetPlayTime(h, 1500), 0);
    ASF_Pause(h, 0);
    ASSERT_TRUE(WaitFor([&] { return seen.ends.load() > 0; }));
    // A moment in which a second end report would come (as above).
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASF_Stop(h);
    // Closed before the pictures are looked at: the display callback takes their lock
    // under the engine's.
    ASF_CloseFile(h);
    EXPECT_EQ(seen.ends.load(), 1);
    std::lock_guard<std::mutex> g(seen.mutex);
    // The picture that may have been due goes before the seek's, when it went out.
    for (size_t i = before; maybe_due > 0 && i < seen.pictures.size(); ++i) {
      if (seen.pictures[i] == 0) continue;
      if (seen.pictures[i] == maybe_due && maybe_due != 1000000) before = i + 1;
      break;
    }
    ASSERT_GT(seen.pictures.size(), before);
    // Pictures from the key frame at 1,000 ms on, every one up to the end (pts 0 is a
    // redraw of the picture shown).
    std::vector<int64_t> after;
    for (size_t i = before; i < seen.pictures.size(); ++i)
      if (seen.pictures[i] != 0) after.push_back(seen.pictures[i]);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), 1000000);
    std::set<int64_t> distinct(after.begin(), after.end());
    EXPECT_EQ(distinct.size(), 50u);  // 1,000 to 2,960 ms (last_picture)
  }
}

// Index exports.
struct Calls {
  std::atomic<int> ends{0};
  std::atomic<int> refused{0};
  ASF_HANDLE handle = nullptr;
};

TEST_F(AsfExports, IndexExportsCheckTheirHandlesAndRefuseCallsFromTheirCallbacks) {
  SYSTEMTIME a, b;
  int32_t seconds = 0;
  const int32_t results[] = {ASF_CloseIndexBuild(nullptr),     ASF_CloseIndexReader(nullptr),
                             ASF_GetBuildTotalSecond(nullptr, &seconds), ASF_GetIndexFileInfo(nullptr, &a, &b),
                             ASF_SetBuildCallBack(nullptr, nullptr, nullptr), ASF_SetReaderCallBack(nullptr, nullptr, nullptr),
                             ASF_StartIndexBuild(nullptr),     ASF_StartIndexReader(nullptr),
                             ASF_StopIndexBuild(nullptr),      ASF_StopIndexReader(nullptr)};
  for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(results[i], 1) << i;
  ASF_HANDLE h = reinterpret_cast<ASF_HANDLE>(0x55);
  EXPECT_NE(ASF_OpenIndexBuild(dir_.File("x.avi").c_str(), dir_.File("x.avi.index").c_str(), &h), 0);
  EXPECT_EQ(h, reinterpret_cast<ASF_HANDLE>(0x55));
  EXPECT_EQ(ASF_OpenIndexBuild(dir_.File("missing.264").c_str(), dir_.File("m.264.index").c_str(), &h), 1);
  EXPECT_EQ(h, nullptr);
  h = reinterpret_cast<ASF_HANDLE>(0x55);
  EXPECT_EQ(ASF_OpenIndexReader(dir_.File("missing.264.index").c_str(), &h), 1);
  EXPECT_EQ(h, nullptr);

  asftest::AsfRecordingSpec spec;
  const std::string source = dir_.File("rec.264"), index = source + ".index";
  if (asftest::WriteAsfRecording(source, spec, ExportCalls()).path.empty()) GTEST_FAIL() << "media fixtures missing";
  ASSERT_EQ(ASF_OpenIndexBuild(source.c_str(), index.c_str(), &h), 0);
  EXPECT_EQ(ASF_GetBuildTotalSecond(h, &seconds), 0);
  EXPECT_EQ(seconds, 13);
  Calls calls;
  calls.handle = h;
  ASF_SetBuildCallBack(h, &calls, [](int32_t code, int32_t, void* user) -> int32_t {
    Calls* c = static_cast<Calls*>(user);
    if (code == 1) c->ends.fetch_add(1);
    int32_t s;
    if (ASF_GetBuildTotalSecond(c->handle, &s) == 1 && ASF_StopIndexBuild(c->handle) == 1) c->refused.fetch_add(1);
    return 0;
  });
  EXPECT_EQ(ASF_StopIndexBuild(h), 1);  // not running
  ASSERT_EQ(ASF_StartIndexBuild(h), 0);
  ASSERT_TRUE(WaitFor([&] { return calls.ends.load() == 1; }));
  EXPECT_EQ(ASF_StartIndexBuild(h), 1);
  EXPECT_EQ(ASF_StopIndexBuild(h), 0);
  EXPECT_EQ(ASF_CloseIndexBuild(h), 0);
  EXPECT_GT(calls.refused.load(), 1);

  ASF_HANDLE r = nullptr;
  ASSERT_EQ(ASF_OpenIndexReader(index.c_str(), &r), 0);
  SYSTEMTIME start{}, end{};
  EXPECT_EQ(ASF_GetIndexFileInfo(r, &start, &end), 0);
  EXPECT_EQ(start.wYear, 2009);
  EXPECT_EQ(end.wSecond, 13);
  EXPECT_EQ(ASF_GetIndexFileInfo(r, nullptr, nullptr), 0);
  struct Read {
    std::atomic<int> records{0}, ends{0};
  } read;
  ASF_SetReaderCallBack(r, &read, [](int32_t code, intptr_t value, void* user) -> int32_t {
    Read* rd = static_cast<Read*>(user);
    if (code == 0 && reinterpret_cast<const IndexRecord_t*>(value)->word0 == 0x0008) rd->records.fetch_add(1);
    if (code == 2) rd->ends.fetch_add(1);
    return 0;
  });
  ASSERT_EQ(ASF_StartIndexReader(r), 0);
  ASSERT_TRUE(WaitFor([&] { return read.ends.load() == 1; }));
  EXPECT_EQ(read.records.load(), 3);  // an info frame after pictures 0, 25 and 50
  EXPECT_EQ(ASF_StopIndexReader(r), 0);
  EXPECT_EQ(ASF_StopIndexReader(r), 1);
  EXPECT_EQ(ASF_CloseIndexReader(r), 0);
}

TEST_F(AsfExports, WriterExportsRefuseSlotsOutsideTheTable) {
  const AsfVideoParam_t v = asftest::VideoParams(false);
  const AsfAudioParam_t a = asftest::AudioParams(3);
  const std::vector<uint8_t> user = asftest::UserData(108);
  EXPECT_EQ(ASF_WriteOpenFile(32, dir_.File("x.asf").c_str(), &v, &a, user.data(), 108), 1);
  EXPECT_EQ(ASF_WriteOpenFile(-1, dir_.File("x.asf").c_str(), &v, &a, user.data(), 108), 1);
  EXPECT_EQ(ASF_WriteCloseFile(32), 1);
  const uint8_t bytes[4] = {};
  const FrameInfo_t f{0, 1, 40, 4};
  EXPECT_EQ(ASF_WriteFrameToFile(&f, bytes), 1);
  EXPECT_EQ(ASF_WriteOpenFile(0, dir_.File("no/folder/x.asf").c_str(), &v, &a, user.data(), 108), 1);
  const FrameInfo_t g{0, 1, 0, 4};
  EXPECT_EQ(ASF_WriteFrameToFile(&g, bytes), 1);
  EXPECT_EQ(ASF_WriteReset(), 0);
}

}  // namespace
