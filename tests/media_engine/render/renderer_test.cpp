#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "media_engine/render/ColorConvert.h"
#include "media_engine/render/OsdFont.h"
#include "media_engine/render/Renderer.h"

namespace {

constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kGreen = 0x00FF00;

struct Shown {
  int32_t format = 0, width = 0, height = 0, stride = 0;
  std::vector<uint8_t> pixels;
  QorRect source{};
};

// A display target that keeps what it is given.
struct TestTarget {
  QorWindow window{};
  std::vector<Shown> shown;
  std::vector<std::pair<uint32_t, WPARAM>> messages;
  int32_t width = 400, height = 300;

  explicit TestTarget(uint32_t formats) {
    window.user = this;
    window.formats = formats;
    window.present = &Present;
    window.post_message = &Post;
    window.get_size = &Size;
  }
  static TestTarget* Of(QorWindow* w) { return static_cast<TestTarget*>(w->user); }
  static int32_t Present(QorWindow* w, const QorCanvas* c, const QorRect* source) {
    Shown s;
    s.format = c->format;
    s.width = c->width;
    s.height = c->height;
    s.stride = c->stride;
    const int64_t bytes = c->format == QOR_PIXEL_YV12 ? YV12SurfaceBytes(c->stride, c->height)
                                                      : static_cast<int64_t>(c->stride) * c->height;
    s.pixels.assign(c->pixels, c->pixels + bytes);
    s.source = *source;
    Of(w)->shown.push_back(std::move(s));
    return 0;
  }
  static int32_t Post(QorWindow* w, uint32_t message, WPARAM wparam, LPARAM) {
    Of(w)->messages.emplace_back(message, wparam);
    return 0;
  }
  static int32_t Size(QorWindow* w, int32_t* width, int32_t* height) {
    *width = Of(w)->width;
    *height = Of(w)->height;
    return 0;
  }
};

constexpr uint32_t kAllFormats = QOR_PIXEL_BIT(QOR_PIXEL_YV12) | QOR_PIXEL_BIT(QOR_PIXEL_UYVY) |
                                 QOR_PIXEL_BIT(QOR_PIXEL_RGB565) | QOR_PIXEL_BIT(QOR_PIXEL_BGRX32);

// A picture in exactly sized planes (so the sanitizer build sees any read past them).
struct TestPicture {
  int width, height;
  std::vector<uint8_t> y, u, v;
  TestPicture(int w, int h, uint8_t luma) : width(w), height(h) {
    y.assign(static_cast<size_t>(w) * h, luma);
    u.assign(static_cast<size_t>(ChromaWidth(w)) * ChromaHeight(h), 128);
    v.assign(u.size(), 128);
  }
  int32_t RenderTo(CDirectDraw* r, uint32_t pts = 40000) {
    return r->Render(y.data(), width, u.data(), v.data(), ChromaWidth(width), 1, pts, 0);
  }
};

struct Rgb {
  int r, g, b;
};

Rgb PixelAt(const Shown& s, int x, int y) {
  const uint8_t* row = s.pixels.data() + static_cast<int64_t>(y) * s.stride;
  switch (s.format) {
    case QOR_PIXEL_BGRX32:
      return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    case QOR_PIXEL_BGR24:
      return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case QOR_PIXEL_RGB565: {
      const uint16_t p = reinterpret_cast<const uint16_t*>(row)[x];
      return {((p >> 11) & 31) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
    }
    default:
      return {-1, -1, -1};
  }
}

bool IsColour(const Rgb& p, COLORREF c) {
  const Rgb want{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
  return std::abs(p.r - want.r) < 40 && std::abs(p.g - want.g) < 40 && std::abs(p.b - want.b) < 40;
}

struct RowSpan {
  int first, last;
};

// Rows [first, last] holding pixels of the colour within columns [x0, x1), or {-1, -1}.
RowSpan RowsWith(const Shown& s, COLORREF c, int x0 = 0, int x1 = -1) {
  if (x1 < 0) x1 = s.width;
  int first = -1, last = -1;
  for (int y = 0; y < s.height; ++y)
    for (int x = x0; x < x1; ++x)
      if (IsColour(PixelAt(s, x, y), c)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

struct CallbackSeen {
  int calls = 0;
  int32_t channel = -1, format = 0, width = 0, height = 0, drawn_width = 0, drawn_height = 0;
  uint32_t pts = 0;
  Shown canvas;
  static int32_t On(int32_t channel, HDC dc, int32_t w, int32_t h, uint32_t lo, uint32_t, int32_t dw, int32_t dh,
                    void* user) {
    auto* s = static_cast<CallbackSeen*>(user);
    ++s->calls;
    s->channel = channel;
    s->format = dc->format;
    s->width = w;
    s->height = h;
    s->drawn_width = dw;
    s->drawn_height = dh;
    s->pts = lo;
    s->canvas.format = dc->format;
    s->canvas.width = dc->width;
    s->canvas.height = dc->height;
    s->canvas.stride = dc->stride;
    const int64_t bytes = dc->format == QOR_PIXEL_YV12 ? YV12SurfaceBytes(dc->stride, dc->height)
                                                       : static_cast<int64_t>(dc->stride) * dc->height;
    s->canvas.pixels.assign(dc->pixels, dc->pixels + bytes);
    return 0;
  }
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(osd::LoadFont()) << "an installed CJK font is needed"; }
  void TearDown() override { CDirectDraw::SetForceRgb565(false); }
};

// The path chosen by what the target can show.
TEST_F(RendererTest, ModeFollowsTargetFormats) {
  struct Case {
    uint32_t formats;
    bool force565;
    int32_t mode;
  };
  const Case cases[] = {
      {kAllFormats, false, CDirectDraw::kModeYV12},
      {kAllFormats & ~QOR_PIXEL_BIT(QOR_PIXEL_YV12), false, CDirectDraw::kModeUYVY},
      {QOR_PIXEL_BIT(QOR_PIXEL_RGB565) | QOR_PIXEL_BIT(QOR_PIXEL_BGRX32), false, CDirectDraw::kModeRGB565},
      {kAllFormats, true, CDirectDraw::kModeRGB565},
      // No 32-bit surface for text, no picture format, or forced 16-bit without it: software.
      {QOR_PIXEL_BIT(QOR_PIXEL_YV12), false, CDirectDraw::kModeSoftware},
      {QOR_PIXEL_BIT(QOR_PIXEL_BGRX32), false, CDirectDraw::kModeSoftware},
      {QOR_PIXEL_BIT(QOR_PIXEL_YV12) | QOR_PIXEL_BIT(QOR_PIXEL_BGRX32), true, CDirectDraw::kModeSoftware},
      {0, false, CDirectDraw::kModeSoftware},
  };
  for (const Case& c : cases) {
    CDirectDraw::SetForceRgb565(c.force565);
    TestTarget target(c.formats);
    CDirectDraw r;
    r.SetWindow(&target.window);
    CallbackSeen seen;
    r.SetDisplayCallBack(&seen, &CallbackSeen::On);
    r.Resize(352, 288);
    EXPECT_EQ(r.mode(), c.mode) << std::hex << c.formats << " force " << c.force565;
    // With text set: what the callback and the target get in each mode.
    r.SetOsdText(1, "OSD", 4, 4, 0, kRed);
    TestPicture pic(352, 288, 90);
    ASSERT_EQ(pic.RenderTo(&r), 0);
    const int32_t canvas_format[] = {QOR_PIXEL_YV12, QOR_PIXEL_UYVY, QOR_PIXEL_RGB565, QOR_PIXEL_BGR24};
    const int32_t shown_format[] = {QOR_PIXEL_BGRX32, QOR_PIXEL_BGRX32, QOR_PIXEL_RGB565, QOR_PIXEL_BGR24};
    EXPECT_EQ(seen.format, canvas_format[c.mode]);
    EXPECT_EQ(seen.canvas.width, 352);
    EXPECT_EQ(seen.drawn_width, c.mode == CDirectDraw::kModeSoftware ? 400 : 352);
    ASSERT_FALSE(target.shown.empty());
    EXPECT_EQ(target.shown.back().format, shown_format[c.mode]);
  }
}

// Without text the YUV picture goes to the target as it is; with two lines the target gets
// the picture with the text in 32-bit colour, while the display callback sees the picture
// surface without the text.
TEST_F(RendererTest, TwoTextLinesOverYuvPicture) {
  TestTarget target(kAllFormats);
  CDirectDraw r;
  r.SetWindow(&target.window);
  r.SetChannelIndex(3);
  CallbackSeen seen;
  r.SetDisplayCallBack(&seen, &CallbackSeen::On);
  EXPECT_EQ(r.Render(nullptr, 0, nullptr, nullptr, 0, 1, 0, 0), -1);  // before the size is set
  r.Resize(352, 288);
  TestPicture pic(352, 288, 128);
  ASSERT_EQ(pic.RenderTo(&r), 0);
  // The window is blackened once, before the first picture.
  ASSERT_EQ(target.shown.size(), 2u);
  EXPECT_EQ(target.shown[0].format, QOR_PIXEL_BGRX32);
  EXPECT_EQ(target.shown[0].width, 1);
  EXPECT_EQ(target.shown[0].pixels, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(target.shown[1].format, QOR_PIXEL_YV12);
  EXPECT_EQ(target.shown[1].pixels[0], 128);

  r.SetOsdText(0, "AB 12", 10, 10, 0, kRed);
  r.SetOsdText(1, "\xE4\xB8\xAD\xE6\x96\x87\n\xE7\xAC\xAC\xE4\xBA\x8C", 20, 100, 1, kGreen);  // two Chinese words
  ASSERT_TRUE(r.HasText());
  ASSERT_EQ(pic.RenderTo(&r, 80000), 0);
  ASSERT_EQ(target.shown.size(), 3u);
  const Shown& s = target.shown[2];
  ASSERT_EQ(s.format, QOR_PIXEL_BGRX32);
  ASSERT_EQ(s.width, 352);
  ASSERT_EQ(s.height, 288);
  const int row = osd::RowHeight();
  ASSERT_GT(row, 10);
  const auto red = RowsWith(s, kRed);
  EXPECT_GE(red.first, 10);
  EXPECT_LT(red.last, 10 + row);
  const auto green_word1 = RowsWith(s, kGreen);
  EXPECT_GE(green_word1.first, 288 - 100);
  EXPECT_LT(green_word1.last, 288 - 100 + 2 * row);
  EXPECT_GE(green_word1.last, 288 - 100 + row);  // the second word is one row lower
  // Away from the text the picture is unchanged grey.
  for (int y = 200; y < 288; y += 7)
    for (int x = 200; x < 352; x += 5) ASSERT_TRUE(IsColour(PixelAt(s, x, y), 0x808080)) << x << "," << y;

  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.channel, 3);
  EXPECT_EQ(seen.format, QOR_PIXEL_YV12);
  EXPECT_EQ(seen.drawn_width, 352);
  EXPECT_EQ(seen.drawn_height, 288);
  EXPECT_EQ(seen.pts, 80000u);
  for (int i = 0; i < 352 * 288; i += 97) ASSERT_EQ(seen.canvas.pixels[i], 128);  // no text in it
}

// The two words of one line set y rows from the bottom of a 288-row picture: the first
// word's text row starts at row 288 - y, the second word's one text row below it. Every ink
// row lies within those two text rows (clipped at the picture's edge), and each text row
// that lies inside the picture holds ink. At 30 rows from the bottom the second row runs
// past the edge; at 90 both lie inside.
TEST_F(RendererTest, LineFromBottomSplitsAtLineFeed) {
  TestTarget target(0);  // software path, 24-bit
  target.width = 354;
  target.height = 290;  // picture shown one to one
  CDirectDraw r;
  r.SetWindow(&target.window);
  r.Resize(352, 288);
  TestPicture pic(352, 288, 16);
  const int row = osd::RowHeight();
  ASSERT_GT(row, 15);
  for (int32_t y : {30, 90}) {
    SCOPED_TRACE(testing::Message() << y << " rows from the bottom");
    r.SetOsdText(2, "HH\nHH", 40, y, 1, kRed);
    ASSERT_EQ(pic.RenderTo(&r), 0);
    const Shown& s = target.shown.back();
    ASSERT_EQ(s.width, 352);
    const int top = 288 - y;
    std::vector<bool> ink(288, false);
    for (int yy = 0; yy < 288; ++yy)
      for (int x = 0; x < 352; ++x)
        if (IsColour(PixelAt(s, x, yy), kRed)) {
          ink[static_cast<size_t>(yy)] = true;
          break;
        }
    for (int yy = 0; yy < 288; ++yy) {
      if (ink[static_cast<size_t>(yy)]) {
        EXPECT_GE(yy, top) << "ink above the first text row";
        EXPECT_LT(yy, top + 2 * row) << "ink below the second text row";
      }
    }
    for (int k = 0; k < 2; ++k) {
      const int row_top = top + k * row;
      if (row_top + row > 288) continue;  // not wholly inside the picture
      bool any = false;
      for (int yy = row_top; yy < row_top + row; ++yy) any = any || ink[static_cast<size_t>(yy)];
      EXPECT_TRUE(any) << "no ink in text row " << k;
    }
    // Nothing left of the text's column.
    EXPECT_EQ(RowsWith(s, kRed, 0, 40).first, -1);
  }
}

// Forced 16-bit mode: text is drawn into the RGB565 picture surface itself, and that is
// what both the target and the display callback see.
TEST_F(RendererTest, Forced16BitModeDrawsTextIntoThePicture) {
  CDirectDraw::SetForceRgb565(true);
  TestTarget target(kAllFormats);
  CDirectDraw r;
  r.SetWindow(&target.window);
  CallbackSeen seen;
  r.SetDisplayCallBack(&seen, &CallbackSeen::On);
  r.Resize(352, 288);
  ASSERT_EQ(r.mode(), CDirectDraw::kModeRGB565);
  r.SetOsdText(0, "Text 1", 8, 8, 0, kRed);
  r.SetOsdText(3, "Text 2", 8, 40, 0, kGreen);
  TestPicture pic(352, 288, 200);
  ASSERT_EQ(pic.RenderTo(&r), 0);
  ASSERT_EQ(target.shown.size(), 2u);
  const Shown& s = target.shown[1];
  ASSERT_EQ(s.format, QOR_PIXEL_RGB565);
  EXPECT_EQ(s.stride, 352 * 2);
  EXPECT_NE(RowsWith(s, kRed).first, -1);
  EXPECT_NE(RowsWith(s, kGreen).first, -1);
  EXPECT_TRUE(IsColour(PixelAt(s, 300, 280), 0xC8C8C8));
  EXPECT_EQ(seen.format, QOR_PIXEL_RGB565);
  EXPECT_EQ(seen.drawn_width, 352);
  EXPECT_EQ(seen.drawn_height, 288);
  EXPECT_EQ(seen.canvas.pixels, s.pixels);  // the callback's canvas is what is shown
}

// Software path: the callback gets the 24-bit picture with its text and the window's size
// as the drawn size; the target gets the picture stretched to the window less two pixels.
TEST_F(RendererTest, SoftwareFallbackStretchesToWindow) {
  TestTarget target(0);
  target.width = 200;
  target.height = 150;
  CDirectDraw r;
  r.SetWindow(&target.window);
  CallbackSeen seen;
  r.SetDisplayCallBack(&seen, &CallbackSeen::On);
  r.Resize(352, 288);
  r.SetOsdText(0, "OSD", 10, 10, 0, kRed);
  TestPicture pic(352, 288, 235);
  ASSERT_EQ(pic.RenderTo(&r), 0);
  ASSERT_EQ(target.shown.size(), 1u);
  EXPECT_EQ(target.shown[0].format, QOR_PIXEL_BGR24);
  EXPECT_EQ(target.shown[0].width, 198);
  EXPECT_EQ(target.shown[0].height, 148);
  EXPECT_EQ(seen.format, QOR_PIXEL_BGR24);
  EXPECT_EQ(seen.canvas.width, 352);
  EXPECT_EQ(seen.drawn_width, 200);
  EXPECT_EQ(seen.drawn_height, 150);
  EXPECT_NE(RowsWith(seen.canvas, kRed).first, -1);
}

// The host resizes the window from its own thread while the channel thread renders: every
// picture is drawn for a width and a height of the same size, never a mix of two.
TEST_F(RendererTest, WindowResizedWhileRendering) {
  struct ResizingTarget {
    QorWindow window{};
    std::atomic<int> turn{0};
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> presented;
    static ResizingTarget* Of(QorWindow* w) { return static_cast<ResizingTarget*>(w->user); }
    static int32_t Size(QorWindow* w, int32_t* width, int32_t* height) {
      const bool large = (Of(w)->turn.fetch_add(1) & 1) != 0;
      *width = large ? 400 : 200;
      *height = large ? 300 : 150;
      return 0;
    }
    static int32_t Present(QorWindow* w, const QorCanvas* c, const QorRect*) {
      std::lock_guard<std::mutex> hold(Of(w)->lock);
      Of(w)->presented.emplace_back(c->width, c->height);
      return 0;
    }
  } target;
  target.window.user = &target;
  target.window.formats = 0;  // the software path, which sizes by the window
  target.window.present = &ResizingTarget::Present;
  target.window.get_size = &ResizingTarget::Size;

  CDirectDraw r;
  r.SetWindow(&target.window);
  r.Resize(32, 32);
  std::atomic<bool> done{false};
  std::thread host([&] {
    while (!done.load()) r.UpdateWindowRect();
  });
  struct Drawn {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    static int32_t On(int32_t, HDC, int32_t, int32_t, uint32_t, uint32_t, int32_t dw, int32_t dh, void* user) {
      static_cast<Drawn*>(user)->sizes.emplace_back(dw, dh);
      return 0;
    }
  } drawn;
  r.SetDisplayCallBack(&drawn, &Drawn::On);
  TestPicture pic(32, 32, 128);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(pic.RenderTo(&r), 0);
  done.store(true);
  host.join();

  ASSERT_EQ(drawn.sizes.size(), 300u);
  for (const auto& size : drawn.sizes)
    EXPECT_TRUE(size == std::make_pair(200, 150) || size == std::make_pair(400, 300)) << size.first << "x" << size.second;
  ASSERT_EQ(target.presented.size(), 300u);
  for (const auto& size : target.presented)
    EXPECT_TRUE(size == std::make_pair(198, 148) || size == std::make_pair(398, 298)) << size.first << "x" << size.second;
}

// The crop rectangle: taken when it lies inside the picture and is not empty or inverted,
// else the whole picture is shown.
TEST_F(RendererTest, CropRectangle) {
  TestTarget target(kAllFormats);
  CDirectDraw r;
  r.SetWindow(&target.window);
  r.Resize(352, 288);
  TestPicture pic(352, 288, 128);
  struct Case {
    QorRect rect;
    QorRect shown;
  };
  const QorRect whole{0, 0, 352, 288};
  const Case cases[] = {{{10, 20, 110, 70}, {10, 20, 110, 70}},
                        {{0, 0, 352, 288}, whole},     // right and bottom must lie inside
                        {{110, 20, 10, 70}, whole},    // inverted
                        {{10, 70, 110, 20}, whole},    // inverted
                        {{10, 20, 10, 70}, whole},     // empty
                        {{-1, 0, 100, 100}, whole},    // outside
                        {{0, 0, 351, 287}, {0, 0, 351, 287}}};
  for (const Case& c : cases) {
    r.SetCropRect(&c.rect);
    pic.RenderTo(&r);
    const QorRect& got = target.shown.back().source;
    EXPECT_EQ(got.left, c.shown.left);
    EXPECT_EQ(got.top, c.shown.top);
    EXPECT_EQ(got.right, c.shown.right);
    EXPECT_EQ(got.bottom, c.shown.bottom);
  }
  r.SetCropRect(nullptr);
  pic.RenderTo(&r);
  EXPECT_EQ(target.shown.back().source.right, 352);

  // On the software path the crop is applied before stretching: a crop of the white right
  // half of a half-black picture shows only white.
  TestTarget soft(0);
  soft.width = 100;
  soft.height = 100;
  CDirectDraw s;
  s.SetWindow(&soft.window);
  s.Resize(64, 32);
  TestPicture halves(64, 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 32; x < 64; ++x) halves.y[y * 64 + x] = 255;
  const QorRect right_half{32, 0, 63, 31};
  s.SetCropRect(&right_half);
  halves.RenderTo(&s);
  const Shown& out = soft.shown.back();
  ASSERT_EQ(out.width, 98);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) ASSERT_GT(PixelAt(out, x, y).g, 240) << x << "," << y;
}

TEST_F(RendererTest, TextLineRulesAndWatermark) {
  CDirectDraw r;
  r.SetOsdText(4, "ignored", 0, 0, 0, kRed);
  r.SetOsdText(-1, "ignored", 0, 0, 0, kRed);
  EXPECT_FALSE(r.HasText());
  r.SetOsdText(0, "x", 0, 0, 0, kRed);
  EXPECT_TRUE(r.HasText());
  r.SetOsdText(0, nullptr, 0, 0, 0, kRed);
  EXPECT_FALSE(r.HasText());
  std::string long_text(2000, 'W');
  r.SetOsdText(1, long_text.c_str(), 0, 0, 0, kRed);  // cut at 511 characters, drawn clipped
  TestTarget target(kAllFormats);
  r.SetWindow(&target.window);
  r.Resize(64, 48);
  TestPicture pic(64, 48, 128);
  EXPECT_EQ(pic.RenderTo(&r), 0);
  r.SetOsdText(1, "", 0, 0, 0, kRed);

  struct Case {
    const char* text;
    int32_t pass;
    COLORREF colour;
  };
  for (const Case& c : {Case{"WaterMark: Valid", 1, 0xFFFFFF}, Case{"WaterMark: UnValid", 0, 0x0000FF}}) {
    TestTarget t(kAllFormats);
    CDirectDraw w;
    w.SetWindow(&t.window);
    w.Resize(352, 288);
    w.SetWaterMarkText(c.text, c.pass);
    EXPECT_TRUE(w.HasText());
    TestPicture dark(352, 288, 40);
    dark.RenderTo(&w);
    const auto rows = RowsWith(t.shown.back(), c.colour, 20, 352);
    EXPECT_GE(rows.first, 10) << c.text;
    EXPECT_LT(rows.last, 10 + osd::RowHeight()) << c.text;
    EXPECT_EQ(RowsWith(t.shown.back(), c.colour, 0, 20).first, -1) << c.text;
  }
}

// Without a window nothing is drawn, unless a display callback wants the picture; it gets
// the picture as it was decoded (YV12), converted for nobody, and no text.
TEST_F(RendererTest, NoWindow) {
  CDirectDraw r;
  r.Resize(176, 144);
  EXPECT_EQ(r.mode(), CDirectDraw::kModeYV12);
  TestPicture pic(176, 144, 128);
  EXPECT_EQ(pic.RenderTo(&r), -1);
  CallbackSeen seen;
  r.SetDisplayCallBack(&seen, &CallbackSeen::On);
  r.SetOsdText(0, "12:00:00", 10, 10, 0, 0xFFFFFF);
  EXPECT_EQ(pic.RenderTo(&r), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.format, QOR_PIXEL_YV12);
  EXPECT_EQ(seen.drawn_width, 176);
  // Where the text would go, the picture's own luma.
  ASSERT_FALSE(seen.canvas.pixels.empty());
  EXPECT_EQ(seen.canvas.pixels[static_cast<size_t>(15) * static_cast<size_t>(seen.canvas.stride) + 14], 128);
  EXPECT_EQ(QorPostWindowMessage(nullptr, 5139, 0, 0), -1);
  TestTarget target(0);
  EXPECT_EQ(QorPostWindowMessage(&target.window, 5139, 2, 0), 0);
  ASSERT_EQ(target.messages.size(), 1u);
  EXPECT_EQ(target.messages[0].second, 2u);
}

// Widths that are not multiples of 16 and odd heights, on every path, with text: exact-size
// planes and surfaces, so the sanitizer build catches any access past them; the last
// column and row carry the picture's colour.
TEST_F(RendererTest, OddSizesOnEveryPath) {
  struct Case {
    uint32_t formats;
    bool force565;
  };
  for (const Case& c : {Case{kAllFormats, false}, Case{kAllFormats & ~QOR_PIXEL_BIT(QOR_PIXEL_YV12), false},
                        Case{kAllFormats, true}, Case{0, false}}) {
    CDirectDraw::SetForceRgb565(c.force565);
    for (auto [w, h] : {std::pair<int, int>{331, 241}, {17, 9}, {1, 1}}) {
      TestTarget target(c.formats);
      CDirectDraw r;
      r.SetWindow(&target.window);
      r.Resize(w, h);
      TestPicture pic(w, h, 235);
      EXPECT_EQ(pic.RenderTo(&r), 0);
      const Shown& plain = target.shown.back();
      if (plain.format == QOR_PIXEL_UYVY) {
        const uint8_t* last_row = plain.pixels.data() + static_cast<int64_t>(h - 1) * plain.stride;
        EXPECT_EQ(last_row[4 * ((w - 1) / 2) + ((w - 1) % 2 ? 3 : 1)], 235);
      } else if (plain.format == QOR_PIXEL_YV12) {
        EXPECT_EQ(plain.pixels[static_cast<size_t>(h - 1) * plain.stride + w - 1], 235);
      } else if (plain.format != QOR_PIXEL_BGR24) {
        EXPECT_TRUE(IsColour(PixelAt(plain, w - 1, h - 1), 0xEBEBEB));
      }
      r.SetOsdText(0, "\xE4\xB8\xAD text", w - 5, h - 3, 0, kRed);
      EXPECT_EQ(pic.RenderTo(&r), 0);
    }
  }
}

}  // namespace
