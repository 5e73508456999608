// Headless playback of QOR and ".264" recordings through the play handle: pictures against
// the clock, channels in step, side data, the end report, seeks and the recording
// information.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media_engine/audio/AudioDecoder.h"
#include "media_engine/play/MulPlay.h"
#include "media_engine/play/Player.h"
#include "common/BFrameInfo.h"
#include "platform/tick.h"
#include "tests/media_engine/play/play_fixture.h"
#include "tests/media_engine/rfile/bsd_fixture.h"
#include "tests/media_engine/rfile/disk_scene.h"
#include "tests/media_engine/rfile/qor_fixture.h"
#include "tests/media_engine/rfile/synthetic_qor.h"
#include "tests/support/cpu_taken.h"
#include "tests/support/system_time.h"
#include "tests/support/test_support.h"
#include "tests/support/wait_for.h"

namespace {

using qortest::WaitFor;

using playtest::Container;
using playtest::MakePlayRecording;
using playtest::PlayRecording;
using playtest::PlayRecordingSpec;

struct Shown {
  int64_t pts;
  int64_t clock;  // the play clock when the picture was handed out
  qortest::ThreadSample at;  // and the channel thread then
};

// Everything the callbacks saw, per player.
struct Observer {
  CMulPlay* play = nullptr;
  std::mutex mutex;
  std::map<int, std::vector<Shown>> shown;      // by channel index
  std::map<int, std::vector<int32_t>> side;     // by player index
  std::map<int, std::vector<std::vector<uint8_t>>> records;  // by player index
  std::map<int, std::vector<Shown>> side_times; // by player index: record pts, clock
  std::atomic<int> ends{0};
  std::atomic<int> shown_at_end{-1};
  std::atomic<int> side_at_end{-1};
  // A slow show: channel `hold_channel`'s picture of pts `hold_from` takes `hold_ms` in
  // the display callback; the play clock is noted as it ends.
  std::atomic<int64_t> hold_from{-1};
  int hold_channel = 0;
  int hold_ms = 0;
  std::atomic<int64_t> clock_after_hold{-1};

  int TotalShown() {
    std::lock_guard<std::mutex> g(mutex);
    int n = 0;
    for (auto& kv : shown) n += static_cast<int>(kv.second.size());
    return n;
  }
  int TotalSide() {
    std::lock_guard<std::mutex> g(mutex);
    int n = 0;
    for (auto& kv : side) n += static_cast<int>(kv.second.size());
    return n;
  }

  static int32_t OnDisplay(int32_t channel, HDC, int32_t, int32_t, uint32_t lo, uint32_t hi, int32_t, int32_t,
                           void* user) {
    Observer* self = static_cast<Observer*>(user);
    const int64_t pts = static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo);
    if (pts == 0) return 0;  // a redraw of the last picture
    const int64_t hold = self->hold_from.load();
    if (channel == self->hold_channel && hold >= 0 && pts == hold) {
      self->hold_from.store(-1);
      std::this_thread::sleep_for(std::chrono::milliseconds(self->hold_ms));
      self->clock_after_hold.store(static_cast<int64_t>(self->play->Clock()));
    }
    const int64_t clock = static_cast<int64_t>(self->play->Clock());
    const qortest::ThreadSample at = qortest::ThreadSample::Now();
    std::lock_guard<std::mutex> g(self->mutex);
    self->shown[channel].push_back(Shown{pts, clock, at});
    return 0;
  }
  static int32_t OnSide(int32_t player, const void* record, int32_t length, uint32_t lo, uint32_t hi, void* user) {
    Observer* self = static_cast<Observer*>(user);
    const int64_t pts = static_cast<int64_t>((static_cast<uint64_t>(hi) << 32) | lo);
    const int64_t clock = static_cast<int64_t>(self->play->Clock());
    std::lock_guard<std::mutex> g(self->mutex);
    self->side[player].push_back(playtest::SideNumber(static_cast<const uint8_t*>(record), length));
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    self->records[player].emplace_back(bytes, bytes + (length > 0 ? length : 0));
    self->side_times[player].push_back(Shown{pts, clock, qortest::ThreadSample{}});
    return 0;
  }
  static int32_t OnEnd(int32_t, void* user) {
    Observer* self = static_cast<Observer*>(user);
    self->shown_at_end.store(self->TotalShown());
    self->side_at_end.store(self->TotalSide());
    self->ends.fetch_add(1);
    return 0;
  }
};

// Under ThreadSanitizer everything runs several times slower than real time: pictures
// cannot keep their times there, and only the order and counts are checked. Under
// AddressSanitizer (an unoptimised build) a few stalls are tolerated: at most 5% of the
// pictures may be up to three frame intervals late.
#if defined(__SANITIZE_THREAD__)
constexpr bool kTimingChecked = false;
constexpr double kLateShareAllowed = 1.0;
#elif defined(__SANITIZE_ADDRESS__)
constexpr bool kTimingChecked = true;
constexpr double kLateShareAllowed = 0.05;
#else
constexpr bool kTimingChecked = true;
constexpr double kLateShareAllowed = 0.0;
#endif

// Opens one recording in one player of `play`, every callback reporting to `obs`.
void OpenObserved(CMulPlay* play, Observer* obs, const std::string& path, int audio_type = 3) {
  char paths[1][MAX_PATH] = {};
  std::strncpy(paths[0], path.c_str(), MAX_PATH - 1);
  ASSERT_EQ(play->Open(paths, nullptr, 1, nullptr, 0, 0, audio_type, 0), 0);
  obs->play = play;
  play->SetDisplayCallBack(obs, &Observer::OnDisplay);
  play->SetBFrameCallBack(obs, &Observer::OnSide);
  play->SetEndCallBack(obs, &Observer::OnEnd);
}

// The lateness of each picture of one channel that the engine itself caused, in
// microseconds (0 or less when on time; index 0 goes out before the clock runs). The play
// clock follows the time that passed; when other programs hold the core, the pictures due
// meanwhile go out late. What they took since a picture fell due is measured (cpu_taken.h)
// and left out; taken[i] receives it. The engine's threads and the stall watch must share
// one core (qortest::OneCore), so the watch sees the stalls that reach them.
std::vector<int64_t> EngineLateness(const std::vector<Shown>& got, const qortest::StallWatch& stalls,
                                    std::vector<int64_t>* taken) {
  // What other programs took from the channel between its picture i - 1 and i: the
  // channel thread's waits for the core, and the process's CPU time beyond four times
  // what it usually spends between two pictures of the channel.
  std::vector<int64_t> spent;
  for (size_t i = 1; i < got.size(); ++i) spent.push_back(got[i].at.process_cpu_us - got[i - 1].at.process_cpu_us);
  std::nth_element(spent.begin(), spent.begin() + static_cast<ptrdiff_t>(spent.size() / 2), spent.end());
  const int64_t usual_us = spent.empty() ? 0 : 4 * spent[spent.size() / 2];
  std::vector<int64_t> taken_since_last(got.size(), 0);
  for (size_t i = 1; i < got.size(); ++i)
    taken_since_last[i] = qortest::TakenByOthers(got[i - 1].at, got[i].at) +
                          qortest::ProcessCpuBeyond(got[i - 1].at, got[i].at, usual_us);
  std::vector<int64_t> own(got.size(), 0);
  taken->assign(got.size(), 0);
  for (size_t i = 1; i < got.size(); ++i) {
    // The picture fell due about `lateness` before it went out. Taken from the engine
    // since: the stalls of its core, or what other programs took from the channel in the
    // spans between its pictures that ended after it fell due, whichever is more (a wait
    // within a stall is in both). The earlier pictures of a channel that runs late delay
    // the later ones, so the spans reach back to the due time.
    const int64_t lateness = got[i].clock - got[i].pts;
    own[i] = lateness;
    if (lateness <= 0) continue;
    const int64_t wall = got[i].at.wall_us;
    int64_t taken_by_others = 0;
    for (size_t j = i; j >= 1 && got[j].at.wall_us > wall - lateness; --j) taken_by_others += taken_since_last[j];
    (*taken)[i] = std::min(lateness, std::max(stalls.StalledWithin(wall - lateness, wall), taken_by_others));
    own[i] = lateness - (*taken)[i];
  }
  return own;
}

