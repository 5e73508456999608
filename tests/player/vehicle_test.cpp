// The vehicle data without windows: the side-data intake's split per recording kind, the
// decoding of GPS fixes into map texts, the datum routines, and the speed, G-sensor, event
// and marker rules. Run twice: in the C locale and under de_DE.UTF-8, where printf
// would write a comma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/BFrameInfo.h"
#include "common/le_bytes.h"
#include "common/number_text.h"
#include "player/mainframe/MainMessages.h"
#include "player/vehicle/GpsConvert.h"
#include "player/vehicle/MapCall.h"
#include "player/vehicle/SideDataIntake.h"
#include "player/vehicle/VehicleText.h"
#include "tests/player/gps_fix.h"
#include "tests/player/locale_check.h"
#include "tests/support/system_time.h"

namespace {

class LocaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { localetest::UseEnvironmentLocale(); }
};
const ::testing::Environment* const kLocale = ::testing::AddGlobalTestEnvironment(new LocaleEnvironment);

// ---- Intake ------------------------------------------------------------------------------

struct Posted {
  uint32_t message;
  std::vector<uint8_t> w;  // the wParam block
  std::vector<uint8_t> l;  // the lParam block (G-sensor word, event time); empty otherwise
  LPARAM value;            // lParam as posted
};

struct Collector {
  std::vector<Posted> posts;
  bool accept = true;
};

size_t BlockSize(uint32_t message) {
  switch (message) {
    case mainmsg::WM_GSENSOR_INFO: return 8;
    case mainmsg::WM_SPEED_INFO: return 12;
    case mainmsg::WM_GPS_INFO: return 24;
    case mainmsg::WM_IO_EVENT: return 144;
    default: return 0;
  }
}

// Takes each message as the window would (copies out, frees); refuses all when told to.
bool Collect(void* user, uint32_t message, WPARAM w, LPARAM l) {
  auto* c = static_cast<Collector*>(user);
  if (!c->accept) return false;
  Posted p{message, {}, {}, l};
  const auto* wb = reinterpret_cast<const uint8_t*>(w);
  p.w.assign(wb, wb + BlockSize(message));
  if (message == mainmsg::WM_GSENSOR_INFO) {
    const auto* lb = reinterpret_cast<const uint8_t*>(l);
    p.l.assign(lb, lb + 4);
  } else if (message == mainmsg::WM_IO_EVENT) {
    const auto* lb = reinterpret_cast<const uint8_t*>(l);
    p.l.assign(lb, lb + sizeof(SYSTEMTIME));
  }
  FreeSideDataMessage(message, w, l);
  c->posts.push_back(std::move(p));
  return true;
}

// A record of `length` bytes: flags, header length, then bytes that tell their offset.
std::vector<uint8_t> Record(uint16_t flags, uint16_t header_length, size_t length) {
  std::vector<uint8_t> r(length);
  for (size_t i = 0; i < length; ++i) r[i] = static_cast<uint8_t>(i % 251);
  if (length >= 4) {
    le::Put16(r.data(), flags);
    le::Put16(r.data() + 2, header_length);
  }
  return r;
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& r, size_t from, size_t size) {
  return std::vector<uint8_t>(r.begin() + static_cast<long>(from), r.begin() + static_cast<long>(from + size));
}

// The whole record, or `length` of it when given.
Collector Split(SideDataKind kind, const std::vector<uint8_t>& rec, int64_t length = INT64_MIN, uint64_t pts = 0) {
  Collector c;
  const int32_t n = length == INT64_MIN ? static_cast<int32_t>(rec.size()) : static_cast<int32_t>(length);
  SplitSideData(kind, rec.data(), n, pts, 4242, &Collect, &c);
  return c;
}

std::vector<uint32_t> Messages(const Collector& c) {
  std::vector<uint32_t> m;
  for (const Posted& p : c.posts) m.push_back(p.message);
  return m;
}

using mainmsg::WM_GPS_INFO;
using mainmsg::WM_GSENSOR_INFO;
using mainmsg::WM_IO_EVENT;
using mainmsg::WM_SPEED_INFO;

