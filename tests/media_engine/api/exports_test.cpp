// The exports of libVorpex.so as a caller sees them: null handles, bad arguments, calls
// from inside the engine's callbacks, the picture-size notice and the file information,
// on QOR and ".264" recordings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "media_engine/api/Vorpex.h"
#include "tests/media_engine/play/play_fixture.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace {

// Every listed export gets a null handle with otherwise usable arguments and must return 1. The
// results go into one array first, so a single loop can report which entry failed.
TEST(Exports, EveryHandleExportRefusesANullHandle) {
  MediaFileInfo_t info;
  TerminalInfo_t term;
  IoNames_t names;
  ExamineInfo_t exam;
  GpsInfo_t gps;
  int32_t a = 0, b = 0;
  QorRect rect{0, 0, 10, 10};
  // The array order sets the index shown as "export #i". Adding an entry in the middle moves the
  // index of every entry after it, so a failure message always refers to the current order.
  const int32_t results[] = {
      ASF_AdjustedWndRect(nullptr),
      ASF_CaptureBMP(nullptr, 0, "/tmp/x.bmp"),
      ASF_CloseFile(nullptr),
      ASF_GetExamine(nullptr, &exam),
      ASF_GetFileInfo(nullptr, &info),
      ASF_GetIOName(nullptr, &names),
      ASF_GetPlayTime(nullptr, &a),
      ASF_GetTerminalInfo(nullptr, &term),
      ASF_GetVideoSize(nullptr, 0, &a, &b),
      ASF_Pause(nullptr, 1),
      ASF_Play(nullptr),
      ASF_PlayFirstFrame(nullptr),
      ASF_PlaySound(nullptr, 0),
      ASF_ReadFirstGPSInfo(nullptr, 0, 10, &gps),
      ASF_SetBFrameCallBack(nullptr, nullptr, nullptr),
      ASF_SetDisplayCallBack(nullptr, nullptr, nullptr),
      ASF_SetEndCallBack(nullptr, nullptr, nullptr),
      ASF_SetMsgInitDraw(nullptr, nullptr, 5139),
      ASF_SetPlayRate(nullptr, 1),
      ASF_SetPlayRect(nullptr, 0, &rect),
      ASF_SetPlayTime(nullptr, 0),
      ASF_SetVolume(nullptr, 50),
      ASF_ShowOSDText(nullptr, -1, 0, "text", 0, 0, 0, 0),
      ASF_Stop(nullptr),
      ASF_StopSound(nullptr),
  };
  // The sizeof quotient counts the entries (25 here), so new entries are checked without changing
  // the loop.
  for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(results[i], 1) << "export #" << i;
}