// The end check runs on each tick of the clock: a few more ticks, driven here, would report
// the end again were the report not held.
void TickAfterTheEnd(CMulPlay* play) {
  for (int i = 0; i < 3; ++i) play->Tick(plat::TickCount());
}

std::string ContainerName(const ::testing::TestParamInfo<Container>& info) { return playtest::NameOf(info.param); }

// The file name for a container.
std::string Named(const char* stem, Container c) { return std::string(stem) + playtest::SuffixOf(c); }

PlayRecordingSpec SpecFor(Container c) {
  PlayRecordingSpec spec;
  spec.container = c;
  return spec;
}

class Playback : public ::testing::TestWithParam<Container> {
 protected:
  void SetUp() override {
    rec_ = MakePlayRecording(dir_.path(), Named("four", GetParam()), SpecFor(GetParam()));
    if (rec_.path.empty()) GTEST_FAIL() << "media fixtures missing";
  }
  // Opens the recording `count` times, one player per channel.
  int Open(int count, int audio_type = 3) {
    std::vector<char[MAX_PATH]> paths(static_cast<size_t>(count));
    for (auto& p : paths) {
      std::memset(p, 0, MAX_PATH);
      std::strncpy(p, rec_.path.c_str(), MAX_PATH - 1);
    }
    const int code = play_.Open(paths.data(), nullptr, count, nullptr, 0, 0, audio_type, 0);
    obs_.play = &play_;
    play_.SetDisplayCallBack(&obs_, &Observer::OnDisplay);
    play_.SetBFrameCallBack(&obs_, &Observer::OnSide);
    return code;
  }
  size_t TotalPictures() const {
    size_t n = 0;
    for (const auto& c : rec_.channels) n += c.picture_pts.size();
    return n;
  }

  qortest::ScratchDir dir_{"playback"};
  PlayRecording rec_;
  // Declared before the handle, so the handle (and its threads) goes first.
  Observer obs_;
  CMulPlay play_;
};

INSTANTIATE_TEST_SUITE_P(Containers, Playback, ::testing::Values(Container::kQor, Container::kBsd), ContainerName);

TEST_P(Playback, FourStaggeredChannelsPlayInStepAndEndOnce) {
  // The play clock follows the time that passed; when other programs hold the core, the
  // pictures due meanwhile go out late. What they took is measured (cpu_taken.h) and only
  // the rest of the lateness is the engine's. The engine's threads and the stall watch
  // share one core, so the watch sees the stalls that reach them.
  qortest::OneCore one_core;
  qortest::StallWatch stalls;
  ASSERT_EQ(Open(4), 0);
  play_.SetEndCallBack(&obs_, &Observer::OnEnd);
  EXPECT_EQ(play_.Start(), static_cast<uint64_t>(rec_.first_pts));
  play_.Play();
  ASSERT_TRUE(WaitFor([&] { return obs_.ends.load() > 0; }));
  TickAfterTheEnd(&play_);
  play_.Stop();

  EXPECT_EQ(obs_.ends.load(), 1);
  // The end came after the last picture of every channel and the side data after it.
  EXPECT_EQ(obs_.shown_at_end.load(), static_cast<int>(TotalPictures()));
  size_t side_total = 0;
  for (const auto& c : rec_.channels) side_total += c.side_records.size();
  EXPECT_EQ(obs_.side_at_end.load(), static_cast<int>(side_total));

  size_t late = 0;
  int64_t worst = 0, worst_taken = 0;
  for (int c = 0; c < 4; ++c) {
    const auto& expected = rec_.channels[static_cast<size_t>(c)];
    const auto& got = obs_.shown[c];
    ASSERT_EQ(got.size(), expected.picture_pts.size()) << "channel " << c;
    std::vector<int64_t> taken;
    const std::vector<int64_t> own = EngineLateness(got, stalls, &taken);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].pts, expected.picture_pts[i]) << "channel " << c << " picture " << i;
      // The first picture goes out before the clock runs; the others within a frame
      // interval of their time, never more than 3 ms early. The clock is common, so
      // channels within a frame interval of it are within a frame interval of each other.
      if (i == 0 || !kTimingChecked) continue;
      EXPECT_LT(got[i].pts - got[i].clock, 3000) << "early: channel " << c << " picture " << i;
      if (own[i] > worst) {
        worst = own[i];
        worst_taken = taken[i];
      }
      if (own[i] > playtest::kFrameUs) {
        ++late;
        EXPECT_LE(own[i], 3 * playtest::kFrameUs)
            << "late: channel " << c << " picture " << i << " (" << got[i].clock - got[i].pts << " us, " << taken[i]
            << " us taken)";
      }
    }
    // Every side-data record once, in file order (player k shows channel k), as built.
    EXPECT_EQ(obs_.records[c], expected.side_records) << "player " << c;
  }
  EXPECT_LE(static_cast<double>(late), kLateShareAllowed * static_cast<double>(TotalPictures()))
      << late << " pictures more than a frame interval late";
  std::printf("worst lateness of the engine's own %.1f ms (%.1f ms more taken from it); its core "
              "stalled %.1f ms in all, %.1f ms at most\n",
              worst / 1000.0, worst_taken / 1000.0, stalls.TotalStalled() / 1000.0, stalls.LongestStall() / 1000.0);
}

// How many pictures each of the first N channels has shown so far.
template <size_t N, typename Observed>
std::array<size_t, N> ShownCounts(Observed& obs) {
  std::lock_guard<std::mutex> g(obs.mutex);
  std::array<size_t, N> counts{};
  for (size_t c = 0; c < N; ++c) counts[c] = obs.shown[c].size();
  return counts;
}

// While play is paused its clock holds, and the pictures already due then still go out
// (under the sanitizers or on a loaded machine the players may lag well behind the clock):
// those less than 3 ms ahead of it, as the players count them due. Waits until channel c
// has shown the last of `pictures[c]` due at `clock`, or one after it (a channel's first
// picture goes out before its time); after that, nothing more goes out while paused.
::testing::AssertionResult WaitForDuePictures(Observer& obs, uint64_t clock,
                                              const std::vector<std::vector<int64_t>>& pictures) {
  std::vector<int64_t> last_due(pictures.size(), -1);
  for (size_t c = 0; c < pictures.size(); ++c)
    for (int64_t pts : pictures[c])
      if (pts < static_cast<int64_t>(clock) + 3000) last_due[c] = pts;
  std::string seen;
  ::testing::AssertionResult caught_up = WaitFor([&] {
    std::lock_guard<std::mutex> g(obs.mutex);
    seen.clear();
    bool all = true;
    for (size_t c = 0; c < pictures.size(); ++c) {
      const std::vector<Shown>& got = obs.shown[static_cast<int>(c)];
      const int64_t last = got.empty() ? -1 : got.back().pts;
      seen += " channel " + std::to_string(c) + ": " + std::to_string(last) + " of " + std::to_string(last_due[c]);
      all = all && last >= last_due[c];
    }
    return all;
  });
  return caught_up ? caught_up : caught_up << " (last shown of last due:" << seen << ")";
}

