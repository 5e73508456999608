// The channel tiles: grid, maximise, selection and zoom, the binding's reports, and the
// display window taking pictures from an engine thread.
#include <gtest/gtest.h>

#include <QImage>
#include <QWheelEvent>
#include <cstring>
#include <thread>
#include <vector>

#include "player/tiles/AVPlayer.h"
#include "player/tiles/DisplayWindow.h"
#include "player/tiles/PlayerLayout.h"
#include "player/tiles/PlayerUI.h"
#include "player/uikit/Messages.h"
#include "tests/player/qt_test_env.h"

namespace {

class Tiles : public ::testing::Test {
 protected:
  void SetUp() override {
    layout_.resize(400, 300);
    layout_.DoInit();
    layout_.show();
  }
  CPlayerUI* Tile(int i) { return layout_.GetPlayer(i); }
  std::vector<int> Shown() {
    std::vector<int> shown;
    for (int i = 0; i < layout_.PlayerCount(); ++i) {
      if (Tile(i)->isVisibleTo(&layout_)) shown.push_back(i);
    }
    return shown;
  }
  CPlayerLayoutUI layout_;
};

TEST_F(Tiles, GridOfEachTileCount) {
  struct Case {
    int count;
    std::vector<int> shown;
    QRect last;  // the last shown tile's rectangle
  };
  const Case cases[] = {
      {1, {0}, QRect(0, 0, 400, 300)},
      {4, {0, 1, 2, 3}, QRect(200, 150, 200, 150)},
      {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, QRect(266, 200, 133, 100)},
      {16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, QRect(300, 225, 100, 75)},
      // Not a square count: full-size cells stacked in one column, only tile 0 inside.
      {3, {0, 1, 2}, QRect(0, 600, 400, 300)},
  };
  EXPECT_EQ(layout_.PlayerCount(), 16);
  for (const Case& c : cases) {
    layout_.SetTileCount(c.count);
    EXPECT_EQ(layout_.GetTileCount(), c.count);
    EXPECT_EQ(Shown(), c.shown) << c.count;
    EXPECT_EQ(Tile(c.shown.back())->geometry(), c.last) << c.count;
    EXPECT_EQ(Tile(0)->geometry().topLeft(), QPoint(0, 0));
  }
  // The display window lies one pixel inside its tile.
  layout_.SetTileCount(4);
  EXPECT_EQ(Tile(1)->DisplayWindow()->geometry(), QRect(1, 1, 198, 148));
  // The layout attribute sets the count like code does.
  layout_.SetAttribute("PL", "9");
  EXPECT_EQ(layout_.GetTileCount(), 9);
  EXPECT_EQ(Shown().size(), 9u);
}

TEST_F(Tiles, MaximiseShowsOneTileAndRestoresTheGrid) {
  layout_.SetTileCount(4);
  layout_.Maximise(true, 3);
  EXPECT_EQ(layout_.MaximisedTile(), 3);
  EXPECT_EQ(Shown(), std::vector<int>({3}));
  EXPECT_EQ(Tile(3)->geometry(), QRect(0, 0, 400, 300));
  EXPECT_TRUE(Tile(3)->IsMaximised());
  // A new tile count keeps the tile maximised.
  layout_.SetTileCount(9);
  EXPECT_EQ(Shown(), std::vector<int>({3}));
  layout_.Maximise(false, 3);
  EXPECT_EQ(layout_.MaximisedTile(), -1);
  EXPECT_EQ(Shown().size(), 9u);
  EXPECT_EQ(Tile(3)->geometry(), QRect(0, 100, 133, 100));
  EXPECT_FALSE(Tile(3)->IsMaximised());
  // -1 maximises the selected tile; an index beyond the tiles does nothing.
  layout_.SelectOnly(Tile(5));
  layout_.Maximise(true, -1);
  EXPECT_EQ(layout_.MaximisedTile(), 5);
  layout_.Maximise(false, 16);
  EXPECT_EQ(layout_.MaximisedTile(), 5);
}

TEST_F(Tiles, SelectionByWindowAndWhenTilesHide) {
  layout_.SetTileCount(9);
  EXPECT_EQ(layout_.GetSelectedIndex(), 0);
  layout_.SelectByWindow(Tile(7)->Window());
  EXPECT_EQ(layout_.GetSelectedIndex(), 7);
  EXPECT_EQ(layout_.GetPlayer(-1), Tile(7));
  EXPECT_EQ(layout_.FindByWindow(layout_.DisplayWindows()[7]), Tile(7));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(Tile(i)->IsSelected(), i == 7);
  // A window no tile has: nothing stays selected.
  CDisplayWindow stranger;
  layout_.SelectByWindow(stranger.Target());
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(Tile(i)->IsSelected());
  EXPECT_EQ(layout_.FindByWindow(nullptr), nullptr);
  // Fewer tiles hide the selected one, which loses its selection.
  layout_.SelectByWindow(Tile(7)->Window());
  layout_.SetTileCount(4);
  EXPECT_FALSE(Tile(7)->IsSelected());
  EXPECT_EQ(layout_.GetSelectedIndex(), 0);
  EXPECT_EQ(layout_.GetPlayer(16), nullptr);
  // A press selects the tile.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(Tile(2), &press);
  EXPECT_EQ(layout_.GetSelectedIndex(), 2);
}

TEST_F(Tiles, WheelZoomsBetweenATenthAndTheWholePicture) {
  layout_.SetTileCount(1);
  CPlayerUI* tile = Tile(0);
  const QPoint centre = tile->DisplayWindow()->mapToGlobal(QPoint(199, 149));
  for (int i = 0; i < 9; ++i) tile->ZoomStep(true, centre);
  EXPECT_FLOAT_EQ(tile->Zoom(), 0.1f);
  tile->ZoomStep(true, centre);
  EXPECT_FLOAT_EQ(tile->Zoom(), 0.1f);
  EXPECT_EQ(tile->WindowRect().right, 398);
  EXPECT_EQ(tile->WindowRect().bottom, 298);
  for (int i = 0; i < 12; ++i) tile->ZoomStep(false, centre);
  EXPECT_FLOAT_EQ(tile->Zoom(), 1.0f);
  // Unbound, the tile only keeps its own state.
  EXPECT_EQ(tile->WholePicture(), 1);
  // The wheel event itself: a step away from the user zooms in.
  QWheelEvent wheel(QPointF(100, 100), tile->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(tile, &wheel);
  EXPECT_FLOAT_EQ(tile->Zoom(), 0.9f);
}

TEST(TileZoom, RectangleKeepsThePointUnderThePointer) {
  struct Case {
    float zoom;
    int mx, my;
    QorRect window;
    int vw, vh;
    QorRect expected;
  };
  const Case cases[] = {
      // The whole picture: the window's rectangle scaled to the picture.
      {1.0f, 50, 50, {0, 0, 352, 288}, 352, 288, {0, 0, 352, 288}},
      {1.0f, 10, 10, {0, 0, 176, 144}, 352, 288, {0, 0, 352, 288}},
      // Half the picture around the centre of a picture-sized window.
      {0.5f, 176, 144, {0, 0, 352, 288}, 352, 288, {88, 72, 264, 216}},
      // Around the top-left corner: stays in the corner.
      {0.5f, 0, 0, {0, 0, 352, 288}, 352, 288, {0, 0, 176, 144}},
      // A window twice the picture: coordinates halve.
      {0.5f, 352, 288, {0, 0, 704, 576}, 352, 288, {88, 72, 264, 216}},
      // A window without size: window coordinates.
      {0.5f, 10, 10, {0, 0, 0, 0}, 352, 288, {5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    const QorRect r = TileZoomRect(c.zoom, c.mx, c.my, c.window, c.vw, c.vh);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

class RecordingPlayer : public CAVPlayer {
 public:
  std::vector<bool> reports;

 protected:
  void OnPlayState(bool playing) override { reports.push_back(playing); }
};

TEST(AVPlayer, BindingReportsEveryChange) {
  RecordingPlayer p;
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(p.GetPlayTime(), 0);
  int handle = 0;
  EXPECT_TRUE(p.Bind(&handle, 2));
  EXPECT_EQ(p.reports, std::vector<bool>({false, true}));
  EXPECT_EQ(p.Handle(), &handle);
  EXPECT_EQ(p.Channel(), 2);
  EXPECT_TRUE(p.IsPlaying());
  p.ClearPlaying();
  EXPECT_FALSE(p.IsPlaying());
  EXPECT_EQ(p.reports.size(), 2u);  // not reported
  p.Play();
  EXPECT_TRUE(p.IsPlaying());
  p.Unbind();
  EXPECT_EQ(p.reports, std::vector<bool>({false, true, true, false}));
  EXPECT_EQ(p.Handle(), nullptr);
  EXPECT_FALSE(p.SetWindow(nullptr));
  EXPECT_EQ(p.Window(), nullptr);
  QorWindow w{};
  EXPECT_TRUE(p.SetWindow(&w));
  EXPECT_EQ(p.Window(), &w);
}

TEST(PlayerTile, DisplayWindowShowsWhileBoundAndRefusesNone) {
  CPlayerUI tile;
  EXPECT_FALSE(tile.SetDisplayWindow(nullptr));
  auto* display = new CDisplayWindow();
  ASSERT_TRUE(tile.SetDisplayWindow(display));
  EXPECT_EQ(tile.Window(), display->Target());
  tile.resize(100, 80);
  tile.show();
  EXPECT_FALSE(display->isVisible());
  int handle = 0;
  tile.Bind(&handle, 0);
  EXPECT_TRUE(display->isVisible());
  tile.Unbind();
  EXPECT_FALSE(display->isVisible());
  EXPECT_TRUE(display->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Pictures arrive on an engine thread: the window copies them (the canvas is gone after
// the call) and paints the latest on the GUI thread; its size is answered without it.
TEST(DisplayWindow, TakesPicturesFromAnotherThreadAndPaintsTheLatest) {
  CDisplayWindow window;
  window.resize(64, 48);
  window.show();
  HWND target = window.Target();
  int32_t w = 0, h = 0;
  ASSERT_EQ(target->get_size(target, &w, &h), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // YV12 and 32-bit pictures are scaled here; 24-bit ones come scaled by the engine.
  EXPECT_EQ(target->formats, QOR_PIXEL_BIT(QOR_PIXEL_YV12) | QOR_PIXEL_BIT(QOR_PIXEL_BGRX32));

  std::thread engine([target] {
    for (int frame = 0; frame < 50; ++frame) {
      std::vector<uint8_t> pixels(static_cast<size_t>(64 * 3) * 48);
      for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 0;                                   // blue
        pixels[i + 1] = static_cast<uint8_t>(frame * 5);  // green
        pixels[i + 2] = 200;                              // red
      }
      QorCanvas canvas{pixels.data(), QOR_PIXEL_BGR24, 64, 48, 64 * 3};
      const QorRect whole{0, 0, 64, 48};
      target->present(target, &canvas, &whole);
    }
  });
  engine.join();
  EXPECT_EQ(window.PresentedCount(), 50u);
  const QImage latest = window.Picture();
  ASSERT_EQ(latest.size(), QSize(64, 48));
  EXPECT_EQ(latest.pixelColor(10, 10), QColor(200, 245, 0));
  const QImage painted = window.grab().toImage();
  EXPECT_EQ(painted.pixelColor(32, 24), QColor(200, 245, 0));

  // A 24-bit source rectangle is that part of the picture only; formats the window did
  // not offer are refused.
  std::vector<uint8_t> bgr(static_cast<size_t>(4 * 4) * 3, 0x40);
  QorCanvas small{bgr.data(), QOR_PIXEL_BGR24, 4, 4, 12};
  const QorRect part{1, 1, 3, 4};
  EXPECT_EQ(target->present(target, &small, &part), 0);
  EXPECT_EQ(window.Picture().size(), QSize(2, 3));
  small.format = QOR_PIXEL_UYVY;
  EXPECT_NE(target->present(target, &small, &part), 0);
  window.resize(30, 20);
  ASSERT_EQ(target->get_size(target, &w, &h), 0);
  EXPECT_EQ(w, 30);
}

// YV12 pictures (and 32-bit ones with text over them) are converted and scaled to the
// window's size in one pass; a crop shows only its part, scaled to the whole window.
TEST(DisplayWindow, ScalesYv12And32BitPicturesToItsSize) {
  CDisplayWindow window;
  window.resize(40, 30);
  window.show();
  HWND target = window.Target();
  // 64 x 48 YV12: left half white (Y 235), right half black (Y 16), chroma neutral.
  constexpr int kW = 64, kH = 48;
  std::vector<uint8_t> yv12(static_cast<size_t>(kW) * kH * 3 / 2, 128);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) yv12[static_cast<size_t>(y) * kW + x] = x < kW / 2 ? 235 : 16;
  QorCanvas picture{yv12.data(), QOR_PIXEL_YV12, kW, kH, kW};
  const QorRect whole{0, 0, kW, kH};
  ASSERT_EQ(target->present(target, &picture, &whole), 0);
  QImage shown = window.Picture();
  ASSERT_EQ(shown.size(), QSize(40, 30));
  EXPECT_GT(shown.pixelColor(5, 15).lightness(), 240);
  EXPECT_LT(shown.pixelColor(35, 15).lightness(), 15);
  // The right half only: black all over.
  const QorRect right{kW / 2, 0, kW, kH};
  ASSERT_EQ(target->present(target, &picture, &right), 0);
  shown = window.Picture();
  ASSERT_EQ(shown.size(), QSize(40, 30));
  EXPECT_LT(shown.pixelColor(2, 2).lightness(), 15);
  EXPECT_LT(shown.pixelColor(37, 27).lightness(), 15);

  // 32-bit: red, scaled up; the black 1 x 1 picture before a source's first fills it.
  std::vector<uint8_t> bgrx(static_cast<size_t>(8) * 6 * 4);
  for (size_t i = 0; i < bgrx.size(); i += 4) bgrx[i + 2] = 200;
  QorCanvas text{bgrx.data(), QOR_PIXEL_BGRX32, 8, 6, 32};
  const QorRect all8{0, 0, 8, 6};
  ASSERT_EQ(target->present(target, &text, &all8), 0);
  EXPECT_EQ(window.Picture().size(), QSize(40, 30));
  const QColor red = window.Picture().pixelColor(20, 15);
  EXPECT_NEAR(red.red(), 200, 2);
  EXPECT_EQ(red.green() + red.blue(), 0);
  EXPECT_EQ(red.alpha(), 255);
  uint8_t black[4] = {0, 0, 0, 0};
  QorCanvas clear{black, QOR_PIXEL_BGRX32, 1, 1, 4};
  const QorRect one{0, 0, 1, 1};
  ASSERT_EQ(target->present(target, &clear, &one), 0);
  EXPECT_EQ(window.Picture().pixelColor(20, 15), QColor(0, 0, 0));
  EXPECT_EQ(window.grab().toImage().pixelColor(20, 15), QColor(0, 0, 0));
}

TEST(MessageTarget, PostsToTheWindowFromAnyThread) {
  struct Receiver : QObject {
    std::vector<uint32_t> seen;
    bool event(QEvent* e) override {
      if (e->type() == uikit::MessageEvent::EventType()) {
        seen.push_back(static_cast<uikit::MessageEvent*>(e)->message());
        return true;
      }
      return QObject::event(e);
    }
  } receiver;
  CMessageTarget target(&receiver);
  HWND window = target.Target();
  std::thread engine([window] { QorPostWindowMessage(window, 5139, 2, 0); });
  engine.join();
  ASSERT_TRUE(qttest::WaitFor([&] { return !receiver.seen.empty(); }));
  EXPECT_EQ(receiver.seen[0], 5139u);
}

}  // namespace
