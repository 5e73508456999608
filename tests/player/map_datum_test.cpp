// Where the car marker stands for a fix inside China, through the program's entry: the map
// page draws WGS-84 tiles for every map type, so the marker, the map's centre and the print
// window's map stand at the position the recorder logged, and the texts the print page shows
// are that position too. The tiles come from a local server that draws a green cross-hair
// through the logged position, so a marker drawn anywhere else shows in the picture as well
// as in the position the page reports. Under Xvfb screenshots of the X server's screen are
// saved.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QWebEngineView>
#include <cmath>
#include <cstdlib>

#include "common/BFrameInfo.h"
#include "player/app/PlayerEntry.h"
#include "player/browser/Browser.h"
#include "player/browser/CefBrowserUI.h"
#include "player/mainframe/MainFrame.h"
#include "player/printer/PrinterWnd.h"
#include "player/uikit/WebBrowser.h"
#include "tests/player/dialog_driver.h"
#include "tests/player/file_util.h"
#include "tests/player/gps_fix.h"
#include "tests/player/map_test_env.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/sample_folder.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"
#include "tools/sample/QorFile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// 22° 33' 12.02" N, 113° 56' 3.41" E as the recorder logs it (WGS-84).
const GpsInfo_t kFix = vehicletest::Shenzhen(5430, 27000);
const double kLatitude = 22 + 33 / 60.0 + 12.02 / 3600.0;
const double kLongitude = 113 + 56 / 60.0 + 3.41 / 3600.0;
// How far the marker may stand from the logged position.
constexpr double kToleranceMetres = 5.0;

// Great-circle distance in metres.
double MetresBetween(double lat1, double lon1, double lat2, double lon2) {
  const double r = kPi / 180.0;
  const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
                   std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
  return 2 * 6371008.8 * std::asin(std::sqrt(a));
}

// Where a WGS-84 position lies on the tiles of a zoom level, in pixels from the world's
// north-west corner (the spherical Mercator of OpenStreetMap's tiles).
QPointF WorldPixel(double latitude, double longitude, int zoom) {
  const double size = 256.0 * std::ldexp(1.0, zoom);
  const double phi = latitude * kPi / 180.0;
  return {(longitude + 180.0) / 360.0 * size, (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / kPi) / 2.0 * size};
}

constexpr QRgb kCrossHair = qRgb(0, 200, 0);

bool IsCrossHair(QRgb c) { return qRed(c) < 60 && qGreen(c) > 160 && qBlue(c) < 60; }

// Magenta 256 x 256 tiles for "/{z}/{x}/{y}.png" with a 3-pixel green line across and down
// through one position.
maptest::TileServer::TileMaker CrossHairTiles(double latitude, double longitude) {
  return [latitude, longitude](const QByteArray& path) {
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(qRgb(255, 0, 255));
    const QList<QByteArray> parts = path.split('/');
    if (parts.size() == 4) {
      const int zoom = parts[1].toInt(), x = parts[2].toInt(), y = parts[3].split('.').value(0).toInt();
      const QPointF at = WorldPixel(latitude, longitude, zoom) - QPointF(x * 256.0, y * 256.0);
      QPainter painter(&tile);
      const int column = static_cast<int>(std::floor(at.x())), row = static_cast<int>(std::floor(at.y()));
      painter.fillRect(column - 1, 0, 3, 256, kCrossHair);
      painter.fillRect(0, row - 1, 256, 3, kCrossHair);
    }
    return maptest::PngOf(tile);
  };
}

// The page's MarkerState(), or an empty object when the page did not answer within one look
// (a script given while the page loads may never answer; the callers' waits ask again).
QJsonObject MarkerState(QWebEnginePage* page) { return maptest::MarkerStateOf(page, std::chrono::seconds(10)); }

