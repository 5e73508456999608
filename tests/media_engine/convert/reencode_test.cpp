// Re-encoding: the mosaic's grid and tile places (a colour per channel, empty tiles zero),
// pictures close to the sources' own decoding, a picture that changes size scaled into its
// tile, the refusals, and the pacing to 25 frames per second.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "media_engine/RFile/RecFile.h"
#include "tests/media_engine/convert/convert_fixture.h"
#include "tests/support/test_support.h"

using namespace convtest;
using qortest::AccessUnit;

namespace {

const char* const kColours[10] = {"red", "green", "blue", "yellow", "cyan", "magenta", "white", "gray", "orange", "purple"};

struct Yuv {
  double y, u, v;
};

// Every picture of a file or stream as 8-bit 4:2:0, w x h.
std::vector<std::vector<uint8_t>> DecodeAll(const std::string& path, int w, int h) {
  std::string raw;
  qortest::RunCapture("ffmpeg -hide_banner -v error -i '" + path + "' -f rawvideo -pix_fmt yuv420p -", &raw);
  const size_t frame = static_cast<size_t>(w) * h * 3 / 2;
  std::vector<std::vector<uint8_t>> frames;
  for (size_t at = 0; at + frame <= raw.size(); at += frame)
    frames.emplace_back(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + frame));
  return frames;
}

// Mean of the middle half of a w x h area at (x, y) of a W x H picture, per plane.
Yuv Mean(const std::vector<uint8_t>& pic, int W, int H, int x, int y, int w, int h) {
  auto plane_mean = [&](const uint8_t* p, int stride, int px, int py, int pw, int ph) {
    double sum = 0;
    int n = 0;
    for (int r = py + ph / 4; r < py + ph * 3 / 4; ++r)
      for (int c = px + pw / 4; c < px + pw * 3 / 4; ++c, ++n) sum += p[r * stride + c];
    return n ? sum / n : -1;
  };
  const uint8_t* Y = pic.data();
  const uint8_t* U = Y + W * H;
  const uint8_t* V = U + (W / 2) * (H / 2);
  return Yuv{plane_mean(Y, W, x, y, w, h), plane_mean(U, W / 2, x / 2, y / 2, w / 2, h / 2),
             plane_mean(V, W / 2, x / 2, y / 2, w / 2, h / 2)};
}

void ExpectNear(const Yuv& got, const Yuv& want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got.y, want.y, tolerance) << what << " Y";
  EXPECT_NEAR(got.u, want.u, tolerance) << what << " U";
  EXPECT_NEAR(got.v, want.v, tolerance) << what << " V";
}

// The colour of a solid stream as its own decoder gives it.
Yuv ColourOf(const std::string& colour, int w, int h, int frames) {
  qortest::ScratchDir dir("colour_" + colour);
  const std::vector<uint8_t> s = ColourStream(colour, w, h, frames);
  const std::string p = dir.File("c.264");
  qortest::WriteFileBytes(p, s);
  const auto pics = DecodeAll(p, w, h);
  return pics.empty() ? Yuv{-1, -1, -1} : Mean(pics[0], w, h, 0, 0, w, h);
}

TEST(Reencode, GridTilesAndEmptyTiles) {
  constexpr int kW = 176, kH = 144, kFrames = 30;
  qortest::ScratchDir dir("reencode_grid");
  std::vector<std::string> paths;
  std::vector<Yuv> want;
  for (int c = 0; c < 10; ++c) {
    paths.push_back(AddMemStream(kColours[c], ColourSource(kColours[c], kW, kH, kFrames)));
    want.push_back(ColourOf(kColours[c], kW, kH, kFrames));
    ASSERT_GE(want.back().y, 0) << kColours[c];
  }
  struct Case {
    int sources, rows, columns;
  };
  for (const Case& c : {Case{1, 1, 1}, Case{2, 1, 2}, Case{3, 2, 2}, Case{4, 2, 2}, Case{7, 3, 3}, Case{10, 3, 3}}) {
    SCOPED_TRACE(std::to_string(c.sources) + " sources");
    const std::string out = dir.File("grid" + std::to_string(c.sources) + ".avi");
    const RunResult r = Convert(paths, c.sources, 1, 0, (1u << c.sources) - 1, 0, (kFrames - 1) * 40, out);
    ASSERT_EQ(r.open, 0);
    ASSERT_FALSE(r.reports.empty());
    EXPECT_EQ(r.reports.back().kind, 1);
    const int W = c.columns * kW, H = c.rows * kH;
    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    EXPECT_EQ(f.U32(64), static_cast<uint32_t>(W));
    EXPECT_EQ(f.U32(68), static_cast<uint32_t>(H));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f.header[112]), 4), "xvid");
    // The seek takes the first picture, the first step writes nothing, each later one a
    // picture.
    EXPECT_EQ(f.Video().size(), static_cast<size_t>(kFrames - 2));
    EXPECT_EQ(f.index.empty() ? 0u : f.index[0].flags, 0x10u);
    EXPECT_EQ(Probe(out, "v:0", "codec_name,width,height,nb_read_packets"),
              "mpeg4," + std::to_string(W) + "," + std::to_string(H) + "," + std::to_string(kFrames - 2));
    EXPECT_EQ(DecodeErrors(out), "");
    const auto pics = DecodeAll(out, W, H);
    ASSERT_EQ(pics.size(), static_cast<size_t>(kFrames - 2));
    for (int t = 0; t < c.rows * c.columns; ++t) {
      const Yuv got = Mean(pics[10], W, H, (t % c.columns) * kW, (t / c.columns) * kH, kW, kH);
      if (t < c.sources)
        ExpectNear(got, want[static_cast<size_t>(t)], 3, std::string("tile ") + kColours[t]);
      else
        ExpectNear(got, Yuv{0, 0, 0}, 3, "empty tile " + std::to_string(t));
    }
  }
  ClearMemStreams();
}

