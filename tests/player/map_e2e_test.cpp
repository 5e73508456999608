// The map and the vehicle data as a person sees them, through the program's entry: a QOR
// recording with GPS fixes inside and outside the China box, speed, IO events and G-sensor
// samples is found by a folder scan and played; the map marker (read back through the
// bridge: the page's MarkerState() answered by Js2Cpp) stands at the logged position over
// tiles from a local server; the gauge, labels, indicators, chart and alarm list follow;
// nothing but tile images leaves the map folder. Opening the next recording drops what the
// last one still had queued, and its first fix shows at once. Under Xvfb a screenshot of
// the X server's screen (map included) is saved.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTime>
#include <QWebEngineView>
#include <cstdlib>
#include <functional>
#include <thread>

#include "common/BFrameRecord.h"
#include "common/le_bytes.h"
#include "media_engine/api/Vorpex.h"
#include "player/app/PlayerEntry.h"
#include "player/browser/BrowserHandler.h"
#include "player/browser/BrowserProfile.h"
#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/uikit/Controls.h"
#include "player/uikit/List.h"
#include "player/uikit/Messages.h"
#include "player/vehicle/GpsConvert.h"
#include "tests/player/file_util.h"
#include "tests/player/gps_fix.h"
#include "tests/player/map_test_env.h"
#include "tests/player/qt_test_env.h"
#include "tests/player/sample_folder.h"
#include "tests/player/window_driver.h"
#include "tests/support/test_support.h"

namespace {

using playertest::DayCell;
using playertest::DayRows;

using vehicletest::Fix;

const GpsInfo_t kShenzhen = vehicletest::Shenzhen(5430, 27000);
const GpsInfo_t kParis = Fix(48, 51, 0, 'N', 2, 17, 0, 'E', 3000, 9000);
const GpsInfo_t kBeijing = Fix(39, 54, 0, 'N', 116, 24, 0, 'E', 1200, 4500);
const GpsInfo_t kStale = Fix(10, 0, 0, 'N', 100, 0, 0, 'E', 9990, 0);

// A recorder-stored record of the given blocks, in the packed order.
struct Blocks {
  const GSensorInfo_t* gsensor = nullptr;
  const SpeedInfo_t* speed = nullptr;
  const GpsInfo_t* gps = nullptr;
  const IoEventInfo_t* event = nullptr;
};

std::vector<uint8_t> Record(const Blocks& b) {
  std::vector<uint8_t> r(4, 0);
  uint16_t flags = 0;
  auto append = [&r](size_t n) {
    r.resize(r.size() + n, 0);
    return r.data() + r.size() - n;
  };
  if (b.gsensor) {
    flags |= 0x3;
    GSensorInfoToBytes(*b.gsensor, append(12));
  }
  if (b.speed) {
    flags |= 0x4;
    uint8_t* p = append(12);
    p[0] = b.speed->acc;
    le::Put16(p + 10, static_cast<uint16_t>(b.speed->speed_x10));
  }
  if (b.gps) {
    flags |= 0x8;
    GpsInfoToBytes(*b.gps, append(24));
  }
  if (b.event) {
    flags |= 0x10;
    IoEventInfoToBytes(*b.event, append(144));
  }
  le::Put16(r.data(), flags);
  le::Put16(r.data() + 2, 4);
  return r;
}

GSensorInfo_t Sample(int16_t x) {
  GSensorInfo_t g{};
  g.x = x;
  g.y = 0;
  g.z = 100;
  g.scale = 64;
  return g;
}

IoEventInfo_t Event(int32_t code, int32_t type, int32_t state) {
  IoEventInfo_t e{};
  e.code = code;
  e.type = type;
  e.state = state;
  return e;
}

std::pair<std::string, std::string> MapTexts(const GpsInfo_t& fix) {
  std::string lon, lat;
  GpsToMapText(fix, &lon, &lat);
  return {lat, lon};
}

bool IsMagenta(QRgb c) { return qRed(c) > 230 && qGreen(c) < 40 && qBlue(c) > 230; }

class MapEndToEnd : public ::testing::Test {
 protected:
  MapEndToEnd() : dir_("map-e2e"), runtime_("map-e2e-runtime") {
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    sample_ = dir_.File("sample");
    QDir().mkpath(QString::fromStdString(sample_));
    options_.program_folder = dir_.path() + "/";
    options_.module_path = dir_.File("QORPlayer");
  }

  int RunProgram(const std::function<void(CMainFrame*)>& scenario) {
    return playertest::RunProgram(options_, scenario);
  }

