#include "tools/sample/VehicleTrack.h"

#include <algorithm>
#include <cmath>

namespace qorsample {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The map's default centre (the settings' default latitude and longitude).
constexpr double kOriginLat = 22.553338888888891;
constexpr double kOriginLon = 113.93428055555556;
constexpr double kMetresPerDegree = 111320.0;

// Corners of the loop in metres east and north of the origin.
struct Point {
  double east, north;
};
const Point kLoop[] = {{0, 0}, {400, 0}, {650, 250}, {650, 700}, {300, 900}, {0, 700}, {0, 0}};
constexpr int kLegs = sizeof(kLoop) / sizeof(kLoop[0]) - 1;

double LegLength(int i) { return std::hypot(kLoop[i + 1].east - kLoop[i].east, kLoop[i + 1].north - kLoop[i].north); }

double LoopLength() {
  double total = 0;
  for (int i = 0; i < kLegs; ++i) total += LegLength(i);
  return total;
}

// Position and heading `metres` along the loop.
void Locate(double metres, VehicleSample* s) {
  metres = std::fmod(metres, LoopLength());
  int i = 0;
  while (i < kLegs - 1 && metres > LegLength(i)) metres -= LegLength(i++);
  const Point& a = kLoop[i];
  const Point& b = kLoop[i + 1];
  const double f = metres / LegLength(i);
  const double east = a.east + (b.east - a.east) * f, north = a.north + (b.north - a.north) * f;
  s->latitude = kOriginLat + north / kMetresPerDegree;
  s->longitude = kOriginLon + east / (kMetresPerDegree * std::cos(kOriginLat * kPi / 180));
  s->heading = std::fmod(std::atan2(b.east - a.east, b.north - a.north) * 180 / kPi + 360, 360);
}

// Degrees as whole degrees, minutes and seconds x 10,000,000.
void Split(double degrees, uint8_t* deg, uint8_t* min, int32_t* sec) {
  degrees = std::fabs(degrees);
  *deg = uint8_t(degrees);
  const double minutes = (degrees - *deg) * 60;
  *min = uint8_t(minutes);
  *sec = int32_t(std::lround((minutes - *min) * 60 * 1e7));
}

int16_t Hundredths(double g) { return int16_t(std::lround(g * 100)); }

}  // namespace

std::vector<VehicleSample> DriveSamples(const DriveSpec& drive, int64_t length_us) {
  std::vector<VehicleSample> out;
  double metres = drive.start_km * 1000, speed = 0, last_speed = -1;
  const double dt = kSampleStepUs / 1e6;
  for (int64_t t = 0; t < length_us; t += kSampleStepUs) {
    const double s = t / 1e6;
    // Town driving between 37 and 53 km/h; after a collision, a stop within a second.
    speed = 45 + 8 * std::sin(2 * kPi * s / 40);
    double jolt = 0;
    if (drive.collision_us >= 0 && t >= drive.collision_us) {
      const double since = (t - drive.collision_us) / 1e6;
      speed = std::max(0.0, last_speed - 50 * dt);  // 50 km/h less each second
      jolt = since < 0.6 ? -3.5 * (1 - since / 0.6) : 0;
    }
    if (last_speed < 0) last_speed = speed;
    VehicleSample v;
    v.offset_us = t;
    v.speed_kmh = speed;
    Locate(metres, &v);
    // Along: the change of speed (m/s per s in g) and the jolt; across and up: the road.
    const double along = (speed - last_speed) / 3.6 / dt / 9.81 + jolt;
    v.gy = Hundredths(along);
    v.gx = Hundredths(0.04 * std::sin(2 * kPi * s / 3.1) + 0.02 * std::sin(2 * kPi * s / 0.7));
    v.gz = Hundredths(1.0 + 0.03 * std::sin(2 * kPi * s / 0.9) + (jolt != 0 ? 0.8 * jolt / 3.5 : 0));
    out.push_back(v);
    metres += speed / 3.6 * dt;
    last_speed = speed;
  }
  return out;
}

GpsInfo_t GpsOf(const VehicleSample& s) {
  GpsInfo_t g{};
  g.status = 'A';
  g.unit = 0;
  g.speed = uint16_t(std::lround(s.speed_kmh * 100));
  Split(s.latitude, &g.lat_deg, &g.lat_min, &g.lat_sec);
  Split(s.longitude, &g.lon_deg, &g.lon_min, &g.lon_sec);
  g.heading = uint16_t(std::lround(s.heading * 100)) % 36000;
  g.ns = s.latitude < 0 ? 'S' : 'N';
  g.ew = s.longitude < 0 ? 'W' : 'E';
  return g;
}

SpeedInfo_t SpeedOf(const VehicleSample& s) {
  SpeedInfo_t v{};
  v.acc = 1;
  v.speed_x10 = int16_t(std::lround(s.speed_kmh * 10));
  return v;
}

GSensorInfo_t GSensorOf(const VehicleSample& s) {
  GSensorInfo_t g{};
  g.x = s.gx;
  g.y = s.gy;
  g.z = s.gz;
  g.scale = kGSensorScale;
  return g;
}

}  // namespace qorsample