// A recording's pictures, by channel.
std::vector<std::vector<int64_t>> PicturesOf(const PlayRecording& rec, size_t channels) {
  std::vector<std::vector<int64_t>> pictures;
  for (size_t c = 0; c < channels; ++c) pictures.push_back(rec.channels[c].picture_pts);
  return pictures;
}

// Pictures are decoded before their time: a pause must hold the next one back, and play
// resumes with it, none skipped or shown twice. Side data goes out with the picture after
// it, at that picture's time, not when the picture is decoded.
TEST_P(Playback, PauseHoldsTheNextPictureAndSideDataWaitsForItsPicture) {
  ASSERT_EQ(Open(2), 0);
  play_.Play();
  ASSERT_TRUE(WaitFor([&] { return obs_.TotalShown() >= 16; }));
  play_.Pause(1);
  const uint64_t held = play_.Clock();
  ASSERT_TRUE(WaitForDuePictures(obs_, held, PicturesOf(rec_, 2)));
  const int paused_at = obs_.TotalShown();
  // Each player then holds its next picture, decoded and not due: a tick of the held clock
  // moves nothing.
  ASSERT_TRUE(WaitFor([&] {
    const uint32_t epoch = play_.ClockEpoch();
    return play_.player(0)->Primed(epoch) && play_.player(1)->Primed(epoch);
  }));
  play_.Tick(plat::TickCount());
  EXPECT_EQ(play_.Clock(), held);
  EXPECT_EQ(obs_.TotalShown(), paused_at);
  play_.Pause(0);
  ASSERT_TRUE(WaitFor([&] { return obs_.TotalShown() >= paused_at + 16; }));
  play_.Stop();

  std::lock_guard<std::mutex> g(obs_.mutex);
  for (int c = 0; c < 2; ++c) {
    const auto& expected = rec_.channels[static_cast<size_t>(c)];
    const auto& got = obs_.shown[c];
    ASSERT_LE(got.size(), expected.picture_pts.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].pts, expected.picture_pts[i]) << c << " " << i;
    // A record follows its picture in the file (its pts is just after the picture's); it
    // goes out when the next picture is due.
    for (const Shown& side : obs_.side_times[c]) {
      const auto next = std::upper_bound(expected.picture_pts.begin(), expected.picture_pts.end(), side.pts);
      if (next == expected.picture_pts.end()) continue;
      EXPECT_GE(side.clock, *next - 3000) << "early side data: player " << c << " record " << side.pts;
    }
  }
}

// The clock holds still at the start and after a seek until every player has its first
// pictures decoded, so they are not late for want of decoding once it runs; a player that
// takes too long holds it for at most kPrimeLimitMs.
TEST_P(Playback, TheClockWaitsForEveryPlayersFirstPicturesAtTheStartAndAfterASeek) {
  ASSERT_EQ(Open(4), 0);
  // Channel 0's first picture takes 300 ms to show.
  obs_.hold_channel = 0;
  obs_.hold_ms = 300;
  obs_.hold_from.store(rec_.first_pts);
  play_.Play();
  ASSERT_TRUE(WaitFor([&] { return obs_.clock_after_hold.load() >= 0; }));
  EXPECT_EQ(obs_.clock_after_hold.load(), rec_.first_pts);
  ASSERT_TRUE(WaitFor([&] { return obs_.TotalShown() >= 20; }));

  // A seek while playing: channel 0's first picture from its key frame (at 1,000 ms)
  // takes 300 ms.
  obs_.clock_after_hold.store(-1);
  obs_.hold_from.store(rec_.channels[0].key_pts[1]);
  play_.SetPlayTime(1500);
  ASSERT_TRUE(WaitFor([&] { return obs_.clock_after_hold.load() >= 0; }));
  EXPECT_EQ(obs_.clock_after_hold.load(), rec_.first_pts + 1500000);

  // Longer than the limit: the clock runs on without the slow player.
  obs_.clock_after_hold.store(-1);
  obs_.hold_ms = static_cast<int>(CMulPlay::kPrimeLimitMs) + 500;
  obs_.hold_from.store(rec_.first_pts);
  play_.SetPlayTime(0);
  ASSERT_TRUE(WaitFor([&] { return obs_.clock_after_hold.load() >= 0; }));
  EXPECT_GT(obs_.clock_after_hold.load(), rec_.first_pts + 200000);
  play_.Stop();
}

TEST_P(Playback, SeekLandsOnTheKeyFrameAtOrBeforeTheTarget) {
  ASSERT_EQ(Open(2), 0);
  play_.Play();
  ASSERT_TRUE(WaitFor([&] { return obs_.TotalShown() >= 20; }));
  play_.Pause(1);
  ASSERT_TRUE(WaitForDuePictures(obs_, play_.Clock(), PicturesOf(rec_, 2)));
  const std::array<size_t, 2> before = ShownCounts<2>(obs_);
  const size_t before0 = before[0];
  const size_t before1 = before[1];
  // 1,500 ms after the common start: channel 0's key frame at 1,000 ms, channel 1's (120 ms
  // later on the time line) at 1,120 ms.
  play_.SetPlayTime(1500);
  int32_t ms = 0;
  play_.GetPlayTime(&ms);
  EXPECT_EQ(ms, 1500);
  play_.Pause(0);
  ASSERT_TRUE(WaitFor(
      [&] {
        std::lock_guard<std::mutex> g(obs_.mutex);
        return obs_.shown[0].size() > before0 + 15 && obs_.shown[1].size() > before1 + 15;
      }));
  play_.Stop();
  const int64_t key0 = rec_.channels[0].key_pts[1];
  const int64_t key1 = rec_.channels[1].key_pts[1];
  EXPECT_EQ(obs_.shown[0][before0].pts, key0);
  EXPECT_EQ(obs_.shown[1][before1].pts, key1);
  // From the key frame on, every picture up to the target is shown (decoded through), and
  // the clock stayed at or after the target.
  for (size_t i = before0; i < obs_.shown[0].size(); ++i)
    EXPECT_GE(obs_.shown[0][i].clock, rec_.first_pts + 1500000) << i;
}

class PlaybackOf : public ::testing::TestWithParam<Container> {};
INSTANTIATE_TEST_SUITE_P(Containers, PlaybackOf, ::testing::Values(Container::kQor, Container::kBsd), ContainerName);