bool IsCar(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
bool IsTile(QRgb c) { return IsCrossHair(c) || (qRed(c) > 230 && qGreen(c) < 40 && qBlue(c) > 230); }

// The marker's point in a picture of the map, and how far from it the cross-hair drawn on
// the tiles passes, in pixels across and down: its vertical line looked for along a row 30
// pixels below the point, its horizontal one along a column 30 pixels to the right, each
// within kLook pixels either way (clear of the car icon and its label). NaN for a line not
// there.
struct CrossHairLook {
  static constexpr int kLook = 12;
  QImage picture;
  QPointF offset{std::nan(""), std::nan("")};
};

// The centre of the cross-hair's pixels met along the 2 x kLook + 1 pixels centred on
// `from`, stepping by `step`, as a signed count of steps; NaN when there are none.
double LineOffset(const QImage& picture, QPoint from, QPoint step) {
  double sum = 0;
  int count = 0;
  for (int i = -CrossHairLook::kLook; i <= CrossHairLook::kLook; ++i) {
    const QPoint p = from + step * i;
    if (picture.valid(p) && IsCrossHair(picture.pixel(p))) {
      sum += i;
      ++count;
    }
  }
  return count ? sum / count : std::nan("");
}

// False while the control's picture does not yet show the car at the marker's point (x, y
// of MarkerState) and tiles all along both look lines: a picture from before the marker
// moved, or with tiles still loading. Then the look is taken from that picture.
bool LookAtCrossHair(QWidget* view, const QJsonObject& state, CrossHairLook* look) {
  QPoint origin;
  const QImage picture = maptest::MapPicture(view, &origin);
  const QPoint point = origin + QPoint(state.value("x").toInt(), state.value("y").toInt());
  const QPoint below = point + QPoint(0, 30), right = point + QPoint(30, 0);
  if (!picture.valid(point) || !IsCar(picture.pixel(point))) return false;
  for (int i = -CrossHairLook::kLook; i <= CrossHairLook::kLook; ++i) {
    for (const QPoint p : {below + QPoint(i, 0), right + QPoint(0, i)}) {
      if (!picture.valid(p) || !IsTile(picture.pixel(p))) return false;
    }
  }
  look->picture = picture;
  look->offset = {LineOffset(picture, below, QPoint(1, 0)), LineOffset(picture, right, QPoint(0, 1))};
  return true;
}

struct MapTypeCase {
  const char* what;
  const char* map_section;  // the settings file's [MAP] lines
  const char* kind;         // what the page is told to draw
  const char* shot;
};

void PrintTo(const MapTypeCase& c, std::ostream* os) { *os << c.what; }

class MapDatum : public ::testing::TestWithParam<MapTypeCase> {};

TEST_P(MapDatum, AFixInChinaStandsWhereTheRecorderLoggedIt) {
  const MapTypeCase& c = GetParam();
  qortest::ScratchDir dir("map-datum");
  qortest::ScratchDir runtime("map-datum-runtime");
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  PlayerEntryOptions options;
  options.program_folder = dir.path() + "/";
  options.module_path = dir.File("QORPlayer");
  maptest::TileServer tiles(CrossHairTiles(kLatitude, kLongitude));
  ASSERT_FALSE(maptest::MakeMapFolder(dir.path(), tiles.Template()).isEmpty()) << "no built map folder";
  ASSERT_TRUE(playertest::WriteFile(dir.File("ZARIVavade.ini"), std::string("[LANGUAGE]\nLANG=lan_en\n[MAP]\n") +
                                                                    c.map_section + "SPEEDUNIT=KM/H\n"));
  const std::string sample = dir.File("sample");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sample)));
  sampletest::SampleSpec spec;
  sampletest::SampleRecordingSpec recording;
  recording.start = qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0);
  recording.channels = 1;
  recording.seconds = 12;
  recording.side_data = {{20000, qorsample::QorSideRecord(nullptr, nullptr, &kFix, nullptr)}};
  spec.recordings = {recording};
  ASSERT_FALSE(sampletest::MakeSampleFolder(sample, spec).empty()) << "media fixtures missing";

  // The page runs in a process of its own: on a loaded machine its answers take seconds.
  const std::chrono::seconds page_limit(60);
  // The print window's page is a second page, started cold while the main one runs: on a
  // machine loaded past its cores (a sanitizer test run with a build beside it) its load
  // alone was seen to take over a minute, and its tiles over two; it got there each time.
  const std::chrono::seconds print_limit(240);
  QJsonObject main_state, print_state;
  CrossHairLook main_look, print_look;
  QString data_latitude, data_longitude;
  bool reached_end = false;
  const int code = playertest::RunProgram(options, [&](CMainFrame* frame) {
    CCefBrowserUI* map = maptest::ShowMainMap(frame);
    ASSERT_NE(map, nullptr);
    QWebEnginePage* page = map->GetMainFrame();
    ASSERT_TRUE(qttest::WaitFor([&] { return MarkerState(page).value("kind").toString() == c.kind; }, page_limit));

    ASSERT_TRUE(playertest::BrowseTo(frame, sample));
    playertest::DayCell(frame, "1")->click();
    ASSERT_EQ(playertest::DayRows(frame).size(), 1);
    playertest::DoubleClick(playertest::DayRows(frame)[0]);
    ASSERT_NE(frame->PlayHandle(), nullptr);
    // The live fix gives the print texts and the marker its text; held there.
    ASSERT_TRUE(qttest::WaitFor([&] { return !frame->PrintLatitude().isEmpty(); }));
    frame->FindControl<QAbstractButton>(QStringLiteral("btnPause"))->click();
    data_latitude = frame->PrintLatitude();
    data_longitude = frame->PrintLongitude();
    QJsonObject state;
    ASSERT_TRUE(qttest::WaitFor(
        [&] {
          state = MarkerState(page);
          return !state.value("text").toString().isEmpty() && maptest::TilesDrawn(page) &&
                 LookAtCrossHair(map->GetBrowser()->View(), state, &main_look);
        },
        page_limit))
        << tiles.Requests() << " tile requests; " << QJsonDocument(state).toJson().toStdString();
    main_state = state;
    EXPECT_TRUE(main_look.picture.save(playertest::ShotPath("map_datum", c.shot)));

    // The print window's map, from the texts the main window hands it.
    dialogtest::Script print({[&] {
      auto* window = dialogtest::FindShown<CPrinterWnd>();
      if (!window) return false;
      auto* print_map = window->FindControl<uikit::CWebBrowserUI>(QStringLiteral("web_map"));
      if (print_map) {
        // One wait for the whole way, from the page's load to the cross-hair under the marker;
        // a failure tells how far it got.
        const char* reached = "the page not loaded";
        EXPECT_TRUE(qttest::WaitFor(
            [&] {
              if (!print_map->IsLoaded()) return false;
              reached = "the page loaded, the marker not shown";
              print_state = MarkerState(print_map->page());
              if (!print_state.value("shown").toBool()) return false;
              reached = "the marker shown, the tiles not drawn";
              if (!maptest::TilesDrawn(print_map->page())) return false;
              reached = "the tiles drawn, no cross-hair under the marker";
              return LookAtCrossHair(print_map, print_state, &print_look);
            },
            print_limit))
            << reached << "; " << tiles.Requests() << " tile requests; "
            << QJsonDocument(print_state).toJson().toStdString();
        EXPECT_TRUE(
            print_look.picture.save(playertest::ShotPath("map_datum", (std::string(c.shot) + "_print").c_str())));
      } else {
        ADD_FAILURE() << "the print window has no map";
      }
      dialogtest::ClickControl(window, "closebtn");
      return true;
    }});
    frame->FindControl<QAbstractButton>(QStringLiteral("btnPrint"))->click();
    EXPECT_TRUE(print.Done());
    reached_end = true;
  });
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(reached_end);

  // The data line and the print page's coordinate texts: the logged position.
  EXPECT_EQ(data_latitude, QStringLiteral("22.5533388"));
  EXPECT_EQ(data_longitude, QStringLiteral("113.9342805"));
  struct Look {
    const char* where;
    const QJsonObject& state;
    QPointF offset;
  } looks[] = {{"main window", main_state, main_look.offset}, {"print window", print_state, print_look.offset}};
  for (const Look& look : looks) {
    SCOPED_TRACE(look.where);
    EXPECT_EQ(look.state.value("kind").toString(), c.kind);
    const double latitude = look.state.value("latitude").toDouble(),
                 longitude = look.state.value("longitude").toDouble();
    const double off = MetresBetween(latitude, longitude, kLatitude, kLongitude);
    EXPECT_LT(off, kToleranceMetres) << latitude << ", " << longitude;
    const QJsonArray centre = look.state.value("center").toArray();
    EXPECT_LT(MetresBetween(centre.at(0).toDouble(), centre.at(1).toDouble(), kLatitude, kLongitude), kToleranceMetres);
    // On the tiles: the cross-hair through the logged position passes under the marker, to
    // the pixel (at the marker's zoom a pixel is about 2 m here).
    EXPECT_LE(std::abs(look.offset.x()), 2.0) << "the vertical line passes " << look.offset.x()
                                              << " px across (nan: not within " << CrossHairLook::kLook << " px)";
    EXPECT_LE(std::abs(look.offset.y()), 2.0) << "the horizontal line passes " << look.offset.y()
                                              << " px down (nan: not within " << CrossHairLook::kLook << " px)";
  }
}

INSTANTIATE_TEST_SUITE_P(EachMapType, MapDatum,
                         ::testing::Values(MapTypeCase{"google", "TYPE=google\n", "GMap", "google"},
                                           MapTypeCase{"baidu", "TYPE=baidu\n", "BMap", "baidu"},
                                           MapTypeCase{"no map type (the default)", "", "BMap", "default"}),
                         [](const ::testing::TestParamInfo<MapTypeCase>& info) {
                           return std::string(info.param.shot);
                         });

}  // namespace
