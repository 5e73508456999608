#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media_engine/decode/FFmpegVideoDecoder.h"
#include "media_engine/decode/Snapshot.h"
#include "media_engine/render/ColorConvert.h"
#include "media_engine/render/Renderer.h"
#include "tests/media_engine/decode/stream_frames.h"
#include "tests/support/test_support.h"

namespace {

using qortest::StreamFrame;

constexpr uint32_t kKeyTag = 0x63643000u;
constexpr uint32_t kOtherTag = 0x63643100u;

struct Picture {
  std::string sum;
  std::vector<uint8_t> y, u, v;
  int width = 0, height = 0;
};

// What a decoder hands out: every picture, and every picture-size notice.
struct Recorder {
  std::vector<Picture> pictures;
  std::vector<std::pair<int, int>> notices;
  bool keep_planes = false;
  const uint8_t* last_y = nullptr;  // the luma plane of the last picture handed out

  static void OnPicture(const uint8_t* y, int32_t ys, const uint8_t* u, const uint8_t* v, int32_t uvs, int32_t w,
                        int32_t h, uint32_t, uint32_t, uint32_t, void* user) {
    auto* self = static_cast<Recorder*>(user);
    self->last_y = y;
    Picture p;
    p.sum = qortest::PlaneSum(y, ys, u, v, uvs, w, h);
    p.width = w;
    p.height = h;
    if (self->keep_planes) {
      const int cw = (w + 1) / 2, ch = (h + 1) / 2;
      for (int r = 0; r < h; ++r) p.y.insert(p.y.end(), y + r * ys, y + r * ys + w);
      for (int r = 0; r < ch; ++r) p.u.insert(p.u.end(), u + r * uvs, u + r * uvs + cw);
      for (int r = 0; r < ch; ++r) p.v.insert(p.v.end(), v + r * uvs, v + r * uvs + cw);
    }
    self->pictures.push_back(std::move(p));
  }
  static void OnSize(void* user, int32_t w, int32_t h) { static_cast<Recorder*>(user)->notices.emplace_back(w, h); }
};

std::unique_ptr<CVDEC> MakeDecoder(AVCodecID id, Recorder* rec) {
  std::unique_ptr<CVDEC> dec(id == AV_CODEC_ID_HEVC ? static_cast<CVDEC*>(new CVDECHis265)
                                                     : static_cast<CVDEC*>(new CVDECHis));
  EXPECT_EQ(dec->Init(), 1);
  dec->SetDecodeCallBack(&Recorder::OnPicture, rec);
  dec->SetSizeNotice(&Recorder::OnSize, rec);
  return dec;
}

// Presents a frame as the player does: in a buffer with room for FFmpeg's padding, the
// first four bytes overwritten by a recorder marker the decoder must replace. `ahead`
// decodes it ahead of its time instead.
int Present(CVDEC* dec, const StreamFrame& f, uint32_t pts, std::vector<uint8_t>* buffer, bool ahead = false) {
  buffer->assign(f.data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0xAB);
  std::memcpy(buffer->data(), f.data.data(), f.data.size());
  std::memset(buffer->data(), 0xEE, 4);
  const uint32_t tag = f.key ? kKeyTag : kOtherTag;
  const int32_t length = static_cast<int32_t>(f.data.size()), capacity = static_cast<int32_t>(buffer->size());
  return ahead ? dec->DecodeAhead(tag, buffer->data(), length, capacity, pts, 0)
               : dec->Decode(tag, buffer->data(), length, capacity, pts, 0);
}

std::vector<StreamFrame> LoadFrames(AVCodecID id, const std::string& name) {
  const std::vector<uint8_t> bytes = qortest::ReadFixture(name);
  EXPECT_FALSE(bytes.empty()) << name;
  return qortest::SplitAnnexB(id, bytes);
}

struct StreamCase {
  const char* file;
  AVCodecID codec;
  std::vector<std::pair<int, int>> notices;
};

class DecodeMatchesFFmpeg : public ::testing::TestWithParam<StreamCase> {};

// Every picture equals FFmpeg's own decode of the same units, and the size is announced for
// the first key-frame picture of every size.
TEST_P(DecodeMatchesFFmpeg, PlaneChecksums) {
  const StreamCase& c = GetParam();
  const std::vector<StreamFrame> frames = LoadFrames(c.codec, c.file);
  ASSERT_GT(frames.size(), 5u);
  ASSERT_TRUE(frames[0].key);
  const std::vector<std::string> expected = qortest::ReferenceSums(c.codec, frames);

  Recorder rec;
  auto dec = MakeDecoder(c.codec, &rec);
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(Present(dec.get(), frames[i], static_cast<uint32_t>(1000 + i * 40000), &buffer), 1) << i;

  ASSERT_EQ(rec.pictures.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rec.pictures[i].sum, expected[i]) << "picture " << i;
  EXPECT_EQ(rec.notices, c.notices);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DecodeMatchesFFmpeg,
    ::testing::Values(StreamCase{"h264_352x288.264", AV_CODEC_ID_H264, {{352, 288}}},
                      StreamCase{"hevc_352x288.265", AV_CODEC_ID_HEVC, {{352, 288}}},
                      StreamCase{"h264_330x242.264", AV_CODEC_ID_H264, {{330, 242}}},
                      StreamCase{"h264_sizechange.264", AV_CODEC_ID_H264, {{352, 288}, {176, 144}}},
                      StreamCase{"h264_422_176x144.264", AV_CODEC_ID_H264, {{176, 144}}},
                      StreamCase{"hevc_10bit_176x144.265", AV_CODEC_ID_HEVC, {{176, 144}}}));

// A stream that starts with P-frames: they are dropped until the key frame, which is then
// decoded and announced; the pictures equal FFmpeg's decode from that key frame on.
TEST(VideoDecoder, StreamStartingWithPFramesWaitsForKeyFrame) {
  for (AVCodecID id : {AV_CODEC_ID_H264, AV_CODEC_ID_HEVC}) {
    const std::vector<StreamFrame> frames =
        LoadFrames(id, id == AV_CODEC_ID_H264 ? "h264_352x288.264" : "hevc_352x288.265");
    ASSERT_GE(frames.size(), 50u);
    ASSERT_TRUE(frames[25].key);
    ASSERT_FALSE(frames[22].key);
    Recorder rec;
    auto dec = MakeDecoder(id, &rec);
    std::vector<uint8_t> buffer;
    for (size_t i = 22; i < 25; ++i) EXPECT_EQ(Present(dec.get(), frames[i], static_cast<uint32_t>(i), &buffer), 0);
    EXPECT_TRUE(rec.notices.empty());
    for (size_t i = 25; i < frames.size(); ++i)
      EXPECT_EQ(Present(dec.get(), frames[i], static_cast<uint32_t>(i), &buffer), 1);
    const std::vector<std::string> expected = qortest::ReferenceSums(id, frames, 25);
    ASSERT_EQ(rec.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rec.pictures[i].sum, expected[i]) << i;
    EXPECT_EQ(rec.notices, (std::vector<std::pair<int, int>>{{352, 288}}));
  }
}

// A stream with B pictures: the decoder holds some pictures back; at the end of the stream
// they come out one by one, kept until shown, and every picture equals FFmpeg's decode. A
// frame after the drain, or in the middle of it, starts the decoder afresh.
TEST(VideoDecoder, HeldPicturesComeOutAtTheEndOfTheStream) {
  const std::vector<StreamFrame> frames = LoadFrames(AV_CODEC_ID_HEVC, "hevc_b_176x144.265");
  ASSERT_GE(frames.size(), 30u) << "media fixtures missing";
  const std::vector<std::string> expected = qortest::ReferenceSums(AV_CODEC_ID_HEVC, frames);
  ASSERT_EQ(expected.size(), frames.size());
  Recorder rec;
  auto dec = MakeDecoder(AV_CODEC_ID_HEVC, &rec);
  std::vector<uint8_t> buffer;
  uint32_t pts = 0;
  for (const bool stop_midway : {false, true, false}) {
    SCOPED_TRACE(stop_midway ? "played again, stopped in the drain" : "played to the end");
    rec.pictures.clear();
    for (const StreamFrame& f : frames) EXPECT_EQ(Present(dec.get(), f, ++pts, &buffer), 1);
    const size_t held = frames.size() - rec.pictures.size();
    EXPECT_GT(held, 0u);
    size_t drained = 0;
    while (dec->DrainAhead(kOtherTag, ++pts, 0)) {
      EXPECT_EQ(rec.pictures.size(), frames.size() - held + drained) << "kept until shown";
      EXPECT_TRUE(dec->ShowDecoded());
      ++drained;
      if (stop_midway) break;
    }
    if (stop_midway) {
      // A seek during the drain: the kept picture is dropped, the next frames start anew.
      dec->DropDecoded();
      continue;
    }
    EXPECT_EQ(drained, held);
    ASSERT_EQ(rec.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rec.pictures[i].sum, expected[i]) << i;
  }
}

TEST(VideoDecoder, RepeatedFrameIsDecodedOnce) {
  const std::vector<StreamFrame> frames = LoadFrames(AV_CODEC_ID_H264, "h264_176x144.264");
  ASSERT_GE(frames.size(), 3u) << "media fixtures missing";
  Recorder rec;
  auto dec = MakeDecoder(AV_CODEC_ID_H264, &rec);
  std::vector<uint8_t> buffer;
  EXPECT_EQ(Present(dec.get(), frames[0], 7, &buffer), 1);
  EXPECT_EQ(Present(dec.get(), frames[0], 7, &buffer), 0);  // same tag and pts
  EXPECT_EQ(Present(dec.get(), frames[1], 8, &buffer), 1);
  EXPECT_EQ(rec.pictures.size(), 2u);
  // After a seek back to it, the same key frame is decoded again.
  dec->ForgetLastFrame();
  EXPECT_EQ(Present(dec.get(), frames[1], 8, &buffer), 1);
  dec->ForgetLastFrame();
  EXPECT_EQ(Present(dec.get(), frames[0], 7, &buffer), 1);
  EXPECT_EQ(rec.pictures.size(), 4u);
}

// Decoded ahead and dropped unseen (a seek came first): handed in again, a key frame is
// decoded and shown; any other frame is still a repeat, since decoding it a second time
// would predict it from itself.
TEST(VideoDecoder, KeyFrameDroppedUnseenIsDecodedAgain) {
  const std::vector<StreamFrame> frames = LoadFrames(AV_CODEC_ID_H264, "h264_176x144.264");
  ASSERT_GE(frames.size(), 3u) << "media fixtures missing";
  ASSERT_TRUE(frames[0].key);
  ASSERT_FALSE(frames[1].key);
  Recorder rec;
  auto dec = MakeDecoder(AV_CODEC_ID_H264, &rec);
  std::vector<uint8_t> buffer;
  auto ahead = [&](size_t i, uint32_t pts) { return Present(dec.get(), frames[i], pts, &buffer, true); };
  ASSERT_EQ(ahead(0, 7), 1);
  dec->DropDecoded();
  EXPECT_TRUE(rec.pictures.empty());
  EXPECT_EQ(Present(dec.get(), frames[0], 7, &buffer), 1);
  ASSERT_EQ(rec.pictures.size(), 1u);

  ASSERT_EQ(ahead(1, 8), 1);
  dec->DropDecoded();
  EXPECT_EQ(Present(dec.get(), frames[1], 8, &buffer), 0);
  // Shown, a key frame stays a repeat as before.
  ASSERT_EQ(ahead(0, 7), 1);
  EXPECT_TRUE(dec->ShowDecoded());
  dec->DropDecoded();
  EXPECT_EQ(Present(dec.get(), frames[0], 7, &buffer), 0);
  EXPECT_EQ(rec.pictures.size(), 2u);
  const std::vector<std::string> expected = qortest::ReferenceSums(AV_CODEC_ID_H264, frames);
  EXPECT_EQ(rec.pictures[0].sum, expected[0]);
  EXPECT_EQ(rec.pictures[1].sum, expected[0]);
}

// Frames too short, too long for their buffer, corrupt, or given to a decoder that never
// initialised: each gives 0 (or is survived) and the next good frame decodes.
TEST(VideoDecoder, BadFramesGetACleanResult) {
  const std::vector<StreamFrame> frames = LoadFrames(AV_CODEC_ID_H264, "h264_176x144.264");
  ASSERT_GE(frames.size(), 3u) << "media fixtures missing";
  Recorder rec;
  auto dec = MakeDecoder(AV_CODEC_ID_H264, &rec);
  std::vector<uint8_t> small = {0, 0, 0, 1};
  EXPECT_EQ(dec->Decode(kKeyTag, small.data(), 4, 4, 1, 0), 0);
  EXPECT_EQ(dec->Decode(kKeyTag, nullptr, 100, 100, 2, 0), 0);
  std::vector<uint8_t> buf(frames[0].data);
  EXPECT_EQ(dec->Decode(kKeyTag, buf.data(), static_cast<int32_t>(buf.size()), static_cast<int32_t>(buf.size()) - 1,
                        3, 0),
            0);
  // Noise after a start code.
  std::vector<uint8_t> noise(3000);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 97 + 13);
  dec->Decode(kKeyTag, noise.data(), static_cast<int32_t>(noise.size()), static_cast<int32_t>(noise.size()), 4, 0);
  std::vector<uint8_t> buffer;
  EXPECT_EQ(Present(dec.get(), frames[0], 5, &buffer), 1);
  EXPECT_FALSE(rec.pictures.empty());

