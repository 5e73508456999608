// The source calls nothing in the system uses: a step that hands its frame out instead of
// writing it, the snapshot of a source's picture, and the first GPS block of a source.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "media_engine/convert/SrcData.h"
#include "common/BFrameInfo.h"
#include "media_engine/api/Vorpex.h"
#include "tests/media_engine/convert/convert_fixture.h"
#include "tests/support/test_support.h"

using namespace convtest;
using qortest::AccessUnit;

namespace {

TEST(ConvertSources, StepFrameHandsOutInsteadOfWriting) {
  const MemStream s = ColourSource("magenta", 64, 48, 30);
  ASSERT_EQ(s.frames.size(), 30u);
  char paths[1][MAX_PATH] = {};
  std::snprintf(paths[0], MAX_PATH, "%s", AddMemStream("step", s).c_str());
  for (const int32_t reencode : {0, 1}) {
    SCOPED_TRACE(reencode);
    CSrcData data;
    int32_t w[10], h[10];
    ASSERT_EQ(data.Open(paths, 1, reencode, 0, nullptr, nullptr, 0, nullptr, w, h, 0x1), 0);
    data.Seek(0, s.duration_ms);
    int frames = 0, keys = 0;
    const uint8_t* out = nullptr;
    int32_t length = 0, key = 0, position = -1;
    while (data.StepFrame(&out, &length, &key, &position)) {
      ASSERT_NE(out, nullptr);
      ASSERT_GT(length, 4);
      if (frames == 0) {
        EXPECT_NE(key, 0);  // the landed key frame, or the encoder's first frame
        if (!reencode) {
          EXPECT_EQ(std::vector<uint8_t>(out, out + length), s.frames[0].bytes);
        }
      }
      keys += key != 0;
      ++frames;
    }
    // Every picture once, without pacing: the landed one in stream copy, the pictures after
    // it when re-encoding.
    EXPECT_EQ(frames, reencode ? 29 : 30);
    EXPECT_EQ(keys, reencode ? 1 : 2);
    EXPECT_EQ(position, 29 * 40);
  }
  ClearMemStreams();
}

TEST(ConvertSources, SnapshotAndFirstGps) {
  qortest::ScratchDir dir("convert_src");
  const qortest::QorRecording rec = qortest::MakeFixtureRecording();
  ASSERT_FALSE(rec.frames.empty());
  const std::string qor = dir.File("f.qor");
  ASSERT_TRUE(qortest::WriteQorFile(qor, rec));

  CSrcFile never;
  EXPECT_EQ(never.CaptureBMP(dir.File("n.bmp").c_str()), 1);
  GpsInfo_t gps{};
  EXPECT_EQ(never.ReadFirstGPSInfo(100, &gps), 1);

  CSrcFile src;
  ASSERT_EQ(src.Open(0, qor.c_str(), 1, nullptr, 0), 0);
  const std::string bmp = dir.File("s.bmp");
  EXPECT_EQ(src.CaptureBMP(bmp.c_str()), 0);
  const std::vector<uint8_t> b = qortest::ReadFileBytes(bmp);
  ASSERT_GT(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(b.size(), 54u + 352 * 288 * 3);

  // The first side-data frame with a GPS block, whatever its status: channel 0's first
  // record (void) comes after its 13th picture.
  EXPECT_EQ(src.ReadFirstGPSInfo(5, &gps), 1);
  src.Close();
  ASSERT_EQ(src.Open(0, qor.c_str(), 1, nullptr, 0), 0);
  ASSERT_EQ(src.ReadFirstGPSInfo(100, &gps), 0);
  EXPECT_EQ(gps.status, 'V');
  EXPECT_EQ(gps.lat_deg, 40);
  EXPECT_EQ(gps.heading, 9000);
}

}  // namespace
