// The vehicle data in the main window, fed as the intake feeds it (posted heap copies):
// speed and ignition, the G-sensor chart and labels, the alarm list and the indicators,
// their reset after a seek, the throttled map marker and its print texts, and the
// re-display after the settings window. Run again under de_DE.UTF-8 (comma decimals).
#include <gtest/gtest.h>

#include <QLabel>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/BFrameRecord.h"
#include "common/le_bytes.h"
#include "platform/tick.h"
#include "player/mainframe/CustomControls.h"
#include "player/mainframe/MainFrame.h"
#include "player/mainframe/MainMessages.h"
#include "player/settings/AppSettings.h"
#include "player/uikit/Controls.h"
#include "player/uikit/List.h"
#include "player/uikit/ResourceManager.h"
#include "player/vehicle/SideDataIntake.h"
#include "tests/player/file_util.h"
#include "tests/player/gps_fix.h"
#include "tests/player/qt_test_env.h"
#include "tests/support/system_time.h"
#include "tests/support/test_support.h"

namespace {

using namespace mainmsg;

template <class T>
T* Copy(const T& value) {
  auto* p = static_cast<T*>(std::malloc(sizeof(T)));
  std::memcpy(p, &value, sizeof(T));
  return p;
}

uint8_t* Bytes(const std::vector<uint8_t>& b) {
  auto* p = static_cast<uint8_t*>(std::malloc(b.size()));
  std::memcpy(p, b.data(), b.size());
  return p;
}

// The known point at that speed, heading 270 degrees; a void fix when told.
GpsInfo_t Shenzhen(uint16_t speed_hundredths, uint8_t status = 'A') {
  GpsInfo_t f = vehicletest::Shenzhen(speed_hundredths, 27000);
  f.status = status;
  return f;
}

class VehicleWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qortest::ScratchDir>("vehicle");
    ASSERT_TRUE(playertest::WriteFile(dir_->File("ZARIVavade.ini"), "[LANGUAGE]\nLANG=lan_en\n[MAP]\nTYPE=google\n"));
    GetAppSettings().SetPaths(dir_->path() + "/", dir_->path() + "/QORPlayer");
    GetAppSettings().Load();
    uikit::CResourceManager::Instance().SetSkinRoot(":/skin/");
    frame_ = std::make_unique<CMainFrame>("main.xml");
    ASSERT_TRUE(frame_->Create(nullptr, "QORPlayer"));
  }
  void TearDown() override { frame_.reset(); }

  QString LabelText(const char* name) { return frame_->FindControl<QLabel>(name)->text(); }
  bool Lit(const char* name) { return frame_->FindControl<uikit::COptionUI>(name)->isChecked(); }
  QStringList AlarmLines() {
    QStringList lines;
    auto* list = frame_->FindControl<uikit::CListUI>("warmList");
    for (int i = 0; i < list->GetCount(); ++i) lines << list->GetItemAt(i)->findChild<QLabel*>()->text();
    return lines;
  }
  void SendGps(const GpsInfo_t& fix) {
    uint8_t bytes[24];
    GpsInfoToBytes(fix, bytes);
    frame_->DispatchMessage(WM_GPS_INFO, reinterpret_cast<WPARAM>(Bytes({bytes, bytes + 24})), 0);
  }
  void SendEvent(int32_t code, int32_t type, int32_t state) {
    IoEventInfo_t ev{};
    ev.code = code;
    ev.type = type;
    ev.state = state;
    std::vector<uint8_t> bytes(144);
    IoEventInfoToBytes(ev, bytes.data());
    const SYSTEMTIME t = qortest::MakeSystemTime(2021, 3, 4, 5, 6, 7);
    frame_->DispatchMessage(WM_IO_EVENT, reinterpret_cast<WPARAM>(Bytes(bytes)), reinterpret_cast<LPARAM>(Copy(t)));
  }

  std::unique_ptr<qortest::ScratchDir> dir_;
  std::unique_ptr<CMainFrame> frame_;
};

TEST_F(VehicleWindowTest, SpeedGaugeAndIgnition) {
  auto* gauge = frame_->FindControl<CCircleProgressUI>("circle_progress");
  frame_->UpdateSpeed(99, 0);
  EXPECT_EQ(LabelText("label_car_speed"), "0.0");
  EXPECT_EQ(gauge->GetValue(), 0);
  frame_->UpdateSpeed(600, 1);
  EXPECT_EQ(LabelText("label_car_speed"), "96.5");
  EXPECT_EQ(gauge->GetValue(), 33);
  EXPECT_EQ(LabelText("label_car_speedunit"), "km/h");
  // The speed block: whole units, unconverted ("acc_value" is not in the layout).
  std::vector<uint8_t> speed(12, 0);
  speed[0] = 0x80;
  le::Put16(speed.data() + 10, static_cast<uint16_t>(-125));
  frame_->DispatchMessage(WM_SPEED_INFO, reinterpret_cast<WPARAM>(Bytes(speed)), 0);
  EXPECT_EQ(LabelText("label_car_speed"), "-12");
}