  CVDECHis never_initialised;
  buf = frames[0].data;
  EXPECT_EQ(never_initialised.Decode(kKeyTag, buf.data(), static_cast<int32_t>(buf.size()),
                                     static_cast<int32_t>(buf.size()), 1, 0),
            0);
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The snapshot: nothing before the first picture (failure reported); then the header and
// the picture's pixels, bottom row first, rows padded to four bytes.
TEST(VideoDecoder, SnapshotBmp) {
  struct Case {
    const char* file;
    int width, height;
    uint32_t file_size;
  };
  const Case cases[] = {{"h264_352x288.264", 352, 288, 304182u},
                        {"h264_330x242.264", 330, 242, 54u + 992u * 242u}};
  qortest::ScratchDir dir("snapshot");
  for (const Case& c : cases) {
    const std::vector<StreamFrame> frames = LoadFrames(AV_CODEC_ID_H264, c.file);
    ASSERT_GE(frames.size(), 3u) << "media fixtures missing";
    Recorder rec;
    rec.keep_planes = true;
    auto dec = MakeDecoder(AV_CODEC_ID_H264, &rec);
    const std::string path = dir.File(std::string(c.file) + ".bmp");
    EXPECT_EQ(dec->Snapshot(path.c_str()), 1);
    EXPECT_TRUE(qortest::ReadFileBytes(path).empty());

    std::vector<uint8_t> buffer;
    for (size_t i = 0; i < 3; ++i) Present(dec.get(), frames[i], static_cast<uint32_t>(i + 1), &buffer);
    ASSERT_EQ(dec->Snapshot(path.c_str()), 0);
    const std::vector<uint8_t> bmp = qortest::ReadFileBytes(path);
    ASSERT_EQ(bmp.size(), c.file_size);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), c.file_size);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(Le32(bmp, 22), static_cast<uint32_t>(c.height));
    EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
    EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    EXPECT_EQ(Le32(bmp, 34), c.file_size - 54u);