// Pictures of a size that is no multiple of 16, side by side: each tile shows its source's
// pictures as the source's own decoder gives them.
TEST(Reencode, PicturesCloseToTheSources) {
  const std::vector<uint8_t> stream = qortest::ReadFixture("h264_330x242.264");
  const std::vector<AccessUnit> units = Units(stream);
  ASSERT_EQ(units.size(), 25u);
  qortest::ScratchDir dir("reencode_close");
  MemStream s;
  s.frames = VideoFrames(units, kPts0);
  s.duration_ms = 24 * 40;
  const std::string a = AddMemStream("a", s);
  for (MemFrame& m : s.frames) m.pts += 10000;  // the second source a little later
  const std::string b = AddMemStream("b", s);
  const std::string out = dir.File("c.avi");
  const RunResult r = Convert({a, b}, 2, 1, 0, 0x3, 0, s.duration_ms, out);
  ClearMemStreams();
  ASSERT_EQ(r.open, 0);
  EXPECT_EQ(r.widths[1], 330);
  EXPECT_EQ(r.heights[1], 242);
  const std::string src = dir.File("s.264");
  qortest::WriteFileBytes(src, stream);
  const auto want = DecodeAll(src, 330, 242);
  const auto got = DecodeAll(out, 660, 242);
  ASSERT_EQ(want.size(), 25u);
  ASSERT_EQ(got.size(), 23u);
  // Output picture j holds the pictures of step j + 2: source frame j + 2 in both tiles.
  for (size_t j = 0; j < got.size(); j += 5) {
    const std::vector<uint8_t>& w = want[j + 2];
    for (int tile = 0; tile < 2; ++tile) {
      double diff = 0;
      for (int y = 0; y < 242; ++y)
        for (int x = 0; x < 330; ++x) diff += std::abs(int(got[j][y * 660 + tile * 330 + x]) - int(w[y * 330 + x]));
      double cdiff = 0;
      const uint8_t* gu = got[j].data() + 660 * 242;
      const uint8_t* wu = w.data() + 330 * 242;
      for (int y = 0; y < 121; ++y)
        for (int x = 0; x < 165; ++x) cdiff += std::abs(int(gu[y * 330 + tile * 165 + x]) - int(wu[y * 165 + x]));
      EXPECT_LT(diff / (330 * 242), 3.0) << "picture " << j << " tile " << tile;
      EXPECT_LT(cdiff / (165 * 121), 3.0) << "picture " << j << " tile " << tile;
    }
  }
}

// A picture that grows mid-run is scaled into its tile: its neighbours keep theirs.
TEST(Reencode, SizeChangeScaledIntoItsTile) {
  constexpr int kW = 88, kH = 72;
  qortest::ScratchDir dir("reencode_size");
  std::vector<uint8_t> joined = ColourStream("red", kW, kH, 25);
  const std::vector<uint8_t> grown = ColourStream("blue", 2 * kW, 2 * kH, 25);
  ASSERT_FALSE(joined.empty());
  ASSERT_FALSE(grown.empty());
  joined.insert(joined.end(), grown.begin(), grown.end());
  MemStream changing;
  changing.frames = VideoFrames(Units(joined), kPts0);
  changing.duration_ms = 49 * 40;
  const std::string p0 = AddMemStream("green", ColourSource("green", kW, kH, 50));
  const std::string p1 = AddMemStream("changing", changing);
  const std::string p2 = AddMemStream("yellow", ColourSource("yellow", kW, kH, 50));
  const std::string out = dir.File("s.avi");
  const RunResult r = Convert({p0, p1, p2}, 3, 1, 0, 0x7, 0, changing.duration_ms, out);
  ClearMemStreams();
  ASSERT_EQ(r.open, 0);
  const auto pics = DecodeAll(out, 2 * kW, 2 * kH);
  ASSERT_EQ(pics.size(), 48u);
  const Yuv blue = ColourOf("blue", 2 * kW, 2 * kH, 25);
  const Yuv red = ColourOf("red", kW, kH, 25);
  const Yuv green = ColourOf("green", kW, kH, 50);
  const Yuv yellow = ColourOf("yellow", kW, kH, 50);
  for (const size_t j : {size_t{10}, size_t{40}}) {
    const std::vector<uint8_t>& pic = pics[j];
    ExpectNear(Mean(pic, 2 * kW, 2 * kH, 0, 0, kW, kH), green, 3, "tile 0 at " + std::to_string(j));
    ExpectNear(Mean(pic, 2 * kW, 2 * kH, kW, 0, kW, kH), j < 20 ? red : blue, 3, "tile 1 at " + std::to_string(j));
    ExpectNear(Mean(pic, 2 * kW, 2 * kH, 0, kH, kW, kH), yellow, 3, "tile 2 at " + std::to_string(j));
    ExpectNear(Mean(pic, 2 * kW, 2 * kH, kW, kH, kW, kH), Yuv{0, 0, 0}, 3, "tile 3 at " + std::to_string(j));
  }
  // The whole tile is the grown picture, edges included.
  const std::vector<uint8_t>& last = pics.back();
  for (int y = 2; y < kH - 2; y += 7)
    for (int x = kW + 2; x < 2 * kW - 2; x += 7) ASSERT_NEAR(last[y * 2 * kW + x], blue.y, 4) << x << "," << y;
}