TEST_F(VehicleWindowTest, GSensorChartAndLabels) {
  GSensorInfo_t g{};
  g.x = 64;
  g.y = -640;
  g.z = 0;
  g.scale = 64;
  std::vector<uint8_t> bytes(12);
  GSensorInfoToBytes(g, bytes.data());
  frame_->DispatchMessage(WM_GSENSOR_INFO, reinterpret_cast<WPARAM>(Bytes({bytes.begin(), bytes.begin() + 8})),
                          reinterpret_cast<LPARAM>(Bytes({bytes.begin() + 8, bytes.end()})));
  auto* chart = frame_->FindControl<CChartViewUI>("chartview");
  const auto& series = chart->Series();
  ASSERT_EQ(series.size(), 3u);
  const struct {
    int key;
    const char* name;
    double y;
    uint32_t colour;
  } expect[] = {{0, "X", 101.6, 0xFFFFFFFFu}, {1, "Y", 255, 0xFFFE3333u}, {2, "Z", 127, 0xFF33FF33u}};
  for (const auto& e : expect) {
    ASSERT_EQ(series.at(e.key).size(), 1u);
    EXPECT_EQ(series.at(e.key)[0].label, e.name);
    EXPECT_NEAR(series.at(e.key)[0].value, e.y, 1e-9);
    EXPECT_EQ(series.at(e.key)[0].colour, e.colour);
  }
  EXPECT_EQ(LabelText("car_x"), "X:0.64");
  EXPECT_EQ(LabelText("car_y"), "Y:-6.40");
  EXPECT_EQ(LabelText("car_z"), "Z:0.00");
}

TEST_F(VehicleWindowTest, EventsLightIndicatorsAndAddLines) {
  SendEvent(0, 24, 1);
  EXPECT_TRUE(Lit("op_right"));
  SendEvent(0, 27, 1);
  EXPECT_TRUE(Lit("op_reversing"));
  SendEvent(0, 24, 0);  // off: no line
  EXPECT_FALSE(Lit("op_right"));
  SendEvent(19, 3, 0);
  SendEvent(7, 24, 1);   // not shown
  SendEvent(0, 20, 1);   // not shown
  SendEvent(0, 16, 1);
  SendEvent(0, 23, 0);   // SIREN off: no line
  SendEvent(25, 0, 1);
  EXPECT_EQ(AlarmLines(), (QStringList{"Turn Right  05:06:07", "Reverse  05:06:07", " Overturned  05:06:07",
                                       "PANIC  05:06:07", "Collision  05:06:07"}));
  EXPECT_EQ(frame_->FindControl<uikit::CListUI>("warmList")->GetItemAt(0)->height(), 30);
  // A seek clears the four indicators.
  SendEvent(0, 25, 1);
  SendEvent(0, 26, 1);
  frame_->ResetIndicators();
  for (const char* name : {"op_left", "op_right", "op_brake", "op_reversing"}) EXPECT_FALSE(Lit(name)) << name;
}

TEST_F(VehicleWindowTest, TheMarkerIsThrottledAndItsPrintTextsFollow) {
  // The first live fix passes (the marker's tick starts a minute back) and sets the texts.
  SendGps(Shenzhen(5430));
  EXPECT_EQ(frame_->PrintLatitude(), "22.5533388");
  EXPECT_EQ(frame_->PrintLongitude(), "113.9342805");
  EXPECT_EQ(frame_->PrintSpeed(), " 54.3 km/h");
  EXPECT_TRUE(frame_->PrintDataLine().endsWith(" 54.3 km/h"));
  EXPECT_EQ(frame_->PrintHeading(), 27000);
  EXPECT_EQ(LabelText("label_car_speed"), "54.3");
  // Right after, the same speed waits; a new speed passes at once, a void fix too.
  GpsInfo_t moved = Shenzhen(5430);
  moved.lat_min = 34;
  SendGps(moved);
  EXPECT_EQ(frame_->PrintLatitude(), "22.5533388");
  SendGps(Shenzhen(6000, 'V'));
  EXPECT_EQ(frame_->PrintSpeed(), " 60.0 km/h");
  // Invalid hemisphere letters: stored and throttled, nothing shown.
  GpsInfo_t bad = Shenzhen(7000);
  bad.ns = '?';
  SendGps(bad);
  EXPECT_EQ(frame_->PrintSpeed(), " 60.0 km/h");
}

// The new map type changes the page's kind, not the position: the tiles of both are WGS-84.
TEST_F(VehicleWindowTest, RedisplayAfterTheSettingsTakesTheNewUnitAndKeepsTheLoggedPosition) {
  // Before any fix, the zeroed last fix shows nothing.
  frame_->RefreshGpsInfo();
  EXPECT_EQ(frame_->PrintSpeed(), "");
  SendGps(Shenzhen(5430));
  GetAppSettings().SetSpeedUnit("MP/H");
  GetAppSettings().SetMapType("baidu");
  frame_->RefreshGpsInfo();
  EXPECT_EQ(frame_->PrintSpeed(), " 33.7 mp/h");
  EXPECT_EQ(LabelText("label_car_speedunit"), "mp/h");
  EXPECT_EQ(frame_->PrintLatitude(), "22.5533388");
  EXPECT_EQ(frame_->PrintLongitude(), "113.9342805");
  GetAppSettings().SetSpeedUnit("KM/H");
  GetAppSettings().SetMapType("google");
}

TEST_F(VehicleWindowTest, QueuedCopiesAreFreedWhenTheWindowGoes) {
  // Posted as the intake posts them, never handled: under the sanitizers a copy that is
  // not freed fails the run.
  for (uint32_t message : {WM_GPS_INFO, WM_SPEED_INFO, WM_GSENSOR_INFO, WM_IO_EVENT}) {
    uikit::PostMessage(frame_.get(), message, reinterpret_cast<WPARAM>(std::malloc(144)),
                       message == WM_GSENSOR_INFO || message == WM_IO_EVENT ? reinterpret_cast<LPARAM>(std::malloc(16)) : 0,
                       &FreeSideDataMessage);
  }
  frame_.reset();
  ASSERT_TRUE(qttest::WaitForPostedEvents());
}

}  // namespace