TEST_P(PlaybackOf, AboveRateFourOnlyKeyFramesAreShownAndTheEndStillComes) {
  qortest::ScratchDir dir("fast");
  PlayRecordingSpec spec = SpecFor(GetParam());
  spec.channels = 1;
  spec.side_run_every = 1;  // side data after every picture
  const PlayRecording rec = MakePlayRecording(dir.path(), Named("fast", GetParam()), spec);
  if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
  Observer obs;
  CMulPlay play;
  ASSERT_NO_FATAL_FAILURE(OpenObserved(&play, &obs, rec.path));
  play.Play();
  ASSERT_TRUE(WaitFor([&] { return obs.TotalShown() >= 5; }));
  play.SetPlayRate(5);
  ASSERT_TRUE(WaitFor([&] { return obs.ends.load() > 0; }));
  play.Stop();
  std::lock_guard<std::mutex> g(obs.mutex);
  const std::vector<Shown>& shown = obs.shown[0];
  const std::vector<int64_t>& keys = rec.channels[0].key_pts;
  // Pictures queued before the change still go out; from the next key frame on only key
  // frames do, each once.
  size_t first_key = shown.size();
  for (size_t i = 5; i < shown.size(); ++i) {
    if (shown[i].pts == keys[1]) {
      first_key = i;
      break;
    }
  }
  ASSERT_LT(first_key, shown.size());
  std::vector<int64_t> after;
  for (size_t i = first_key; i < shown.size(); ++i) after.push_back(shown[i].pts);
  EXPECT_EQ(after, std::vector<int64_t>(keys.begin() + 1, keys.end()));
  EXPECT_EQ(obs.ends.load(), 1);
}

// Pictures of about 500 KB fill the video queue in two; the next one waits outside the
// queue until there is room. When the rate rises above 4 that picture goes in first and
// only key frames follow, each once and in order, up to the end, which is reported once.
// At normal speed (the control) every picture goes out.
TEST(PlaybackFast, LargePicturesHeldWhenTheRateRisesStillReachTheEnd) {
  qortest::ScratchDir dir("fast_large");
  const std::vector<qortest::AccessUnit> units =
      qortest::SplitAnnexB(qortest::ReadFixture("h264_noise_704x576.264"), false);
  ASSERT_GE(units.size(), 30u) << "media fixtures missing";
  ASSERT_GT(units[1].bytes.size() * 3, static_cast<size_t>(CPlayer::kVideoBytes));
  qortest::QorRecording rec;
  rec.channel_mask = 1;
  rec.start_time = playtest::kStartSeconds;
  std::vector<int64_t> pictures, keys;
  for (size_t i = 0; i < units.size(); ++i) {
    const int64_t pts = playtest::kStartSeconds * 1000000 + static_cast<int64_t>(i) * playtest::kFrameUs;
    rec.frames.push_back(qortest::QorFrame{0, units[i].key ? 0 : 1, static_cast<uint64_t>(pts), units[i].bytes});
    pictures.push_back(pts);
    if (units[i].key) keys.push_back(pts);
  }
  const std::string path = dir.File("large.qor");
  ASSERT_TRUE(qortest::WriteQorFile(path, rec));

  const struct {
    const char* name;
    int switch_after;  // pictures shown before the rate goes to 5; -1 never, 0 right after play
  } cases[] = {{"normal speed", -1}, {"rate 5 right after play", 0}, {"rate 5 after 3 pictures", 3}};
  for (const auto& c : cases) {
    Observer obs;
    CMulPlay play;
    ASSERT_NO_FATAL_FAILURE(OpenObserved(&play, &obs, path));
    play.Play();
    if (c.switch_after == 0) {
      play.SetPlayRate(5);
    } else if (c.switch_after > 0) {
      ASSERT_TRUE(WaitFor([&] { return obs.TotalShown() >= c.switch_after; })) << c.name;
      play.SetPlayRate(5);
    }
    const ::testing::AssertionResult ended = WaitFor([&] { return obs.ends.load() > 0; });
    TickAfterTheEnd(&play);
    play.Stop();
    EXPECT_TRUE(ended) << c.name << ": no end";
    EXPECT_EQ(obs.ends.load(), 1) << c.name;

    std::vector<int64_t> shown;
    for (const Shown& s : obs.shown[0]) shown.push_back(s.pts);
    if (c.switch_after < 0) {
      EXPECT_EQ(shown, pictures) << c.name;
      continue;
    }
    // The pictures before the change (those queued and the one held), then every key frame
    // after them.
    size_t m = 0;
    while (m < shown.size() && m < pictures.size() && shown[m] == pictures[m]) ++m;
    std::vector<int64_t> later_keys;
    for (int64_t k : keys)
      if (m == 0 || k > pictures[m - 1]) later_keys.push_back(k);
    EXPECT_EQ(std::vector<int64_t>(shown.begin() + static_cast<long>(m), shown.end()), later_keys) << c.name;
    EXPECT_GE(later_keys.size(), 3u) << c.name << ": the rate changed too late to be seen";
  }
}

TEST_P(Playback, RatesMoveThePlayClock) {
  ASSERT_EQ(Open(1), 0);
  play_.Play();
  // The recording lasts 3 s; a window of the clock that reaches its end stops there.
  const int32_t usable_ms = static_cast<int32_t>((rec_.channels[0].picture_pts.back() - rec_.first_pts) / 1000) - 200;
  // Rate, then the speed relative to normal in percent.
  const struct {
    int rate;
    int percent;
  } cases[] = {{0, 100}, {-1, 100}, {-2, 50}, {-4, 25}, {1, 200}, {4, 800}};
  for (const auto& c : cases) {
    play_.SetPlayRate(c.rate);
    // About 1.2 s of play time per window, at most 400 ms of wall time.
    const int window_ms = std::min(400, 1200 * 100 / c.percent);
    // A clock thread or test thread kept off the core by other programs reads late and
    // spoils one window; a wrong speed spoils every one. Three tries, from the start each.
    std::string seen;
    bool matched = false;
    for (int attempt = 0; attempt < 3 && !matched; ++attempt) {
      play_.SetPlayTime(0);
      // The clock runs again once the player has decoded its way to the target.
      int32_t t0 = 0, t1 = 0;
      ASSERT_TRUE(WaitFor([&] { return play_.GetPlayTime(&t0) == 0 && t0 > 0; })) << "rate " << c.rate;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      play_.GetPlayTime(&t0);
      const auto w0 = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(window_ms));
      play_.GetPlayTime(&t1);
      const auto wall =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - w0).count();
      const double expected = static_cast<double>(wall) * c.percent / 100.0;
      // The clock steps with the 10 ms tick: allow two ticks at the rate, plus scheduling.
      const double allowed = 20.0 * c.percent / 100.0 + 0.15 * expected;
      matched = t1 < usable_ms && std::abs((t1 - t0) - expected) <= allowed;
      seen += " " + std::to_string(t1 - t0) + " ms in " + std::to_string(wall) + " ms from " + std::to_string(t0) + ";";
    }
    EXPECT_TRUE(matched) << "rate " << c.rate << " (" << c.percent << "%):" << seen;
  }
  play_.Stop();
}