    // The last picture converted independently, compared row by row in file order.
    const Picture& last = rec.pictures.back();
    const int cw = (c.width + 1) / 2;
    std::vector<uint8_t> bgr(static_cast<size_t>(c.width) * 3 * c.height);
    YV12ToBGR24(Yv12Planes{last.y.data(), last.u.data(), last.v.data(), c.width, cw, c.width, c.height},
                          bgr.data(), c.width * 3);
    const size_t row_bytes = (static_cast<size_t>(c.width) * 3 + 3) & ~size_t{3};
    for (int r = 0; r < c.height; ++r) {
      const uint8_t* file_row = bmp.data() + 54 + r * row_bytes;
      const uint8_t* pic_row = bgr.data() + static_cast<size_t>(c.height - 1 - r) * c.width * 3;
      ASSERT_EQ(std::memcmp(file_row, pic_row, static_cast<size_t>(c.width) * 3), 0) << "file row " << r;
      for (size_t pad = static_cast<size_t>(c.width) * 3; pad < row_bytes; ++pad) ASSERT_EQ(file_row[pad], 0);
    }
    EXPECT_EQ(dec->Snapshot((dir.path() + "/missing/dir/shot.bmp").c_str()), 1);
  }
}

// The last picture is kept as the decoder gave it, not copied, and stays whole while the
// decoder goes on decoding into other buffers.
TEST(VideoDecoder, KeepsItsLastPictureWithoutACopy) {
  const std::vector<StreamFrame> frames = LoadFrames(AV_CODEC_ID_H264, "h264_352x288.264");
  ASSERT_GE(frames.size(), 10u) << "media fixtures missing";
  Recorder rec;
  CDirectDraw renderer;
  auto dec = MakeDecoder(AV_CODEC_ID_H264, &rec);
  dec->SetRenderer(&renderer);
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < 5; ++i) Present(dec.get(), frames[i], static_cast<uint32_t>(i + 1), &buffer);
  std::string kept_sum;
  ASSERT_TRUE(dec->WithKeptPicture([&](const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t ys, int32_t uvs,
                                       int32_t w, int32_t h) {
    EXPECT_EQ(y, rec.last_y);
    kept_sum = qortest::PlaneSum(y, ys, u, v, uvs, w, h);
  }));
  EXPECT_EQ(kept_sum, rec.pictures.back().sum);
  // Pictures decoded meanwhile (not shown: decoded ahead, then dropped) leave it alone.
  for (size_t i = 5; i < 10; ++i) {
    buffer = frames[i].data;
    buffer.resize(buffer.size() + 64, 0);
    dec->DecodeAhead(0x63643100u, buffer.data(), static_cast<int32_t>(frames[i].data.size()),
                     static_cast<int32_t>(buffer.size()), static_cast<uint32_t>(i + 1), 0);
    dec->DropDecoded();
  }
  dec->WithKeptPicture([&](const uint8_t* y, const uint8_t* u, const uint8_t* v, int32_t ys, int32_t uvs, int32_t w,
                           int32_t h) { EXPECT_EQ(qortest::PlaneSum(y, ys, u, v, uvs, w, h), kept_sum); });
}

