// The verdict a player draws over the pictures of a recording whose frames carry the
// recorder's stamp: with the watermark switch on, "WaterMark: Valid" (white) for a frame whose
// stamp holds and "WaterMark: UnValid" (red) for one whose stamp does not; a recording without
// a watermark leaves the verdict as it stands; with the switch off the verdict is cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_engine/api/display_target.h"
#include "media_engine/play/MulPlay.h"
#include "media_engine/play/PlaySwitches.h"
#include "media_engine/play/Player.h"
#include "media_engine/play/WaterMark.h"
#include "tests/media_engine/asf/asf_fixture.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kUserDataBytes = 108;
constexpr int kWatermarkByte = 98;  // the terminal information's byte 90: bit 0 flags a watermark

// A software display target (no formats of its own): it is handed the finished 24-bit picture,
// text drawn, at the picture's own size.
struct PictureTarget {
  QorWindow window{};
  std::vector<uint8_t> last;  // BGR24 rows, width x 3 bytes each
  int32_t width = 0, height = 0;

  PictureTarget() {
    window.user = this;
    window.present = [](QorWindow* w, const QorCanvas* c, const QorRect*) -> int32_t {
      auto* self = static_cast<PictureTarget*>(w->user);
      if (c->format != QOR_PIXEL_BGR24) return -1;
      self->width = c->width;
      self->height = c->height;
      self->last.clear();
      for (int32_t y = 0; y < c->height; ++y) {
        const uint8_t* row = c->pixels + static_cast<int64_t>(y) * c->stride;
        self->last.insert(self->last.end(), row, row + c->width * 3);
      }
      return 0;
    };
    window.post_message = [](QorWindow*, uint32_t, WPARAM, LPARAM) -> int32_t { return 0; };
    window.get_size = [](QorWindow*, int32_t* w, int32_t* h) -> int32_t {
      *w = 352 + 2;  // the picture unscaled: the window less two pixels each way
      *h = 288 + 2;
      return 0;
    };
  }
};

// A recorder's stamp over the last four bytes of a frame of `length` bytes. Found through
// the check itself, so the test repeats none of the stamp's secret: the check mixes the
// stamp with a value of the length alone, and compares three bytes with a tag.
class Stamper {
 public:
  Stamper() {
    uint8_t probe[4] = {};
    for (uint32_t s = 0; s <= 0xFFFFFFu && !found_; ++s) {
      Put(probe, s);
      found_ = CheckWaterMark(probe, 4);
    }
    tag_ = WaterMarkValue(probe, 4);
  }
  bool found() const { return found_; }
  // Appends a stamp that holds.
  void Stamp(std::vector<uint8_t>* frame) const {
    const int32_t length = static_cast<int32_t>(frame->size()) + 4;
    frame->resize(frame->size() + 4, 0);
    const uint32_t of_length = WaterMarkValue(frame->data(), length);  // the stamp is still 0
    Put(frame->data() + length - 4, tag_ ^ of_length);
  }

 private:
  static void Put(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  bool found_ = false;
  uint32_t tag_ = 0;
};

// One ASF recording; every picture stamped when `stamper` is given.
std::string WriteRecording(const std::string& path, bool watermarked, const Stamper* stamper) {
  asftest::AsfRecordingSpec spec;
  spec.user_data = asftest::UserData(kUserDataBytes);
  if (watermarked) spec.user_data[kWatermarkByte] |= 1;
  asftest::SlotCalls calls = asftest::TableCalls();
  if (stamper) {
    const auto write = calls.write;
    calls.write = [stamper, write](const FrameInfo_t* info, const uint8_t* bytes) {
      if (info->FrameType > 2) return write(info, bytes);  // sound and side data
      std::vector<uint8_t> frame(bytes, bytes + info->Length);
      stamper->Stamp(&frame);
      FrameInfo_t stamped = *info;
      stamped.Length = static_cast<uint32_t>(frame.size());
      return write(&stamped, frame.data());
    };
  }
  return asftest::WriteAsfRecording(path, spec, calls).path;
}

class WatermarkVerdict : public ::testing::Test {
 protected:
  void TearDown() override { SetWaterMarkSwitch(0); }

  // The last of the recording's first pictures as `player` shows them.
  static std::vector<uint8_t> FirstPicture(CPlayer* player, PictureTarget* target, const std::string& path) {
    player->Close();
    target->last.clear();
    EXPECT_EQ(player->Open(0, path.c_str(), &target->window, nullptr, 0, 0, 3, 0), 0) << path;
    target->width = 0;
    // The first pictures, shown whether or not the player showed one before.
    player->ShowFirstFrame(0);
    EXPECT_EQ(target->width, 352) << path;
    return target->last;
  }

  struct Difference {
    int changed = 0, white = 0, red = 0;
  };
  // Where a picture differs from the same picture without any text, and in which colours.
  static Difference Compare(const std::vector<uint8_t>& shown, const std::vector<uint8_t>& plain) {
    Difference d;
    if (shown.size() != plain.size()) return Difference{-1, 0, 0};
    for (size_t i = 0; i + 2 < shown.size(); i += 3) {
      if (std::memcmp(&shown[i], &plain[i], 3) == 0) continue;
      ++d.changed;
      const int b = shown[i], g = shown[i + 1], r = shown[i + 2];
      if (b > 215 && g > 215 && r > 215) ++d.white;
      if (r > 215 && b < 40 && g < 40) ++d.red;
    }
    return d;
  }

  qortest::ScratchDir dir_{"watermark"};
  CMulPlay handle_;
};

TEST_F(WatermarkVerdict, ValidUnValidLeftAloneAndCleared) {
  const Stamper stamper;
  ASSERT_TRUE(stamper.found());
  const std::string stamped = WriteRecording(dir_.File("stamped.asf"), true, &stamper);
  const std::string unstamped = WriteRecording(dir_.File("unstamped.asf"), true, nullptr);
  const std::string plain = WriteRecording(dir_.File("plain.asf"), false, &stamper);
  ASSERT_FALSE(stamped.empty() || unstamped.empty() || plain.empty()) << "media fixtures missing";

  // Each recording's first picture without any text, from a player of its own.
  PictureTarget bare_target;
  CPlayer bare(&handle_, 1);
  const std::vector<uint8_t> bare_stamped = FirstPicture(&bare, &bare_target, stamped);
  const std::vector<uint8_t> bare_unstamped = FirstPicture(&bare, &bare_target, unstamped);
  const std::vector<uint8_t> bare_plain = FirstPicture(&bare, &bare_target, plain);
  ASSERT_FALSE(bare_stamped.empty());

  // One player through every case in turn: its verdict carries from one recording to the next.
  PictureTarget target;
  CPlayer player(&handle_, 0);
  SetWaterMarkSwitch(1);
  Difference d = Compare(FirstPicture(&player, &target, stamped), bare_stamped);
  EXPECT_GT(d.white, 20) << "Valid, in white";
  EXPECT_EQ(d.red, 0);

  d = Compare(FirstPicture(&player, &target, unstamped), bare_unstamped);
  EXPECT_GT(d.red, 20) << "UnValid, in red";
  EXPECT_EQ(d.white, 0);

  // No watermark: the verdict of the recording before stays.
  d = Compare(FirstPicture(&player, &target, plain), bare_plain);
  EXPECT_GT(d.red, 20) << "the verdict left as it stood";
  EXPECT_EQ(d.white, 0);

  // Switched off: no verdict, whatever the recording.
  SetWaterMarkSwitch(0);
  d = Compare(FirstPicture(&player, &target, stamped), bare_stamped);
  EXPECT_EQ(d.changed, 0);
}

}  // namespace