TEST_P(Playback, QueuedSoundIsNeverOlderThanTheClockAfterASeekOrFastPlay) {
  ASSERT_EQ(Open(1), 0);
  CPlayer* player = play_.player(0);
  ASSERT_NE(player, nullptr);
  play_.Play();
  play_.PlaySound(0);
  int32_t ms = 0;
  ASSERT_TRUE(WaitFor([&] { return play_.GetPlayTime(&ms) == 0 && ms >= 300; }));
  if (!player->SoundDeviceOpen()) {
    // The test command plays on SDL's dummy driver, which always opens.
    ASSERT_STRNE(std::getenv("SDL_AUDIODRIVER"), "dummy") << "SDL's dummy sound device did not open";
    GTEST_SKIP() << "no sound device on this machine";
  }

  // Fast play closes the device; sound read meanwhile must not come back late.
  play_.SetPlayRate(2);
  const int32_t fast_from = ms;
  ASSERT_TRUE(WaitFor([&] { return play_.GetPlayTime(&ms) == 0 && ms >= fast_from + 300; }));
  play_.Pause(1);
  play_.SetPlayRate(0);
  int64_t oldest = 0;
  if (player->OldestQueuedAudio(&oldest)) {
    EXPECT_GE(oldest, static_cast<int64_t>(play_.Clock()));
  }
  EXPECT_TRUE(player->SoundDeviceOpen());

  // A seek back to 1.5 s re-reads from the key frame at 1 s: the sound between the key
  // frame and the target is not queued.
  play_.SetPlayTime(1500);
  ASSERT_TRUE(WaitFor([&] { return player->OldestQueuedAudio(&oldest); }));
  EXPECT_GE(oldest, rec_.first_pts + 1500000);
  play_.Pause(0);
  play_.Stop();
}

// Recorders keep their G.726 sound at 40 kbit/s in 20 ms blocks of 104 bytes: played
// through the handle with the recorder's sound code, it lasts as long as the pictures.
TEST(PlaybackSound, RecorderG726LastsAsLongAsThePictures) {
  qortest::ScratchDir dir("g726play");
  const std::vector<qortest::AccessUnit> units =
      qortest::SplitAnnexB(qortest::ReadFixture("h264_352x288.264"), false);
  const std::vector<std::vector<uint8_t>> blocks = qortest::VoiceBlocks(qortest::ReadFixture("tone40.g726"));
  ASSERT_GE(units.size(), 50u) << "media fixtures missing";
  ASSERT_GE(blocks.size(), 100u) << "media fixtures missing";
  // Two seconds: 50 pictures and 100 sound blocks.
  qortest::QorRecording rec;
  rec.channel_mask = 1;
  rec.start_time = playtest::kStartSeconds;
  const uint64_t pts0 = static_cast<uint64_t>(playtest::kStartSeconds) * 1000000u;
  for (size_t i = 0; i < 50; ++i)
    rec.frames.push_back(qortest::QorFrame{0, units[i].key ? 0 : 1, pts0 + i * 40000u, units[i].bytes});
  for (size_t i = 0; i < 100; ++i) rec.frames.push_back(qortest::QorFrame{0, 2, pts0 + 1000 + i * 20000u, blocks[i]});
  std::stable_sort(rec.frames.begin(), rec.frames.end(),
                   [](const qortest::QorFrame& a, const qortest::QorFrame& b) { return a.pts < b.pts; });
  const std::string path = dir.File("g726.qor");
  ASSERT_TRUE(qortest::WriteQorFile(path, rec));

  Observer obs;
  CMulPlay play;
  ASSERT_NO_FATAL_FAILURE(OpenObserved(&play, &obs, path, kAudioG726Recorder));
  CPlayer* player = play.player(0);
  ASSERT_NE(player, nullptr);
  // Sound on before play, so no block is older than the clock when it is read.
  play.PlaySound(0);
  play.Play();
  ASSERT_TRUE(WaitFor([&] { return obs.ends.load() > 0; }));
  ASSERT_TRUE(player->SoundDeviceOpen());
  // The queued sound plays out; three more buffers of 200 ms take what was decoded.
  int64_t oldest = 0;
  ASSERT_TRUE(WaitFor([&] { return !player->OldestQueuedAudio(&oldest); }));
  const double pictures_ms = 50.0 * playtest::kFrameUs / 1000.0;
  const auto played_ms = [&] { return player->SoundBytes() / 16; };  // 8,000 16-bit samples a second
  if (kTimingChecked) {
    EXPECT_TRUE(WaitFor([&] { return static_cast<double>(played_ms()) >= pictures_ms - 40.0; }))
        << played_ms() << " ms";
  }
  // The device plays in real time: three more of its buffers' time, in which sound beyond
  // the pictures' length would still come. A slower machine only lets more of it come.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const int64_t sound_ms = played_ms();
  play.Stop();
  if (kTimingChecked) {
    EXPECT_NEAR(static_cast<double>(sound_ms), pictures_ms, 40.0);
  } else {
    // A player far behind its clock drops the sound that is already late: only the upper
    // bound holds where nothing keeps its time.
    EXPECT_LE(static_cast<double>(sound_ms), pictures_ms + 40.0);
  }
}

TEST_P(Playback, FileInformationKeepsTheBytesItDoesNotWrite) {
  ASSERT_EQ(Open(4), 0);
  MediaFileInfo_t info;
  std::memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(play_.GetFileInfo(&info), 0);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&info);
  for (int i = 36; i < 72; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
  for (int i = 80; i < 92; ++i) EXPECT_EQ(bytes[i], 0xAB) << i;
  EXPECT_EQ(info.first_pts, rec_.first_pts);
  EXPECT_EQ(info.channel_count, 4);
  EXPECT_EQ(info.alarm, rec_.alarm);
  EXPECT_EQ(info.start.wYear, 2023);
  EXPECT_EQ(info.start.wMonth, 11);
  EXPECT_EQ(info.start.wDay, 14);
  EXPECT_EQ(info.start.wHour, 22);
  EXPECT_EQ(info.start.wDayOfWeek, 0);
  // QOR: key frames at 0, 1 and 2 s, two seconds; ".264": first to last packet, three. The
  // handle's total is the same since the later channels start less than a second after the
  // first.
  EXPECT_EQ(info.duration.wSecond, rec_.total_seconds);
  EXPECT_EQ(info.duration.wHour, 0);
  EXPECT_EQ(info.duration.wYear, 0);
  EXPECT_EQ(info.total_seconds, rec_.total_seconds);
}