TEST(Reencode, Refusals) {
  qortest::ScratchDir dir("reencode_refuse");
  const std::string small = AddMemStream("small", ColourSource("red", 88, 72, 5));
  const std::string big = AddMemStream("big", ColourSource("red", 176, 144, 5));
  const std::string wide = AddMemStream("wide", ColourSource("red", 4100, 16, 3));
  MemStream garbage;
  garbage.frames = {MemFrame{kPacketKeyVideo, kPts0, std::vector<uint8_t>(200, 0x17)},
                    MemFrame{kPacketVideo, kPts0 + 40000, std::vector<uint8_t>(200, 0x23)}};
  const std::string none = AddMemStream("nopicture", garbage);
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    int32_t count;
    int32_t reencode;
    int32_t open;
  };
  const Case cases[] = {
      {"sizes differ", {small, big}, 2, 1, 1},
      {"sizes differ, stream copy", {small, big}, 2, 0, 0},
      {"mosaic wider than 8191", {wide, wide}, 2, 1, 1},
      {"one source 4100 wide", {wide}, 1, 1, 0},
      {"no picture", {none}, 1, 1, 1},
      {"no picture, stream copy", {none}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const RunResult r = Convert(c.paths, c.count, c.reencode, 0, (1u << c.count) - 1, 0, 0, dir.File("r.avi"));
    EXPECT_EQ(r.open, c.open) << c.name;
  }

  // A QOR recording's HEVC channel is decoded as H.264 (only disk recordings carry the
  // flag): no picture, so re-encoding refuses it.
  const std::vector<AccessUnit> hevc = Units(qortest::ReadFixture("hevc_352x288.265"), true);
  ASSERT_FALSE(hevc.empty());
  const std::string qor = dir.File("hevc.qor");
  ASSERT_TRUE(qortest::WriteQorFile(qor, ConvertRecording(hevc, false)));
  EXPECT_EQ(Convert({qor}, 1, 1, 0, 0x1, 0, 0, dir.File("q.avi")).open, 1);
  ClearMemStreams();
}

// Pacing: one picture per 40 ms of reference time, the remainder carried; a jump beyond
// the largest gap gives one picture; time going back ends the run as finished.
TEST(Reencode, Pacing) {
  const std::vector<AccessUnit> units = Units(ColourStream("gray", 64, 48, 25));
  ASSERT_EQ(units.size(), 25u);
  qortest::ScratchDir dir("reencode_pacing");
  auto ms = [](std::initializer_list<int64_t> list) {
    std::vector<int64_t> pts;
    for (int64_t m : list) pts.push_back(kPts0 + m * 1000);
    return pts;
  };
  struct Case {
    const char* name;
    std::vector<int64_t> pts;
    size_t pictures;
  };
  // The seek takes the first picture and the first step writes nothing: counting starts
  // at the third picture.
  const Case cases[] = {
      {"25 per second", ms({0, 40, 80, 120, 160}), 3},
      {"120 ms apart", ms({0, 120, 240, 360}), 6},
      {"60 ms apart: the remainder carried", ms({0, 60, 120, 180, 240}), 4},
      {"a 7 s hole", ms({0, 40, 7040, 7080}), 2},
      {"time going back", ms({0, 40, 80, 120, 80, 160, 200}), 2},
  };
  for (const Case& c : cases) {
    MemStream s;
    s.frames = VideoFramesAt(units, c.pts);
    s.duration_ms = static_cast<int32_t>((c.pts.back() - c.pts.front()) / 1000);
    const std::string path = AddMemStream("pace", s);
    const std::string out = dir.File("p.avi");
    const RunResult r = Convert({path}, 1, 1, 0, 0x1, 0, s.duration_ms, out, 5000);
    ASSERT_EQ(r.open, 0) << c.name;
    ASSERT_FALSE(r.reports.empty()) << c.name;
    EXPECT_EQ(r.reports.back().kind, 1) << c.name;
    const AviFile f = ReadAvi(out);
    ExpectConsistent(f);
    EXPECT_EQ(f.Video().size(), c.pictures) << c.name;
  }
  ClearMemStreams();
}

}  // namespace