TEST(SideDataIntake, KindIsTheLastFourCharactersAsTheEngineChoosesItsReader) {
  struct Case {
    const char* path;
    SideDataKind kind;
  } cases[] = {
      {"/r/a.264", SideDataKind::kBsd264},   {"/r/X.QOR", SideDataKind::kQor},
      {"/r/a.qorx", SideDataKind::kQor},     {"block\\0001\\0\\1\\0002\\1\\2\\3\\4\\5.3521", SideDataKind::kDisk3521},
      {"/r/a.asf", SideDataKind::kNone},     {"/r/a.avi", SideDataKind::kNone},
      {"/r/a.264.bak", SideDataKind::kNone}, {"qor", SideDataKind::kNone},
      {"", SideDataKind::kNone},             {nullptr, SideDataKind::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(SideDataKindOfPath(c.path), c.kind) << (c.path ? c.path : "null");
}

TEST(SideDataIntake, QorRecordWithEveryBlockPostsThemInOrder) {
  const auto rec = Record(0x001F, 4, 196);
  const Collector c = Split(SideDataKind::kQor, rec);
  ASSERT_EQ(Messages(c), (std::vector<uint32_t>{WM_GSENSOR_INFO, WM_SPEED_INFO, WM_GPS_INFO, WM_IO_EVENT}));
  EXPECT_EQ(c.posts[0].w, Slice(rec, 4, 8));
  EXPECT_EQ(c.posts[0].l, Slice(rec, 12, 4));
  EXPECT_EQ(c.posts[1].w, Slice(rec, 16, 12));
  EXPECT_EQ(c.posts[1].value, 0);
  EXPECT_EQ(c.posts[2].w, Slice(rec, 28, 24));
  EXPECT_EQ(c.posts[2].value, 4242);  // the tick at posting
  EXPECT_EQ(c.posts[3].w, Slice(rec, 52, 144));
}

// One table over the kinds, the Part's layouts, and records shorter than they announce.
TEST(SideDataIntake, LayoutsPerKindAndRecordsThatDoNotHoldWhatTheyAnnounce) {
  struct Block {
    uint32_t message;
    size_t from;
  };
  struct Case {
    const char* what;
    SideDataKind kind;
    uint16_t flags, h;
    size_t length;
    std::vector<Block> blocks;
  } cases[] = {
      {"qor GPS after an 8-byte header", SideDataKind::kQor, 0x0008, 8, 32, {{WM_GPS_INFO, 8}}},
      {"264 G-sensor under bit 1", SideDataKind::kBsd264, 0x0002, 4, 16, {{WM_GSENSOR_INFO, 4}}},
      {"3521 ignores bit 1", SideDataKind::kDisk3521, 0x0002, 4, 16, {}},
      {"3521 G-sensor under bit 0", SideDataKind::kDisk3521, 0x0001, 4, 16, {{WM_GSENSOR_INFO, 4}}},
      {"264 ignores bit 0", SideDataKind::kBsd264, 0x0001, 4, 16, {}},
      {"264 event after a GPS block", SideDataKind::kBsd264, 0x0018, 4, 172, {{WM_GPS_INFO, 4}, {WM_IO_EVENT, 28}}},
      {"3521 event alone", SideDataKind::kDisk3521, 0x0010, 4, 148, {{WM_IO_EVENT, 4}}},
      {"264 never posts speed", SideDataKind::kBsd264, 0x0004, 4, 16, {}},
      {"asf posts nothing", SideDataKind::kNone, 0x001F, 4, 196, {}},
      // Short and over-announced records: blocks that fit still go out.
      {"qor cut inside the event", SideDataKind::kQor, 0x001F, 4, 195,
       {{WM_GSENSOR_INFO, 4}, {WM_SPEED_INFO, 16}, {WM_GPS_INFO, 28}}},
      {"qor cut inside the GPS block", SideDataKind::kQor, 0x001F, 4, 51, {{WM_GSENSOR_INFO, 4}, {WM_SPEED_INFO, 16}}},
      {"264 GPS without room for its event", SideDataKind::kBsd264, 0x0018, 4, 28, {{WM_GPS_INFO, 4}}},
      {"header length past the end", SideDataKind::kQor, 0x0008, 200, 64, {}},
      {"header length below 4", SideDataKind::kQor, 0x0008, 3, 64, {}},
      {"header alone", SideDataKind::kQor, 0x001F, 4, 4, {}},
      {"header length 0xFFFF", SideDataKind::kDisk3521, 0x001F, 0xFFFF, 300, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rec = Record(c.flags, c.h, c.length);
    const Collector got = Split(c.kind, rec);
    ASSERT_EQ(got.posts.size(), c.blocks.size());
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(got.posts[i].message, c.blocks[i].message) << i;
      EXPECT_EQ(got.posts[i].w, Slice(rec, c.blocks[i].from, BlockSize(c.blocks[i].message))) << i;
    }
  }
}

TEST(SideDataIntake, QorSampleUnderBitZeroAloneNeedsEightBytes) {
  // Eight bytes and nothing after: the reserved word is 0.
  Collector c = Split(SideDataKind::kQor, Record(0x0001, 4, 12));
  ASSERT_EQ(Messages(c), (std::vector<uint32_t>{WM_GSENSOR_INFO}));
  EXPECT_EQ(c.posts[0].l, (std::vector<uint8_t>{0, 0, 0, 0}));
  // Seven bytes: nothing.
  EXPECT_TRUE(Split(SideDataKind::kQor, Record(0x0001, 4, 11)).posts.empty());
  // With a speed block after it, the sample's word is read where the Part reads it (the
  // speed block's first bytes), and the speed block follows the 8 bytes.
  const auto rec = Record(0x0005, 4, 24);
  c = Split(SideDataKind::kQor, rec);
  ASSERT_EQ(Messages(c), (std::vector<uint32_t>{WM_GSENSOR_INFO, WM_SPEED_INFO}));
  EXPECT_EQ(c.posts[0].l, Slice(rec, 12, 4));
  EXPECT_EQ(c.posts[1].w, Slice(rec, 12, 12));
}

TEST(SideDataIntake, NothingFromMissingOrNegativeLengths) {
  const auto rec = Record(0x001F, 4, 196);
  EXPECT_TRUE(Split(SideDataKind::kQor, rec, 3).posts.empty());
  EXPECT_TRUE(Split(SideDataKind::kQor, rec, -5).posts.empty());
  Collector c;
  SplitSideData(SideDataKind::kQor, nullptr, 196, 0, 0, &Collect, &c);
  EXPECT_TRUE(c.posts.empty());
}

TEST(SideDataIntake, EventTimeIsTheRecordTimeInUtcAlsoAfter2038) {
  struct Case {
    uint64_t pts_us;
    int year, month, day, hour, minute, second;
  } cases[] = {
      {1614834367500000ULL, 2021, 3, 4, 5, 6, 7},
      {2209086245000000ULL, 2040, 1, 2, 3, 4, 5},  // past the 32-bit seconds limit
      {0, 1970, 1, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const Collector got = Split(SideDataKind::kDisk3521, Record(0x0010, 4, 148), INT64_MIN, c.pts_us);
    ASSERT_EQ(got.posts.size(), 1u);
    SYSTEMTIME t;
    std::memcpy(&t, got.posts[0].l.data(), sizeof t);
    EXPECT_EQ(t.wYear, c.year);
    EXPECT_EQ(t.wMonth, c.month);
    EXPECT_EQ(t.wDay, c.day);
    EXPECT_EQ(t.wHour, c.hour);
    EXPECT_EQ(t.wMinute, c.minute);
    EXPECT_EQ(t.wSecond, c.second);
  }
  // Past the calendar's end only the time of day is known.
  const SYSTEMTIME far = SideDataEventTime(UINT64_MAX);
  EXPECT_EQ(far.wYear, 0);
  EXPECT_EQ(far.wHour * 3600 + far.wMinute * 60 + far.wSecond, static_cast<int>(UINT64_MAX / 1000000u % 86400u));
}

TEST(SideDataIntake, RefusedPostsFreeTheirCopies) {
  // Under the sanitizers a copy that is not freed fails the run.
  Collector refuse;
  refuse.accept = false;
  const auto rec = Record(0x001F, 4, 196);
  SplitSideData(SideDataKind::kQor, rec.data(), 196, 0, 0, &Collect, &refuse);
  EXPECT_TRUE(refuse.posts.empty());
}

// ---- Position ----------------------------------------------------------------------------

using vehicletest::Fix;

const GpsInfo_t kShenzhen = vehicletest::Shenzhen();

// The texts are the logged WGS-84 position, inside the China box too: the map's tiles are
// WGS-84 with every map type.
TEST(GpsToMapText, KnownPointsDecodeToTheLoggedPosition) {
  struct Case {
    const char* what;
    GpsInfo_t fix;
    const char* latitude;
    const char* longitude;
  } cases[] = {
      {"inside the box, truncated to 10^-7 degree", kShenzhen, "22.5533388", "113.9342805"},
      {"130.5 E, inside the box", Fix(40, 0, 0, 'N', 130, 30, 0, 'E'), "40.0000000", "130.5000000"},
      {"outside the box", Fix(48, 51, 0, 'N', 2, 17, 0, 'E'), "48.8500000", "2.2833333"},
      {"south and west negate", Fix(33, 52, 0, 'S', 151, 12, 0, 'W'), "-33.8666666", "-151.2000000"},
      {"negative seconds stay signed, truncated toward zero", Fix(10, 0, -1, 'N', 2, 0, -36000000, 'E'),
       "10.0000000", "1.9990000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string lon, lat;
    ASSERT_TRUE(GpsToMapText(c.fix, &lon, &lat));
    EXPECT_EQ(lat, c.latitude);
    EXPECT_EQ(lon, c.longitude);
  }
  EXPECT_DOUBLE_EQ(FixLatitude(kShenzhen), 22.5533388);
  EXPECT_DOUBLE_EQ(FixLongitude(kShenzhen), 113.9342805);
  const GpsInfo_t east = Fix(40, 0, 0, 'N', 130, 30, 0, 'E');
  EXPECT_FALSE(OutOfChina(FixLongitude(east), FixLatitude(east)));
}

TEST(GpsToMapText, VoidFixesAndBadHemispheresShowNothing) {
  GpsInfo_t f = kShenzhen;
  std::string lon = "kept", lat = "kept";
  f.status = 'V';
  EXPECT_FALSE(GpsToMapText(f, &lon, &lat));
  for (const auto& letters : {std::pair<char, char>{'X', 'E'}, {'N', 'Q'}, {0, 0}}) {
    f = kShenzhen;
    f.ns = letters.first;
    f.ew = letters.second;
    EXPECT_FALSE(GpsToMapText(f, &lon, &lat));
  }
  EXPECT_EQ(lon, "kept");
  EXPECT_EQ(lat, "kept");
}

TEST(GpsConvert, PublishedValuesAndTheRoundTripOverTheBox) {
  struct Step {
    void (*fn)(double*, double*);
    double lon, lat;
  } steps[] = {
      {&WgsToGcj, 116.41024449916938, 39.91640428150164},
      {&GcjToBd, 116.41036949371029, 39.92133699351021},
      {&BdToGcj, 116.39762729119315, 39.90865673957631},
  };
  for (const Step& s : steps) {
    double lon = 116.404, lat = 39.915;
    s.fn(&lon, &lat);
    EXPECT_NEAR(lon, s.lon, 1e-9);
    EXPECT_NEAR(lat, s.lat, 1e-9);
  }
  // The known fix in GCJ-02 and in BD-09, as "%.07f" texts.
  double gcj_lon = FixLongitude(kShenzhen), gcj_lat = FixLatitude(kShenzhen);
  WgsToGcj(&gcj_lon, &gcj_lat);
  EXPECT_EQ(numtext::Fixed(gcj_lat, 7), "22.5503097");
  EXPECT_EQ(numtext::Fixed(gcj_lon, 7), "113.9391486");
  double bd_lon = FixLongitude(kShenzhen), bd_lat = FixLatitude(kShenzhen);
  WgsToBd(&bd_lon, &bd_lat);
  EXPECT_EQ(numtext::Fixed(bd_lat, 7), "22.5559663");
  EXPECT_EQ(numtext::Fixed(bd_lon, 7), "113.9457066");
  // WGS-84 to BD-09 is both steps.
  double lon = 116.404, lat = 39.915, lon2 = lon, lat2 = lat;
  WgsToBd(&lon, &lat);
  WgsToGcj(&lon2, &lat2);
  GcjToBd(&lon2, &lat2);
  EXPECT_EQ(lon, lon2);
  EXPECT_EQ(lat, lat2);
  // Over the box, its edges and corners included.
  std::vector<double> xs = {72.004, 137.8347}, ys = {0.8293, 55.8271};
  for (double x = 72.004; x < 137.8347; x += 1.3) xs.push_back(x);
  for (double y = 0.8293; y < 55.8271; y += 1.1) ys.push_back(y);
  for (const double x : xs) {
    for (const double y : ys) {
      double gx = x, gy = y;
      WgsToGcj(&gx, &gy);
      GcjToWgs(&gx, &gy);
      ASSERT_NEAR(gx, x, 1e-6) << x << "," << y;
      ASSERT_NEAR(gy, y, 1e-6) << x << "," << y;
    }
  }
  // Outside the box nothing moves either way.
  double px = 2.2945, py = 48.8584;
  GcjToWgs(&px, &py);
  EXPECT_EQ(px, 2.2945);
  EXPECT_EQ(py, 48.8584);
}

TEST(GpsConvert, TheBoxEdgesCountAsInside) {
  EXPECT_FALSE(OutOfChina(72.004, 30));
  EXPECT_FALSE(OutOfChina(137.8347, 30));
  EXPECT_FALSE(OutOfChina(100, 0.8293));
  EXPECT_FALSE(OutOfChina(100, 55.8271));
  EXPECT_TRUE(OutOfChina(72.0039, 30));
  EXPECT_TRUE(OutOfChina(100, 55.8272));
  double d_lon = 7, d_lat = 7;
  WgsToGcjOffset(2.28, 48.85, &d_lon, &d_lat);  // outside: untouched
  EXPECT_EQ(d_lon, 7);
  EXPECT_EQ(d_lat, 7);
  double lon = 2.28, lat = 48.85;
  WgsToGcj(&lon, &lat);
  EXPECT_EQ(lon, 2.28);
  EXPECT_EQ(lat, 48.85);
}

// ---- Speed, G-sensor, events, marker ------------------------------------------------------

TEST(VehicleText, SpeedDisplayAndTheUnitRule) {
  struct Case {
    int32_t tenths, unit;
    const char* setting;
    const char* value;
    int32_t gauge;
    const char* unit_label;
  } cases[] = {
      {99, 0, "KM/H", "0.0", 0, "km/h"},     {100, 0, "KM/H", "10.0", 3, "km/h"},
      {600, 1, "KM/H", "96.5", 33, "km/h"},  {1000, 0, "MP/H", "62.1", 21, "mp/h"},
      {2880, 0, "KM/H", "288.0", 100, "km/h"}, {543, 7, "km/h", "33.7", 11, "mp/h"},
  };
  for (const Case& c : cases) {
    const SpeedDisplay d = MakeSpeedDisplay(c.tenths, c.unit, c.setting);
    EXPECT_EQ(d.value, c.value) << c.tenths;
    EXPECT_EQ(d.gauge, c.gauge) << c.tenths;
    EXPECT_EQ(d.unit, c.unit_label) << c.tenths;
  }
  EXPECT_EQ(SpeedBlockText(-125), "-12");
  EXPECT_EQ(SpeedBlockText(999), "99");
  // The marker's speed has no low-speed cut.
  EXPECT_EQ(MarkerSpeedText(543, 0, "KM/H"), " 54.3 km/h");
  EXPECT_EQ(MarkerSpeedText(50, 0, "KM/H"), " 5.0 km/h");
  EXPECT_EQ(MarkerSpeedText(1000, 0, "MP/H"), " 62.1 mp/h");
}

TEST(VehicleText, GSensorChartValuesAndLabels) {
  struct Case {
    int16_t value, scale;
    double y;
  } cases[] = {
      {64, 64, 101.6}, {-640, 64, 255}, {0, 64, 127}, {640, 64, 0}, {-32768, 64, 0},
      {5, 0, 0},       {-5, 0, 255},    {0, 0, 127},
  };
  for (const Case& c : cases) EXPECT_NEAR(GSensorToChartY(c.value, c.scale), c.y, 1e-9) << c.value << "/" << c.scale;
  EXPECT_EQ(GSensorLabelText('X', 64), "X:0.64");
  EXPECT_EQ(GSensorLabelText('Y', -1234), "Y:-12.34");
  EXPECT_EQ(GSensorLabelText('Z', 0), "Z:0.00");
}

TEST(VehicleText, EventsTheirLinesAndIndicators) {
  struct Case {
    int32_t code, type, state;
    const char* text_id;
    const char* indicator;
    bool refresh;
    int select;
  } cases[] = {
      {0, 24, 1, "10030", "op_right", true, 1},   {0, 24, 0, nullptr, "op_right", true, 0},
      {0, 25, 1, "10029", "op_left", true, 1},    {0, 26, 1, "10034", "op_brake", true, 1},
      {0, 27, 0, nullptr, "op_reversing", true, 0}, {0, 16, 1, "10024", nullptr, true, -1},
      {0, 22, 0, nullptr, nullptr, true, -1},     {0, 23, 3, "10045", nullptr, true, -1},
      {19, 99, 0, "10040", nullptr, false, -1},   {25, 0, 0, "10041", nullptr, false, -1},
      {7, 24, 1, nullptr, nullptr, false, -1},    {0, 20, 1, nullptr, nullptr, false, -1},
  };
  for (const Case& c : cases) {
    const EventView v = MakeEventView(c.code, c.type, c.state);
    SCOPED_TRACE(std::to_string(c.code) + "/" + std::to_string(c.type) + "/" + std::to_string(c.state));
    EXPECT_STREQ(v.text_id ? v.text_id : "", c.text_id ? c.text_id : "");
    EXPECT_STREQ(v.indicator ? v.indicator : "", c.indicator ? c.indicator : "");
    EXPECT_EQ(v.refresh_rate_text, c.refresh);
    EXPECT_EQ(v.select, c.select);
  }
  const SYSTEMTIME t = qortest::MakeSystemTime(2021, 3, 4, 5, 6, 7);
  EXPECT_EQ(AlarmLineText("Turn Right", t), "Turn Right  05:06:07");
  EXPECT_EQ(AlarmLineText(" Overturned", t), " Overturned  05:06:07");
}

TEST(VehicleText, MarkerDateAndTime) {
  SYSTEMTIME start = qortest::MakeSystemTime(2021, 3, 4, 5, 6, 0);
  EXPECT_EQ(FixDateTimeText(start, 7999), "2021-03-04 05:06:07");
  start.wHour = 23;
  start.wMinute = 59;
  start.wSecond = 59;
  EXPECT_EQ(FixDateTimeText(start, 2000), "2021-03-05 00:00:01");
  start.wMonth = 13;  // no date
  EXPECT_EQ(FixDateTimeText(start, 0), "-001--1--1 -1:-1:-1");
}

TEST(VehicleText, MarkerThrottle) {
  // Window start: the marker's tick is now - 60,000, so the first fix passes.
  uint32_t now = 100000;
  uint32_t tick = now - 60000;
  GpsInfo_t last{};
  GpsInfo_t fix = kShenzhen;
  fix.speed = 5000;
  struct Step {
    uint32_t at;
    uint16_t speed;
    bool passes;
  } steps[] = {
      {100000, 5000, true},   // differs from the zeroed last fix
      {103000, 5000, false},  // 3 s later, same speed
      {105999, 5000, false},
      {106000, 5000, true},   // 6 s after the last move
      {109000, 5100, true},   // a new speed passes at once
      {108000, 5100, false},  // the tick went back: the wait starts again
      {113999, 5100, false},
      {114000, 5100, true},
  };
  for (const Step& s : steps) {
    fix.speed = s.speed;
    EXPECT_EQ(MarkerThrottlePass(&last, &tick, fix, s.at), s.passes) << s.at;
    EXPECT_EQ(last.speed, s.speed);  // stored before the throttle decides
  }
}

TEST(MapCall, ArgumentsAsJson) {
  EXPECT_EQ(CreateOrUpdateArgs("2021-03-04 05:06:07 54.3 km/h", "22.5533389", "113.9342806", 270),
            R"(["2021-03-04 05:06:07 54.3 km/h","car","2021-03-04 05:06:07 54.3 km/h",22.5533389,113.9342806,270])");
  // The first fix of a recording has no marker text.
  EXPECT_EQ(CreateOrUpdateArgs("", "-33.8666666", "-151.2000000", 0),
            R"(["","car","",-33.8666666,-151.2000000,0])");
  EXPECT_EQ(CreateOrUpdateArgs("a\"b\\c\n", "nan", "1e5", 1), R"(["a\"b\\c\u000a","car","a\"b\\c\u000a",null,null,1])");
  EXPECT_EQ(InitializeArgs("baidu"), R"(["BMap"])");
  for (const char* other : {"google", "Baidu", "BAIDU", ""}) EXPECT_EQ(InitializeArgs(other), R"(["GMap"])") << other;
  EXPECT_EQ(SetMapCenterArgs("22.5", "113.9"), R"(["22.5","113.9"])");
  for (const char* ok : {"0", "-0.0000000", "22.5533389", "180"}) EXPECT_TRUE(IsJsonDecimal(ok)) << ok;
  for (const char* bad : {"", "-", "01", "1.", ".5", "+1", "1e5", "inf", "1,5", " 1"}) EXPECT_FALSE(IsJsonDecimal(bad)) << bad;
}

}  // namespace