TEST_P(Playback, PlayersTakeTheFileChannelsInTurnAndIndexesAreChecked) {
  if (GetParam() == Container::kBsd) {
    // A ".264" file offers no channel past its last: five players cannot open, four can.
    EXPECT_EQ(Open(5), 1);
    EXPECT_EQ(play_.PlayerCount(), 0);
    ASSERT_EQ(Open(4), 0);
    int32_t w = -1, h = -1;
    EXPECT_EQ(play_.GetVideoSize(4, &w, &h), 1);
    play_.PlayFirstFrame();
    EXPECT_EQ(play_.GetVideoSize(3, &w, &h), 0);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(play_.CaptureBMP(3, dir_.File("first.bmp").c_str()), 0);
    EXPECT_FALSE(qortest::ReadFileBytes(dir_.File("first.bmp")).empty());
    std::lock_guard<std::mutex> g(obs_.mutex);
    ASSERT_EQ(obs_.shown[3].size(), 1u);
    EXPECT_EQ(obs_.shown[3][0].pts, rec_.channels[3].picture_pts[0]);
    return;
  }
  // Five players on a four-channel file: the fifth shows channel 3 again.
  ASSERT_EQ(Open(5), 0);
  EXPECT_EQ(play_.PlayerCount(), 5);
  int32_t w = -1, h = -1;
  EXPECT_EQ(play_.GetVideoSize(4, &w, &h), 0);
  EXPECT_EQ(w, 0);  // no picture decoded yet
  EXPECT_EQ(play_.GetVideoSize(5, &w, &h), 1);
  EXPECT_EQ(play_.GetVideoSize(-1, &w, &h), 1);
  EXPECT_EQ(play_.CaptureBMP(5, dir_.File("x.bmp").c_str()), 1);
  EXPECT_EQ(play_.SetPlayRect(7, nullptr), 1);
  EXPECT_EQ(play_.ShowOSDText(9, 0, "x", 0, 0, 0, 0), 1);
  EXPECT_EQ(play_.ShowOSDText(-1, 0, "x", 0, 0, 0, 0), 0);
  GpsInfo_t gps;
  EXPECT_EQ(play_.ReadFirstGPSInfo(5, 10, &gps), 1);
  // Before the first picture nothing is written.
  EXPECT_EQ(play_.CaptureBMP(0, dir_.File("none.bmp").c_str()), 1);

  play_.PlayFirstFrame();
  EXPECT_EQ(play_.GetVideoSize(4, &w, &h), 0);
  EXPECT_EQ(w, 352);
  EXPECT_EQ(h, 288);
  EXPECT_EQ(play_.CaptureBMP(0, dir_.File("first.bmp").c_str()), 0);
  EXPECT_FALSE(qortest::ReadFileBytes(dir_.File("first.bmp")).empty());
  std::lock_guard<std::mutex> g(obs_.mutex);
  // Players 3 and 4 both show the file's channel 3; the display callback names each by the
  // channel index it opened with.
  ASSERT_EQ(obs_.shown[3].size(), 1u);
  ASSERT_EQ(obs_.shown[4].size(), 1u);
  EXPECT_EQ(obs_.shown[4][0].pts, rec_.channels[3].picture_pts[0]);
}

TEST_P(Playback, FirstGpsIsTheFirstValidFix) {
  ASSERT_EQ(Open(1), 0);
  GpsInfo_t gps{};
  ASSERT_EQ(play_.ReadFirstGPSInfo(0, 50, &gps), 0);
  EXPECT_EQ(gps.status, 'A');
  EXPECT_EQ(gps.lat_sec, rec_.channels[0].side_numbers[0]);
  // Too few packets to reach one.
  EXPECT_EQ(play_.ReadFirstGPSInfo(0, 0, &gps), 1);
}

// Separate files of one channel each are a QOR case: channel indexes are shared by the
// players, and a one-channel ".264" file has no channel for index 1.
// The first fix is searched through a reader of its own: asked before play or a second into
// it, the answer is the recording's first fix (the only valid one here), and the playing
// channel still delivers every picture and every side-data record once, in order.
TEST(PlaybackFirstFix, ReadDuringPlayGivesTheFirstFixAndLosesNothing) {
  qortest::ScratchDir dir("firstfix");
  PlayRecordingSpec spec;
  spec.channels = 1;
  spec.only_first_fix = true;
  const PlayRecording rec = MakePlayRecording(dir.path(), "fix.qor", spec);
  ASSERT_FALSE(rec.path.empty()) << "media fixtures missing";
  const auto& expected = rec.channels[0];
  Observer obs;
  CMulPlay play;
  ASSERT_NO_FATAL_FAILURE(OpenObserved(&play, &obs, rec.path));

  for (int call = 0; call < 2; ++call) {
    GpsInfo_t gps{};
    EXPECT_EQ(play.ReadFirstGPSInfo(0, 500, &gps), 0) << "before play, call " << call;
    EXPECT_EQ(gps.status, 'A');
    EXPECT_EQ(gps.lat_sec, expected.side_numbers[0]);
  }
  play.Play();
  ASSERT_TRUE(WaitFor([&] { return obs.TotalShown() >= 25; }));
  GpsInfo_t gps{};
  EXPECT_EQ(play.ReadFirstGPSInfo(0, 500, &gps), 0) << "during play";
  EXPECT_EQ(gps.lat_sec, expected.side_numbers[0]);
  // Too few packets to reach it: not found, and still nothing lost.
  EXPECT_EQ(play.ReadFirstGPSInfo(0, 0, &gps), 1);
  ASSERT_TRUE(WaitFor([&] { return obs.ends.load() > 0; }));
  play.Stop();

  std::lock_guard<std::mutex> g(obs.mutex);
  std::vector<int64_t> shown;
  for (const Shown& s : obs.shown[0]) shown.push_back(s.pts);
  EXPECT_EQ(shown, expected.picture_pts) << shown.size() << " of " << expected.picture_pts.size() << " pictures";
  EXPECT_EQ(obs.side[0], expected.side_numbers);
}

TEST(PlaybackOpen, FilesStartingApartShareTheEarlierStart) {
  qortest::ScratchDir dir("apart");
  PlayRecordingSpec spec;
  spec.channels = 1;
  const PlayRecording early = MakePlayRecording(dir.path(), "early.qor", spec);
  spec.start_offset_us = 3700000;
  const PlayRecording late = MakePlayRecording(dir.path(), "late.qor", spec);
  if (early.path.empty() || late.path.empty()) GTEST_FAIL() << "media fixtures missing";
  char paths[2][MAX_PATH] = {};
  // The later file first: the common start is still the earlier one.
  std::strncpy(paths[0], late.path.c_str(), MAX_PATH - 1);
  std::strncpy(paths[1], early.path.c_str(), MAX_PATH - 1);
  CMulPlay play;
  ASSERT_EQ(play.Open(paths, nullptr, 2, nullptr, 0, 0, 3, 0), 0);
  EXPECT_EQ(play.Start(), static_cast<uint64_t>(early.first_pts));
  // The later file's offset counts as 3 whole seconds, plus its 2 seconds.
  MediaFileInfo_t info{};
  ASSERT_EQ(play.GetFileInfo(&info), 0);
  EXPECT_EQ(info.total_seconds, 5);
  EXPECT_EQ(info.first_pts, late.first_pts);  // player 0's
  // A seek to 0 puts the clock at the common start.
  play.SetPlayTime(0);
  EXPECT_EQ(play.Clock(), static_cast<uint64_t>(early.first_pts));
}

TEST(PlaybackOpen, LongDurationsBreakIntoHoursMinutesAndSeconds) {
  qortest::ScratchDir dir("long");
  const std::vector<qortest::AccessUnit> units =
      qortest::SplitAnnexB(qortest::ReadFixture("h264_352x288.264"), false);
  if (units.empty()) GTEST_FAIL() << "media fixtures missing";
  // Two key frames 3,725 s apart.
  qortest::QorRecording rec;
  rec.channel_mask = 1;
  rec.start_time = playtest::kStartSeconds;
  const uint64_t pts0 = static_cast<uint64_t>(playtest::kStartSeconds) * 1000000u;
  rec.frames.push_back(qortest::QorFrame{0, 0, pts0, units[0].bytes});
  rec.frames.push_back(qortest::QorFrame{0, 0, pts0 + 3725000000ull, units[0].bytes});
  const std::string path = dir.File("long.qor");
  ASSERT_TRUE(qortest::WriteQorFile(path, rec));
  char paths[1][MAX_PATH] = {};
  std::strncpy(paths[0], path.c_str(), MAX_PATH - 1);
  CMulPlay play;
  ASSERT_EQ(play.Open(paths, nullptr, 1, nullptr, 0, 0, 3, 0), 0);
  MediaFileInfo_t info{};
  ASSERT_EQ(play.GetFileInfo(&info), 0);
  EXPECT_EQ(info.duration.wHour, 1);
  EXPECT_EQ(info.duration.wMinute, 2);
  EXPECT_EQ(info.duration.wSecond, 5);
  EXPECT_EQ(info.total_seconds, 3725);
}