// The decoder sets its renderer up for each new size and renders every picture; a redraw
// renders the kept picture again with pts 0.
TEST(VideoDecoder, RendersThroughRendererAndRedraws) {
  struct Seen {
    int calls = 0;
    int width = 0, height = 0;
    uint32_t pts = 1;
  } seen;
  CDirectDraw renderer;
  renderer.SetDisplayCallBack(&seen, [](int32_t, HDC, int32_t w, int32_t h, uint32_t lo, uint32_t, int32_t, int32_t,
                                        void* user) -> int32_t {
    auto* s = static_cast<Seen*>(user);
    ++s->calls;
    s->width = w;
    s->height = h;
    s->pts = lo;
    return 0;
  });
  const std::vector<StreamFrame> frames = LoadFrames(AV_CODEC_ID_H264, "h264_sizechange.264");
  Recorder rec;
  auto dec = MakeDecoder(AV_CODEC_ID_H264, &rec);
  dec->SetRenderer(&renderer);
  std::vector<uint8_t> buffer;
  for (size_t i = 0; i < frames.size(); ++i) Present(dec.get(), frames[i], static_cast<uint32_t>(i + 1), &buffer);
  EXPECT_EQ(seen.calls, static_cast<int>(frames.size()));
  EXPECT_EQ(seen.width, 176);
  EXPECT_EQ(seen.height, 144);
  EXPECT_EQ(renderer.width(), 176);
  dec->Redraw();
  EXPECT_EQ(seen.calls, static_cast<int>(frames.size()) + 1);
  EXPECT_EQ(seen.pts, 0u);
}