  void Shot(const QImage& image, const char* what) {
    const QString path = playertest::ShotPath("map", what);
    EXPECT_TRUE(image.save(path)) << path.toStdString();
  }

  qortest::ScratchDir dir_;
  qortest::ScratchDir runtime_;
  std::string sample_;
  PlayerEntryOptions options_;
};

TEST_F(MapEndToEnd, PlayedRecordingMovesTheMarkerAndFillsTheVehicleData) {
  maptest::TileServer tiles;
  ASSERT_FALSE(maptest::MakeMapFolder(dir_.path(), tiles.Template()).isEmpty()) << "no built map folder";
  ASSERT_TRUE(playertest::WriteFile(dir_.File("ZARIVavade.ini"),
                                    "[LANGUAGE]\nLANG=lan_en\n[MAP]\nTYPE=google\nSPEEDUNIT=KM/H\n"));

  const GSensorInfo_t g1 = Sample(64), g2 = Sample(32), g3 = Sample(-64);
  SpeedInfo_t speed{};
  speed.acc = 1;
  speed.speed_x10 = 543;
  const IoEventInfo_t right_on = Event(0, 24, 1), brake_on = Event(0, 26, 1), brake_off = Event(0, 26, 0),
                      collision = Event(25, 0, 1), panic = Event(0, 16, 1);
  sampletest::SampleSpec spec;
  sampletest::SampleRecordingSpec a;
  a.start = qortest::MakeSystemTime(2024, 6, 1, 8, 0, 0);
  a.seconds = 12;
  a.side_data = {
      {20000, Record({&g1, &speed, &kShenzhen, &right_on})},
      {1020000, Record({nullptr, nullptr, nullptr, &brake_on})},
      {1520000, Record({&g2, nullptr, nullptr, &brake_off})},
      {2020000, Record({nullptr, nullptr, nullptr, &collision})},
      {3020000, Record({&g3, nullptr, &kParis, nullptr})},
  };
  sampletest::SampleRecordingSpec b;
  b.start = qortest::MakeSystemTime(2024, 6, 1, 8, 5, 0);
  b.side_data = {{3520000, Record({nullptr, nullptr, &kBeijing, nullptr})}};
  spec.recordings = {a, b};
  ASSERT_FALSE(sampletest::MakeSampleFolder(sample_, spec).empty()) << "media fixtures missing";

  // Every request the map page makes, and whether it went out.
  std::vector<std::pair<QUrl, bool>> requests;
  maptest::SpyDelegate spy;
  bool reached_end = false;
  const int code = RunProgram([&](CMainFrame* frame) {
    browser::ProgramRequestFilter()->SetObserver(
        [&](const QUrl& url, QWebEngineUrlRequestInfo::ResourceType, bool allowed) { requests.push_back({url, allowed}); });
    CCefBrowserUI* map = maptest::ShowMainMap(frame);
    ASSERT_NE(map, nullptr);
    // The page is told its kind once the browser exists (timer 1001).
    ASSERT_TRUE(qttest::WaitFor([&] { return !frame->HasTimer(mainmsg::kTimerMapInit); }));
    // The page's Js2Cpp calls reach this spy instead of the window (which ignores them).
    map->GetHandler()->SetOwner(map, &spy);
    QWebEnginePage* page = map->GetMainFrame();
    // The page runs in a process of its own: on a loaded machine its answers and the
    // window's messages take seconds to get through, and its waits get longer.
    const std::chrono::seconds page_limit(60);
    auto marker = [&]() {
      spy.messages.clear();
      // One look of the waits below, which ask again: a script given while the page loads
      // may never answer. 1 once the page has run MarkerState, whose report then comes over
      // the bridge.
      const std::chrono::seconds look(10);
      if (maptest::RunScript(page, QStringLiteral("MarkerState(); 1"), look).toInt() != 1) return QJsonObject();
      qttest::WaitFor([&] { return !spy.LastMessage("MarkerState").isEmpty(); }, look);
      return QJsonDocument::fromJson(spy.LastMessage("MarkerState").value(1).toUtf8()).object();
    };
    // The marker's state once it `holds`, asked again until then: a single look may go
    // unanswered on a loaded machine. Empty when it never held.
    auto marker_when = [&](const std::function<bool(const QJsonObject&)>& holds) {
      QJsonObject state;
      const bool held = qttest::WaitFor(
          [&] {
            state = marker();
            return holds(state);
          },
          page_limit);
      return held ? state : QJsonObject();
    };
    ASSERT_FALSE(marker_when([](const QJsonObject& m) { return m.value("kind").toString() == "GMap"; }).isEmpty());

    ASSERT_TRUE(playertest::BrowseTo(frame, sample_));
    DayCell(frame, "1")->click();
    ASSERT_EQ(DayRows(frame).size(), 2);
    playertest::DoubleClick(DayRows(frame)[0]);
    ASSERT_NE(frame->PlayHandle(), nullptr);

    // The fix outside the box arrives at 3 s with a new speed: shown at once, unconverted.
    // It is the recording's last record: paused once the window has it, the window stays
    // at it however long the checks below take, and the next entry does not start.
    ASSERT_TRUE(qttest::WaitFor([&] { return frame->PrintLatitude() == "48.8500000"; }));
    frame->FindControl<QAbstractButton>(QStringLiteral("btnPause"))->click();
    const QJsonObject paris = marker_when([](const QJsonObject& m) { return m.value("latitude").toDouble() > 48; });
    ASSERT_FALSE(paris.isEmpty()) << "the marker never reached the fix outside the box";
    EXPECT_EQ(paris.value("latitude").toDouble(), 48.85);
    EXPECT_EQ(paris.value("longitude").toDouble(), 2.2833333);
    const QString text = paris.value("text").toString();
    // The text gives the play time when the window showed the fix: 3 s, or later when the
    // pictures and their records lagged behind the clock, and no later than the pause.
    int32_t paused_ms = -1;
    ASSERT_EQ(ASF_GetPlayTime(frame->PlayHandle(), &paused_ms), 0);
    const QTime shown_at = QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss"));
    EXPECT_TRUE(text.startsWith("2024-06-01 ") && shown_at >= QTime(8, 0, 3) &&
                shown_at <= QTime(8, 0, 0).addMSecs(paused_ms))
        << text.toStdString() << ", paused at " << paused_ms << " ms";
    EXPECT_TRUE(text.endsWith(" 30.0 km/h")) << text.toStdString();
    EXPECT_EQ(paris.value("rotation").toString(), "rotate(90deg)");
    EXPECT_EQ(frame->PrintLatitude(), "48.8500000");
    EXPECT_EQ(frame->PrintLongitude(), "2.2833333");
    EXPECT_EQ(frame->PrintDataLine(), text);
    EXPECT_EQ(frame->PrintHeading(), 9000);

    // Speed, gauge, indicators, alarm list, chart and its labels.
    EXPECT_EQ(frame->FindControl<QLabel>(QStringLiteral("label_car_speed"))->text(), "30.0");
    EXPECT_EQ(frame->FindControl<QLabel>(QStringLiteral("label_car_speedunit"))->text(), "km/h");
    EXPECT_EQ(frame->FindControl<CCircleProgressUI>(QStringLiteral("circle_progress"))->GetValue(), 10);
    EXPECT_TRUE(frame->FindControl<uikit::COptionUI>(QStringLiteral("op_right"))->isChecked());
    EXPECT_FALSE(frame->FindControl<uikit::COptionUI>(QStringLiteral("op_brake"))->isChecked());
    auto* alarms = frame->FindControl<uikit::CListUI>(QStringLiteral("warmList"));
    QStringList lines;
    for (int i = 0; i < alarms->GetCount(); ++i) lines << alarms->GetItemAt(i)->findChild<QLabel*>()->text();
    EXPECT_EQ(lines, (QStringList{"Turn Right  08:00:00", "Brake  08:00:01", "Collision  08:00:02"}));
    const auto& series = frame->FindControl<CChartViewUI>(QStringLiteral("chartview"))->Series();
    ASSERT_EQ(series.count(0), 1u);
    std::vector<double> xs;
    for (const ChartPoint_t& p : series.at(0)) xs.push_back(p.value);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_NEAR(xs[0], 101.6, 1e-9);
    EXPECT_NEAR(xs[1], 114.3, 1e-9);
    EXPECT_NEAR(xs[2], 152.4, 1e-9);
    EXPECT_EQ(frame->FindControl<QLabel>(QStringLiteral("car_x"))->text(), "X:-0.64");
    EXPECT_EQ(frame->FindControl<QLabel>(QStringLiteral("car_z"))->text(), "Z:1.00");

    // Tiles from the local server are drawn under the marker: once the page tells that its
    // tiles are in, the screen shows them.
    QWebEngineView* view = map->GetBrowser()->View();
    const QPoint below(paris.value("x").toInt(), paris.value("y").toInt() + 30);
    QImage picture;
    const bool on_x = QGuiApplication::platformName() == "xcb";
    const bool tiles_in = qttest::WaitFor([&] { return maptest::TilesDrawn(page); }, page_limit);
    const bool drawn = tiles_in && qttest::WaitFor(
                                       [&] {
                                         QPoint origin;
                                         picture = maptest::MapPicture(view, &origin);
                                         const QPoint at = origin + below;
                                         return picture.valid(at) && IsMagenta(picture.pixel(at));
                                       },
                                       page_limit);
    Shot(picture, on_x ? "screen" : "view");
    std::string served;
    for (const QByteArray& path : tiles.Paths()) served += path.toStdString() + " ";
    const QString each_tile = QStringLiteral(
        "Array.from(document.querySelectorAll('img.leaflet-tile')).map(function (t) {"
        "  return t.src.split('/').slice(-3).join('/') +"
        "         (t.classList.contains('leaflet-tile-loaded') ? ' loaded' : ' not loaded') +"
        "         ', opacity ' + t.style.opacity + ' at ' + t.style.transform;"
        "}).join('; ')");
    ASSERT_TRUE(drawn) << (tiles_in ? "the page's tiles are in but not on the screen; " : "the page's tiles never came in; ")
                       << tiles.Requests() << " tile requests (" << served << "); the page's tiles: "
                       << maptest::RunScript(page, each_tile, std::chrono::seconds(10)).toString().toStdString()
                       << "; marker " << QJsonDocument(paris).toJson(QJsonDocument::Compact).toStdString();
    Shot(map->grab().toImage(), "control");

    // The offered centring moves the map, not the marker.
    frame->SetMapCenter("10.5", "20.25");
    const QJsonObject centred =
        marker_when([](const QJsonObject& m) { return m.value("center").toArray() == QJsonArray{10.5, 20.25}; });
    ASSERT_FALSE(centred.isEmpty()) << "the map was never centred";
    EXPECT_EQ(centred.value("latitude").toDouble(), 48.85);

    // The next recording: what the last one still had queued never shows, and its first
    // fix (at 3.5 s into it) shows at once, without text.
    const std::vector<uint8_t> stale = Record({&g1, nullptr, &kStale, &panic});
    std::thread engine([frame, &stale] { frame->OnSideData(0, stale.data(), static_cast<int32_t>(stale.size()), 0, 0); });
    engine.join();
    playertest::DoubleClick(DayRows(frame)[1]);
    ASSERT_EQ(frame->CurrentIndex(), 1);
    // Held at its start until the checks of the first fix are done.
    frame->FindControl<QAbstractButton>(QStringLiteral("btnPause"))->click();
    const auto beijing = MapTexts(kBeijing);
    const QJsonObject first = marker_when([&](const QJsonObject& m) {
      return m.value("latitude").toDouble() == QString::fromStdString(beijing.first).toDouble();
    });
    ASSERT_FALSE(first.isEmpty()) << "the next recording's first fix never showed";
    EXPECT_EQ(first.value("text").toString(), "");
    EXPECT_EQ(first.value("longitude").toDouble(), QString::fromStdString(beijing.second).toDouble());
    // The stale record's messages were posted before the new recording opened.
    ASSERT_TRUE(qttest::WaitForPostedEvents());
    EXPECT_EQ(alarms->GetCount(), 0);
    EXPECT_TRUE(series.empty() || series.at(0).empty());
    EXPECT_NE(frame->PrintSpeed(), " 999.0 km/h");
    // Its live fix then moves the marker with its text.
    frame->FindControl<QAbstractButton>(QStringLiteral("btnPlay"))->click();
    const QJsonObject live = marker_when([](const QJsonObject& m) { return !m.value("text").toString().isEmpty(); });
    ASSERT_FALSE(live.isEmpty()) << "the next recording's live fix never showed";
    EXPECT_TRUE(live.value("text").toString().startsWith("2024-06-01 08:05:0")) << live.value("text").toString().toStdString();
    reached_end = true;
  });
  browser::ProgramRequestFilter()->SetObserver(nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(reached_end);
  EXPECT_GT(tiles.Requests(), 0);
  // Nothing but the map folder's files, Qt's resources and tile images went out.
  const QString folder = QDir(QString::fromStdString(dir_.path() + "/map")).absolutePath() + "/";
  const QString tile_prefix = tiles.Template().section('{', 0, 0);
  for (const auto& r : requests) {
    if (!r.second) continue;
    const QUrl& u = r.first;
    EXPECT_TRUE((u.isLocalFile() && u.toLocalFile().startsWith(folder)) || u.scheme() == "qrc" ||
                u.toString().startsWith(tile_prefix))
        << u.toString().toStdString();
  }
}

}  // namespace