TEST(PlaybackOpen, FailuresLeaveNoPlayers) {
  CMulPlay play;
  // No reader takes these suffixes.
  char paths[2][MAX_PATH] = {"/nonexistent/a.txt", "/nonexistent/b.mkv"};
  EXPECT_EQ(play.Open(paths, nullptr, 0, nullptr, 0, 0, 3, 0), 1);
  EXPECT_EQ(play.Open(paths, nullptr, 2, nullptr, 0, 0, 3, 0), 1);
  EXPECT_EQ(play.PlayerCount(), 0);
  MediaFileInfo_t info;
  EXPECT_EQ(play.GetFileInfo(&info), 1);
}

// A recording on a recorder disk, named by one block path given once per player: the
// players take the disk's channels 0 to 3 and play them in step.
class DiskPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disktest::MakeDiskScene(dir_.File("disk.img"), &scene_)) << disktest::kDiskSceneMissing;
    drive_.reset(new trevask_test::DriveZero(scene_.path));
    std::memset(paths_, 0, sizeof paths_);
    for (auto& p : paths_) std::strncpy(p, scene_.FourChannels().c_str(), MAX_PATH - 1);
    ASSERT_EQ(play_.Open(paths_, nullptr, 4, nullptr, 0, 0, 3, 0), 0);
    obs_.play = &play_;
    play_.SetDisplayCallBack(&obs_, &Observer::OnDisplay);
    play_.SetBFrameCallBack(&obs_, &Observer::OnSide);
    play_.SetEndCallBack(&obs_, &Observer::OnEnd);
  }
  int64_t Picture(int channel, int i) const {
    return disktest::kT0 * 1000000 + channel * disktest::kStaggerUs + i * disktest::kFrameUs;
  }
  std::vector<std::vector<int64_t>> DiskPictures() const {
    std::vector<std::vector<int64_t>> pictures(4);
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i < disktest::kPictures; ++i) pictures[static_cast<size_t>(c)].push_back(Picture(c, i));
    return pictures;
  }

  qortest::ScratchDir dir_{"disk_playback"};
  disktest::DiskScene scene_;
  std::unique_ptr<trevask_test::DriveZero> drive_;
  char paths_[4][MAX_PATH];
  Observer obs_;
  CMulPlay play_;
};

// The timing test keeps the engine's threads on one core with a stall watch, so that only
// the engine's own lateness counts (EngineLateness).
class DiskPlaybackOnOneCore : public DiskPlayback {
 protected:
  qortest::OneCore one_core_;
  qortest::StallWatch stalls_;
};

TEST_F(DiskPlaybackOnOneCore, FourChannelsOfOneBlockPathPlayInStepAndEndOnce) {
  EXPECT_EQ(play_.Start(), static_cast<uint64_t>(disktest::kT0 * 1000000));
  play_.Play();
  ASSERT_TRUE(WaitFor([&] { return obs_.ends.load() > 0; }));
  TickAfterTheEnd(&play_);
  play_.Stop();
  EXPECT_EQ(obs_.ends.load(), 1);
  EXPECT_EQ(obs_.shown_at_end.load(), 4 * disktest::kPictures);
  size_t late = 0;
  for (int c = 0; c < 4; ++c) {
    const auto& got = obs_.shown[c];
    ASSERT_EQ(got.size(), static_cast<size_t>(disktest::kPictures)) << "channel " << c;
    std::vector<int64_t> taken;
    const std::vector<int64_t> own = EngineLateness(got, stalls_, &taken);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].pts, Picture(c, static_cast<int>(i))) << "channel " << c << " picture " << i;
      if (i == 0 || !kTimingChecked) continue;
      if (own[i] > disktest::kFrameUs) {
        ++late;
        EXPECT_LE(own[i], 3 * disktest::kFrameUs)
            << "late: channel " << c << " picture " << i << " (" << got[i].clock - got[i].pts << " us, " << taken[i]
            << " us taken)";
      }
      EXPECT_LT(got[i].pts - got[i].clock, 3000) << "early: channel " << c << " picture " << i;
    }
  }
  EXPECT_LE(static_cast<double>(late), kLateShareAllowed * 4 * disktest::kPictures)
      << late << " pictures more than a frame interval late";
  // Player 0 (channel 0) delivered the six side-data records of its channel.
  EXPECT_EQ(obs_.side[0].size(), 6u);
  EXPECT_TRUE(obs_.side[1].empty());
}

TEST_F(DiskPlayback, SeekLandsOnTheKeyFrameOfTheTargetSecond) {
  play_.Play();
  ASSERT_TRUE(WaitFor([&] { return obs_.TotalShown() >= 20; }));
  play_.Pause(1);
  ASSERT_TRUE(WaitForDuePictures(obs_, play_.Clock(), DiskPictures()));
  const std::array<size_t, 4> before = ShownCounts<4>(obs_);
  play_.SetPlayTime(1500);
  int32_t ms = 0;
  play_.GetPlayTime(&ms);
  EXPECT_EQ(ms, 1500);
  play_.Pause(0);
  ASSERT_TRUE(WaitFor(
      [&] {
        std::lock_guard<std::mutex> g(obs_.mutex);
        for (int c = 0; c < 4; ++c)
          if (obs_.shown[c].size() <= before[c] + 10) return false;
        return true;
      }));
  play_.Stop();
  // Key frames at 0, 1 and 2 s: each channel starts again at its key frame of second 1.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(obs_.shown[c][before[c]].pts, Picture(c, 25)) << "channel " << c;
}

TEST_F(DiskPlayback, FileInformationComesFromTheSegmentAndThePath) {
  MediaFileInfo_t info;
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_EQ(play_.GetFileInfo(&info), 0);
  EXPECT_EQ(info.first_pts, disktest::kT0 * 1000000);
  EXPECT_EQ(info.total_seconds, 2);
  EXPECT_EQ(info.duration.wSecond, 2);
  const SYSTEMTIME start = qortest::MakeSystemTime(2023, 11, 14, 22, 13, 20);
  EXPECT_EQ(0, std::memcmp(&info.start, &start, sizeof start));
  EXPECT_EQ(info.channel_count, 4);
  EXPECT_EQ(info.alarm, 0x4);
  EXPECT_EQ(info.untouched1[0], 0x5A);
  GpsInfo_t gps{};
  ASSERT_EQ(play_.ReadFirstGPSInfo(0, 100, &gps), 0);
  EXPECT_EQ(gps.status, 'A');
  EXPECT_EQ(gps.lat_deg, 48);
}

