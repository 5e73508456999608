// A rate change between backward play (a negative rate) and forward play (zero or a positive
// rate) empties both queues of every player, since frames read for one are no use to the
// other; a change within the same direction keeps what the queues hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media_engine/play/MulPlay.h"
#include "media_engine/play/Player.h"
#include "tests/media_engine/play/play_fixture.h"
#include "tests/support/test_support.h"

namespace {

TEST(RateChange, OnlyAChangeOfDirectionEmptiesTheQueues) {
  qortest::ScratchDir dir("rate-change");
  playtest::PlayRecordingSpec spec;
  spec.channels = 2;
  spec.pictures = 40;
  const playtest::PlayRecording rec = playtest::MakePlayRecording(dir.path(), "rate.qor", spec);
  ASSERT_FALSE(rec.path.empty()) << "media fixtures missing";

  struct Case {
    int from, to;
    bool emptied;
  };
  const Case cases[] = {
      {0, -2, true},  {-2, 1, true},  {-1, 0, true},  {3, -4, true},    // the direction changes
      {1, 2, false},  {-2, -4, false}, {0, 5, false}, {4, 0, false},     // it stays
      {-3, -3, false},                                                   // no change at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rate " + std::to_string(c.from) + " -> " + std::to_string(c.to));
    CMulPlay play;
    char paths[2][MAX_PATH] = {};
    for (auto& path : paths) std::strncpy(path, rec.path.c_str(), MAX_PATH - 1);
    ASSERT_EQ(play.Open(paths, nullptr, 2, nullptr, 0, 0, 3, 0), 0);
    ASSERT_EQ(play.PlayerCount(), 2);
    play.SetPlayRate(c.from);
    // The first pictures read ahead (no channel thread runs): pictures queued in both
    // players, sound in channel 0's.
    play.PlayFirstFrame();
    int64_t sound_pts = 0;
    ASSERT_TRUE(play.player(0)->QueueHoldsPicture());
    ASSERT_TRUE(play.player(1)->QueueHoldsPicture());
    ASSERT_TRUE(play.player(0)->OldestQueuedAudio(&sound_pts));

    EXPECT_EQ(play.SetPlayRate(c.to), 0);
    EXPECT_EQ(play.Rate(), c.to);
    EXPECT_EQ(play.player(0)->QueueHoldsPicture(), !c.emptied);
    EXPECT_EQ(play.player(1)->QueueHoldsPicture(), !c.emptied);
    EXPECT_EQ(play.player(0)->OldestQueuedAudio(&sound_pts), !c.emptied);
    play.Close();
  }
}

}  // namespace