// The player asks for the picture size from the caller's thread while the channel thread
// decodes: every answer is the size of one picture, never a mix of two.
TEST(VideoDecoder, SizeAskedWhileDecoding) {
  class SizeFlipper : public CVDEC {
   public:
    int32_t Init() override { return 1; }
    int32_t Decode(uint32_t, uint8_t*, int32_t length, int32_t, uint32_t, uint32_t) override {
      const bool wide = length != 0;
      const int32_t w = wide ? 64 : 32, h = wide ? 32 : 64;
      OnPicture(true, planes_, w, planes_, planes_, w, w, h, kKeyTag, 0, 0);
      return 1;
    }

   private:
    uint8_t planes_[64 * 64] = {};
  } dec;
  std::atomic<bool> done{false};
  std::vector<std::pair<int32_t, int32_t>> odd;
  std::thread caller([&] {
    while (!done.load()) {
      int32_t w = -1, h = -1;
      dec.GetSize(&w, &h);
      if (!(w == 0 && h == 0) && !(w == 64 && h == 32) && !(w == 32 && h == 64)) odd.emplace_back(w, h);
    }
  });
  for (int i = 0; i < 20000; ++i) dec.Decode(kKeyTag, nullptr, i & 1, 0, 0, 0);
  done.store(true);
  caller.join();
  EXPECT_TRUE(odd.empty()) << odd.size() << " mixed sizes, first " << odd[0].first << "x" << odd[0].second;
}

}  // namespace