// After the first GPS fix was looked up (reading ahead), play still starts at the first
// picture: also in a block without index, where the reader starts its session again.
TEST(DiskPlaybackNoIndex, PlayStartsAtTheFirstPictureAfterReadingAhead) {
  qortest::ScratchDir dir("disk_playback_noindex");
  disktest::DiskScene scene;
  ASSERT_TRUE(disktest::MakeDiskScene(dir.File("disk.img"), &scene)) << disktest::kDiskSceneMissing;
  trevask_test::DriveZero drive(scene.path);
  char paths[1][MAX_PATH] = {};
  std::strncpy(paths[0], scene.NoIndex().c_str(), MAX_PATH - 1);
  CMulPlay play;
  ASSERT_EQ(play.Open(paths, nullptr, 1, nullptr, 0, 0, 3, 0), 0);
  Observer obs;
  obs.play = &play;
  play.SetDisplayCallBack(&obs, &Observer::OnDisplay);
  play.SetEndCallBack(&obs, &Observer::OnEnd);
  GpsInfo_t gps;
  EXPECT_EQ(play.ReadFirstGPSInfo(0, 30, &gps), 1);  // none there: 30 pictures read ahead
  play.Play();
  // The record's end is an estimate (to midnight): the pictures run out long before it.
  ASSERT_TRUE(WaitFor([&] { return obs.TotalShown() >= disktest::kPictures; }));
  // The player has nothing left to show: no picture can follow.
  ASSERT_TRUE(WaitFor([&] { return play.player(0)->HasEnded(); }));
  play.Stop();
  std::lock_guard<std::mutex> g(obs.mutex);
  ASSERT_EQ(obs.shown[0].size(), static_cast<size_t>(disktest::kPictures));
  EXPECT_EQ(obs.shown[0][0].pts, disktest::kNoIndexT0 * 1000000);
}

}  // namespace

namespace {

// The handle's seeks on a ".264" file: every channel lands on its own key frame at or
// before the target, whatever the other channels' key frames around it.
TEST(PlaybackBsd, SeekTableLandsEachChannelOnItsKeyFrameAtOrBefore) {
  qortest::ScratchDir dir("bsd_seek_table");
  const PlayRecording rec = MakePlayRecording(dir.path(), "seek.264", SpecFor(Container::kBsd));
  if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
  // Channel c's key frames lie at c x 120 ms + 0, 1000 and 2000 ms.
  struct Case {
    const char* name;
    int32_t ms;
    int key[4];  // index of the key frame each channel shows first
  } cases[] = {
      // Backwards in time, so that catching up after one seek never decodes the picture
      // the next one lands on.
      {"past the last packet", 9000, {2, 2, 2, 2}},
      {"in the last group", 2500, {2, 2, 2, 2}},
      {"another channel's key frame between", 1150, {1, 1, 0, 0}},
      {"on one", 1000, {1, 0, 0, 0}},
      {"before the first key frame", 60, {0, 0, 0, 0}},
  };
  char paths[4][MAX_PATH] = {};
  for (auto& p : paths) std::strncpy(p, rec.path.c_str(), MAX_PATH - 1);
  Observer obs;
  CMulPlay play;
  ASSERT_EQ(play.Open(paths, nullptr, 4, nullptr, 0, 0, 3, 0), 0);
  obs.play = &play;
  play.SetDisplayCallBack(&obs, &Observer::OnDisplay);
  // Each channel shows a few pictures past where it started before the next seek: the
  // decoder takes a frame equal to the one it decoded last for a repeat, so a seek must not
  // land on the picture a channel has just decoded.
  std::array<size_t, 4> before{};
  auto each_shows = [&](size_t n) {
    return WaitFor(
        [&] {
          std::lock_guard<std::mutex> g(obs.mutex);
          for (int ch = 0; ch < 4; ++ch)
            if (obs.shown[ch].size() < before[ch] + n) return false;
          return true;
        });
  };
  play.Play();
  ASSERT_TRUE(each_shows(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    play.Pause(1);
    ASSERT_TRUE(WaitForDuePictures(obs, play.Clock(), PicturesOf(rec, 4)));
    before = ShownCounts<4>(obs);
    play.SetPlayTime(c.ms);
    play.Pause(0);
    ASSERT_TRUE(each_shows(3));
    std::lock_guard<std::mutex> g(obs.mutex);
    for (int ch = 0; ch < 4; ++ch)
      EXPECT_EQ(obs.shown[ch][before[ch]].pts, rec.channels[static_cast<size_t>(ch)].key_pts[static_cast<size_t>(c.key[ch])])
          << "channel " << ch;
  }
  play.Stop();
}

TEST(PlaybackBsd, AOneKeyFrameFileReplaysAfterItsEnd) {
  qortest::ScratchDir dir("bsd_one_key_play");
  PlayRecordingSpec spec = SpecFor(Container::kBsd);
  spec.channels = 1;
  spec.pictures = 10;
  spec.audio = false;
  const PlayRecording rec = MakePlayRecording(dir.path(), "one.264", spec);
  if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
  ASSERT_EQ(rec.channels[0].key_pts.size(), 1u);
  char paths[1][MAX_PATH] = {};
  std::strncpy(paths[0], rec.path.c_str(), MAX_PATH - 1);
  Observer obs;
  CMulPlay play;
  ASSERT_EQ(play.Open(paths, nullptr, 1, nullptr, 0, 0, 3, 0), 0);
  obs.play = &play;
  play.SetDisplayCallBack(&obs, &Observer::OnDisplay);
  play.SetEndCallBack(&obs, &Observer::OnEnd);
  play.Play();
  ASSERT_TRUE(WaitFor([&] { return obs.ends.load() > 0; }));
  ASSERT_EQ(obs.TotalShown(), 10);
  // Back to the start after the end: the only group plays again from its key frame.
  play.SetPlayTime(0);
  ASSERT_TRUE(WaitFor([&] { return obs.TotalShown() >= 20; }));
  play.Stop();
  std::lock_guard<std::mutex> g(obs.mutex);
  EXPECT_EQ(obs.shown[0][10].pts, rec.channels[0].key_pts[0]);
  EXPECT_EQ(obs.shown[0][19].pts, rec.channels[0].picture_pts[9]);
}

TEST(PlaybackBsd, AnAbsurdLastPtsInTheHeadStillEnds) {
  qortest::ScratchDir dir("bsd_absurd");
  PlayRecordingSpec spec = SpecFor(Container::kBsd);
  spec.channels = 1;
  const PlayRecording rec = MakePlayRecording(dir.path(), "absurd.264", spec);
  if (rec.path.empty()) GTEST_FAIL() << "media fixtures missing";
  ASSERT_TRUE(qortest::Patch64(rec.path, bsdtest::kHeadAt + bsdtest::kHeadLastPts, 0x7000000000000000ull));
  char paths[1][MAX_PATH] = {};
  std::strncpy(paths[0], rec.path.c_str(), MAX_PATH - 1);
  Observer obs;
  CMulPlay play;
  ASSERT_EQ(play.Open(paths, nullptr, 1, nullptr, 0, 0, 3, 0), 0);
  MediaFileInfo_t info{};
  ASSERT_EQ(play.GetFileInfo(&info), 0);
  EXPECT_EQ(info.total_seconds, rec.total_seconds);
  obs.play = &play;
  play.SetDisplayCallBack(&obs, &Observer::OnDisplay);
  play.SetEndCallBack(&obs, &Observer::OnEnd);
  play.Play();
  play.SetPlayRate(2);
  ASSERT_TRUE(WaitFor([&] { return obs.ends.load() > 0; }));
  play.Stop();
  EXPECT_EQ(obs.ends.load(), 1);
}

}  // namespace