// ASF_PlayOneByOne gives 1 for 0 and 0 for 1. The other four return 0 even when given null
// pointers or zero.
TEST(Exports, SwitchesAndStubs) {
  EXPECT_EQ(ASF_PlayOneByOne(0), 1);
  EXPECT_EQ(ASF_PlayOneByOne(1), 0);
  EXPECT_EQ(ASF_CaptureJPEG(nullptr, 0, nullptr), 0);
  EXPECT_EQ(ASF_SetDecCallBack(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ASF_SetVideoParam(0), 0);
  EXPECT_EQ(ASF_SetDDrawParam(0), 0);
}

// Each failing open must return 1 and leave the caller's handle at its 0x1234 sentinel, so a
// failed open hands back nothing.
TEST(Exports, FailedOpensLeaveTheHandleUntouched) {
  char paths[12][MAX_PATH] = {};
  std::strcpy(paths[0], "/nonexistent/recording.txt");
  ASF_HANDLE handle = reinterpret_cast<ASF_HANDLE>(0x1234);
  // The first path names a missing file. The player counts tried are 0, -3 and 1, and all must
  // fail the same way.
  EXPECT_EQ(ASF_OpenFile(paths, nullptr, 0, nullptr, 0, 0, &handle, 3, 0), 1);
  EXPECT_EQ(ASF_OpenFile(paths, nullptr, -3, nullptr, 0, 0, &handle, 3, 0), 1);
  EXPECT_EQ(ASF_OpenFile(paths, nullptr, 1, nullptr, 0, 0, &handle, 3, 0), 1);
  EXPECT_EQ(handle, reinterpret_cast<ASF_HANDLE>(0x1234));
  // A null out-pointer must also get 1 from the failing open rather than a write through it.
  EXPECT_EQ(ASF_OpenFile(paths, nullptr, 1, nullptr, 0, 0, nullptr, 3, 0), 1);
  // Block paths that do not match their format open nothing, whatever disk they name.
  for (const char* path : {"block\\00000\\0\\1\\0000\\1\\2\\1\\1\\1.3521",
                           "block\\0000\\0\\1\\0000\\1\\2\\1\\-1\\1.3521", "block\\.3521"}) {
    // Clearing the whole slot first leaves only the new path followed by zeros, as the buffer was
    // before the loop.
    std::memset(paths[0], 0, MAX_PATH);
    std::strcpy(paths[0], path);
    EXPECT_EQ(ASF_OpenFile(paths, nullptr, 1, nullptr, 0, 0, &handle, 3, 0), 1) << path;
    EXPECT_EQ(handle, reinterpret_cast<ASF_HANDLE>(0x1234));
  }
}

// A display target that counts pictures and posted messages.
struct TestWindow {
  // The engine is given only this QorWindow. Each callback finds its TestWindow again through
  // window.user.
  QorWindow window{};
  std::atomic<int> pictures{0};
  // One counter per wparam value 0 to 9. The tests below read these as the notice sent for each
  // player index.
  std::atomic<int> notices[10] = {};
  std::atomic<int> other_messages{0};

  // window.user holds this object's address, so a TestWindow must stay where it was built. The
  // tests keep them in a fixed array.
  TestWindow() {
    window.user = this;
    window.formats = 0;  // software path: 24-bit pictures
    window.present = [](QorWindow* w, const QorCanvas*, const QorRect*) -> int32_t {
      static_cast<TestWindow*>(w->user)->pictures.fetch_add(1);
      return 0;
    };
    window.post_message = [](QorWindow* w, uint32_t message, WPARAM wparam, LPARAM lparam) -> int32_t {
      TestWindow* self = static_cast<TestWindow*>(w->user);
      // Only message 5139 with lparam 0 counts as a notice. The wparam < 10 test also keeps the
      // index inside notices. Every other post lands in other_messages.
      if (message == 5139 && wparam < 10 && lparam == 0) {
        self->notices[wparam].fetch_add(1);
      } else {
        self->other_messages.fetch_add(1);
      }
      return 0;
    };
    // The size reported is always 176 by 144, whatever picture is being shown.
    window.get_size = [](QorWindow*, int32_t* width, int32_t* height) -> int32_t {
      *width = 176;
      *height = 144;
      return 0;
    };
  }
};

// Runs each test once per container. SetUp writes a fresh recording into a scratch directory.
class ExportsPlaying : public ::testing::TestWithParam<playtest::Container> {
 protected:
  void SetUp() override {
    playtest::PlayRecordingSpec spec;
    spec.container = GetParam();
    spec.stagger_us = 0;
    rec_ = playtest::MakePlayRecording(dir_.path(), std::string("two") + playtest::SuffixOf(GetParam()), spec);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an empty path.
    if (rec_.path.empty()) GTEST_FAIL() << "media fixtures missing";
    std::memset(paths_, 0, sizeof paths_);
    // All 12 slots get the same path, so every player index opens the same recording. The earlier
    // memset plus the MAX_PATH - 1 limit keep a terminator in each slot.
    for (auto& p : paths_) std::strncpy(p, rec_.path.c_str(), MAX_PATH - 1);
  }
  void TearDown() override {
    // Only tests whose open succeeded set handle_, so a test that never opened skips the close.
    if (handle_) {
      EXPECT_EQ(ASF_CloseFile(handle_), 0);
    }
  }

  qortest::ScratchDir dir_{"exports"};
  playtest::PlayRecording rec_;
  char paths_[12][MAX_PATH];
  ASF_HANDLE handle_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Containers, ExportsPlaying,
                         ::testing::Values(playtest::Container::kQor, playtest::Container::kBsd),
                         [](const ::testing::TestParamInfo<playtest::Container>& info) {
                           return std::string(playtest::NameOf(info.param));
                         });

TEST_P(ExportsPlaying, ChannelIndexesStopAtTheFilesLimit) {
  // Channel indexes are shared by all players. A QOR file takes only 0 to 7 (the last
  // channel again past its last), a ".264" file only as many as it has: one player more
  // cannot open, so the whole open fails and hands out nothing.
  const int32_t players = GetParam() == playtest::Container::kQor ? 8 : 4;
  ASF_HANDLE untouched = reinterpret_cast<ASF_HANDLE>(0x99);
  // One player past the limit (9 for QOR, 5 for ".264") must fail as a whole and leave the
  // sentinel in place.
  EXPECT_EQ(ASF_OpenFile(paths_, nullptr, players + 1, nullptr, 0, 0, &untouched, 3, 0), 1);
  EXPECT_EQ(untouched, reinterpret_cast<ASF_HANDLE>(0x99));
  ASSERT_EQ(ASF_OpenFile(paths_, nullptr, players, nullptr, 0, 0, &handle_, 3, 0), 0);
  int32_t w, h;
  // Index players - 1 is the last one opened, and index players must be refused with 1.
  EXPECT_EQ(ASF_GetVideoSize(handle_, players - 1, &w, &h), 0);
  EXPECT_EQ(ASF_GetVideoSize(handle_, players, &w, &h), 1);
}

TEST_P(ExportsPlaying, FileInformationOfTheFirstPlayer) {
  ASSERT_EQ(ASF_OpenFile(paths_, nullptr, 2, nullptr, 0, 0, &handle_, 3, 0), 0);
  MediaFileInfo_t info;
  // The 0x5A fill marks bytes the export must not write. They are checked again at both ends of
  // untouched1 and at untouched2[11].
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_EQ(ASF_GetFileInfo(handle_, &info), 0);
  EXPECT_EQ(info.untouched1[0], 0x5A);
  EXPECT_EQ(info.untouched1[35], 0x5A);
  EXPECT_EQ(info.untouched2[11], 0x5A);
  EXPECT_EQ(info.start.wYear, 2023);
  EXPECT_EQ(info.start.wMonth, 11);
  EXPECT_EQ(info.start.wDay, 14);
  EXPECT_EQ(info.start.wSecond, 20);
  EXPECT_EQ(info.start.wMilliseconds, 0);
  // The duration's seconds field and total_seconds must both equal the fixture's total length in
  // seconds.
  EXPECT_EQ(info.duration.wSecond, rec_.total_seconds);
  EXPECT_EQ(info.first_pts, rec_.first_pts);
  EXPECT_EQ(info.total_seconds, rec_.total_seconds);
  EXPECT_EQ(info.alarm, rec_.alarm);
  EXPECT_EQ(info.channel_count, 4);
  // Neither container carries the optional blocks.
  TerminalInfo_t term;
  // The 0x77 fill shows that a refused terminal request still clears the block. The zeros are
  // checked at bytes 0 and 99.
  std::memset(&term, 0x77, sizeof term);
  EXPECT_EQ(ASF_GetTerminalInfo(handle_, &term), 1);
  EXPECT_EQ(term.bytes[0], 0);
  EXPECT_EQ(term.bytes[99], 0);
  IoNames_t names;
  EXPECT_EQ(ASF_GetIOName(handle_, &names), 1);
  ExamineInfo_t exam;
  EXPECT_EQ(ASF_GetExamine(handle_, &exam), 1);
}

TEST_P(ExportsPlaying, WindowsGetPicturesAndOneSizeNoticePerPlayer) {
  TestWindow windows[2];
  // Each player gets its own window, in the order the handles appear in hwnds.
  HWND hwnds[2] = {&windows[0].window, &windows[1].window};
  ASSERT_EQ(ASF_OpenFile(paths_, hwnds, 2, nullptr, 0, 0, &handle_, 3, 0), 0);
  // Only window 0 is registered for message 5139, so only it may receive size notices.
  EXPECT_EQ(ASF_SetMsgInitDraw(handle_, hwnds[0], 5139), 0);
  ASSERT_EQ(ASF_Play(handle_), 0);
  // Polls until both windows have shown more than 5 pictures and window 0 has a notice for players
  // 0 and 1. If the wait times out, the picture counts are printed.
  EXPECT_TRUE(qortest::WaitFor([&] {
    return windows[0].pictures.load() > 5 && windows[1].pictures.load() > 5 && windows[0].notices[0].load() > 0 &&
           windows[0].notices[1].load() > 0;
  })) << windows[0].pictures.load() << " and " << windows[1].pictures.load() << " pictures";
  EXPECT_EQ(ASF_Stop(handle_), 0);
  // These checks repeat the wait condition, so a timeout shows up as a definite failure.
  EXPECT_GT(windows[0].pictures.load(), 5);
  EXPECT_GT(windows[1].pictures.load(), 5);
  // Both notices go to the registered window, one per player (one picture size).
  EXPECT_EQ(windows[0].notices[0].load(), 1);
  EXPECT_EQ(windows[0].notices[1].load(), 1);
  EXPECT_EQ(windows[0].other_messages.load(), 0);
  // Window 1 receives pictures but never a notice, even for its own player.
  EXPECT_EQ(windows[1].notices[0].load() + windows[1].notices[1].load(), 0);
}

// Callbacks that call back into the engine get 1 and nothing waits for itself.
struct Reentry {
  // The callbacks reach this struct through their user pointer while the test thread reads it too,
  // which is why the counters are atomic.
  ASF_HANDLE handle = nullptr;
  std::atomic<int> end_calls{0};
  std::atomic<int> refused{0};
  std::atomic<int> accepted{0};
  // A result of 1 counts as refused; any other result counts as accepted.
  void Count(int32_t result) { (result == 1 ? refused : accepted).fetch_add(1); }
};

TEST_P(ExportsPlaying, ExportsCalledFromCallbacksAreRefused) {
  ASSERT_EQ(ASF_OpenFile(paths_, nullptr, 2, nullptr, 0, 0, &handle_, 3, 0), 0);
  Reentry re;
  re.handle = handle_;
  // If ASF_CloseFile were accepted here, the handle would be gone before TearDown closes it again.
  ASF_SetEndCallBack(handle_, &re, [](int32_t, void* user) -> int32_t {
    Reentry* r = static_cast<Reentry*>(user);
    r->end_calls.fetch_add(1);
    r->Count(ASF_Stop(r->handle));
    r->Count(ASF_CloseFile(r->handle));
    r->Count(ASF_SetPlayTime(r->handle, 0));
    r->Count(ASF_PlayOneByOne(1));
    return 0;
  });
  ASF_SetBFrameCallBack(handle_, &re,
                        [](int32_t, const void*, int32_t, uint32_t, uint32_t, void* user) -> int32_t {
                          Reentry* r = static_cast<Reentry*>(user);
                          r->Count(ASF_Pause(r->handle, 1));
                          r->Count(ASF_Stop(r->handle));
                          return 0;
                        });
  ASF_SetDisplayCallBack(handle_, &re,
                         [](int32_t, HDC, int32_t, int32_t, uint32_t, uint32_t, int32_t, int32_t, void* user) -> int32_t {
                           Reentry* r = static_cast<Reentry*>(user);
                           int32_t ms;
                           r->Count(ASF_GetPlayTime(r->handle, &ms));
                           r->Count(ASF_SetPlayRate(r->handle, 3));
                           return 0;
                         });
  ASSERT_EQ(ASF_Play(handle_), 0);
  EXPECT_TRUE(qortest::WaitFor([&] { return re.end_calls.load() > 0; }));
  EXPECT_EQ(re.end_calls.load(), 1);
  // The end callback alone adds only 4 refusals. Going past 10 needs the frame or display
  // callbacks to have run as well.
  EXPECT_GT(re.refused.load(), 10);
  EXPECT_EQ(re.accepted.load(), 0);
  // The handle still answers its controlling thread.
  int32_t ms = -1;
  EXPECT_EQ(ASF_GetPlayTime(handle_, &ms), 0);
  // The position comes back in milliseconds and must be at least 2000 once the end callback has
  // fired.
  EXPECT_GE(ms, 2000);
  EXPECT_EQ(ASF_Stop(handle_), 0);
}

// A QOR recording keeps its start as 64-bit seconds: a start after 2038 and one after 2106
// come out as they were written.
TEST(Exports, QorStartsAfter2038And2106) {
  qortest::ScratchDir dir("exports_late");
  const std::vector<qortest::AccessUnit> units =
      qortest::SplitAnnexB(qortest::ReadFixture("h264_352x288.264"), false);
  // Each case needs 26 access units. Fewer means the fixture file was not found.
  ASSERT_GE(units.size(), 26u) << "media fixtures missing";
  const struct {
    int64_t start;
    WORD year, month, day, hour, minute, second;
  } cases[] = {
      {(int64_t{1} << 31) + 1000, 2038, 1, 19, 3, 30, 48},
      {(int64_t{1} << 32) + 1000, 2106, 2, 7, 6, 44, 56},
  };
  for (const auto& c : cases) {
    qortest::QorRecording rec;
    rec.channel_mask = 1;
    rec.start_time = c.start;
    // The pts counts a million units per second of start. For 2^31 + 1000 that is
    // 2147484648000000, far beyond 32 bits.
    const uint64_t pts0 = static_cast<uint64_t>(c.start) * 1000000u;
    for (size_t i = 0; i < 26; ++i)
      rec.frames.push_back(qortest::QorFrame{0, units[i].key ? 0 : 1, pts0 + i * 40000u, units[i].bytes});
    char paths[1][MAX_PATH] = {};
    const std::string path = dir.File("late.qor");
    ASSERT_TRUE(qortest::WriteQorFile(path, rec));
    std::strncpy(paths[0], path.c_str(), MAX_PATH - 1);
    ASF_HANDLE handle = nullptr;
    ASSERT_EQ(ASF_OpenFile(paths, nullptr, 1, nullptr, 0, 0, &handle, 3, 0), 0) << c.year;
    // Zero-initialising info makes any field the export leaves unwritten fail the checks below.
    MediaFileInfo_t info{};
    EXPECT_EQ(ASF_GetFileInfo(handle, &info), 0);
    EXPECT_EQ(info.start.wYear, c.year);
    EXPECT_EQ(info.start.wMonth, c.month) << c.year;
    EXPECT_EQ(info.start.wDay, c.day) << c.year;
    EXPECT_EQ(info.start.wHour, c.hour) << c.year;
    EXPECT_EQ(info.start.wMinute, c.minute) << c.year;
    EXPECT_EQ(info.start.wSecond, c.second) << c.year;
    // first_pts must equal pts0 exactly, so the 64-bit time survives the round trip without
    // truncation.
    EXPECT_EQ(info.first_pts, static_cast<int64_t>(pts0)) << c.year;
    // Each case closes its handle before the next case writes late.qor again.
    EXPECT_EQ(ASF_CloseFile(handle), 0);
  }
}

}  // namespace
