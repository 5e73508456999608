#include "player/vehicle/GpsConvert.h"

#include <cmath>

#include "common/number_text.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kA = 6378245.0;                      // semi-major axis
constexpr double kEe = 0.00669342162296594323;        // eccentricity squared
constexpr double kAOneMinusEe = 6335552.717000426;    // a x (1 - ee), as one constant

constexpr double kMinLongitude = 72.004;
constexpr double kMaxLongitude = 137.8347;
constexpr double kMinLatitude = 0.8293;
constexpr double kMaxLatitude = 55.8271;
// How far the two-step inverse may land from the position it stands for, in degrees.
constexpr double kInverseError = 1e-6;

// The BD-09 angle factor, evaluated as (value x pi x 3000) / 180.
double BdArg(double v) { return v * kPi * 3000.0 / 180.0; }

// Each factor 2/3 applies to the sum before it as (t + t) / 3.
double TwoThirds(double t) { return (t + t) / 3.0; }

// Degrees + the fraction in whole 10^-7 degrees (seconds x 10^7 / 3600 + minutes / 60 x
// 10^7), truncated toward zero. The seconds field is signed, so the count stays signed.
double DecodeDegrees(uint8_t degrees, uint8_t minutes, int32_t seconds_x1e7) {
  const double fraction = static_cast<double>(seconds_x1e7) / 3600.0 + static_cast<double>(minutes) / 60.0 * 10000000.0;
  const double count = std::trunc(fraction);
  return static_cast<double>(degrees) + count * 0.0000001;
}

}  // namespace

namespace {
bool OutOfBox(double longitude, double latitude, double margin) {
  return longitude < kMinLongitude - margin || longitude > kMaxLongitude + margin ||
         latitude < kMinLatitude - margin || latitude > kMaxLatitude + margin;
}
}  // namespace

bool OutOfChina(double longitude, double latitude) { return OutOfBox(longitude, latitude, 0.0); }

double TransformLat(double x, double y) {
  double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
  r += TwoThirds(20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x));
  r += TwoThirds(40.0 * std::sin(kPi * y / 3.0) + 20.0 * std::sin(kPi * y));
  r += TwoThirds(160.0 * std::sin(kPi * y / 12.0) + 320.0 * std::sin(kPi * y / 30.0));
  return r;
}

double TransformLon(double x, double y) {
  double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
  r += TwoThirds(20.0 * std::sin(6.0 * kPi * x) + 20.0 * std::sin(2.0 * kPi * x));
  r += TwoThirds(40.0 * std::sin(kPi * x / 3.0) + 20.0 * std::sin(kPi * x));
  r += TwoThirds(150.0 * std::sin(kPi * x / 12.0) + 300.0 * std::sin(kPi * x / 30.0));
  return r;
}

namespace {

// The GCJ-02 offsets of the series, whatever the position.
void SeriesOffset(double longitude, double latitude, double* d_longitude, double* d_latitude) {
  const double x = longitude - 105.0;
  const double y = latitude - 35.0;
  const double d_lat = TransformLat(x, y);
  const double d_lon = TransformLon(x, y);
  const double r = latitude / 180.0 * kPi;
  const double sin_r = std::sin(r);
  const double m = 1.0 - kEe * sin_r * sin_r;
  const double s = std::sqrt(m);
  *d_latitude = d_lat * 180.0 / (kAOneMinusEe / (m * s) * kPi);
  *d_longitude = d_lon * 180.0 / (std::cos(r) * (kA / s) * kPi);
}

}  // namespace

void WgsToGcjOffset(double longitude, double latitude, double* d_longitude, double* d_latitude) {
  if (OutOfChina(longitude, latitude)) return;
  double d_lon = 0, d_lat = 0;
  SeriesOffset(longitude, latitude, &d_lon, &d_lat);
  if (d_latitude) *d_latitude = d_lat;
  if (d_longitude) *d_longitude = d_lon;
}

void WgsToGcj(double* longitude, double* latitude) {
  double d_lon = 0, d_lat = 0;
  WgsToGcjOffset(*longitude, *latitude, &d_lon, &d_lat);
  *longitude += d_lon;
  *latitude += d_lat;
}

void GcjToBd(double* longitude, double* latitude) {
  const double x = *longitude, y = *latitude;
  const double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(BdArg(y));
  const double theta = std::atan2(y, x) + 0.000003 * std::cos(BdArg(x));
  *longitude = z * std::cos(theta) + 0.0065;
  *latitude = z * std::sin(theta) + 0.006;
}

void WgsToBd(double* longitude, double* latitude) {
  WgsToGcj(longitude, latitude);
  GcjToBd(longitude, latitude);
}

void BdToGcj(double* longitude, double* latitude) {
  const double x = *longitude - 0.0065, y = *latitude - 0.006;
  const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(BdArg(y));
  const double theta = std::atan2(y, x) - 0.000003 * std::cos(BdArg(x));
  *longitude = z * std::cos(theta);
  *latitude = z * std::sin(theta);
}

void GcjToWgs(double* longitude, double* latitude) {
  // The offsets at the GCJ-02 position, then again at the position they lead back to. The
  // series is taken whatever the box says, and the box decides on the WGS-84 result, give or
  // take the two steps' own error: near the box's edges the GCJ-02 position or an estimate
  // can lie a hair outside while the position they stand for is inside (and was converted).
  double d1_lon = 0, d1_lat = 0;
  SeriesOffset(*longitude, *latitude, &d1_lon, &d1_lat);
  double d2_lon = 0, d2_lat = 0;
  SeriesOffset(*longitude - d1_lon, *latitude - d1_lat, &d2_lon, &d2_lat);
  const double wgs_lon = *longitude - d2_lon;
  const double wgs_lat = *latitude - d2_lat;
  if (OutOfBox(wgs_lon, wgs_lat, kInverseError)) return;  // no datum step outside the box
  *longitude = wgs_lon;
  *latitude = wgs_lat;
}

double FixLatitude(const GpsInfo_t& fix) {
  const double v = DecodeDegrees(fix.lat_deg, fix.lat_min, fix.lat_sec);
  return fix.ns == 'S' ? -v : v;
}

double FixLongitude(const GpsInfo_t& fix) {
  const double v = DecodeDegrees(fix.lon_deg, fix.lon_min, fix.lon_sec);
  return fix.ew == 'W' ? -v : v;
}

bool GpsToMapText(const GpsInfo_t& fix, std::string* longitude_text, std::string* latitude_text) {
  if (fix.status == 'V') return false;
  if ((fix.ew != 'E' && fix.ew != 'W') || (fix.ns != 'N' && fix.ns != 'S')) return false;
  // No datum step: the page's tiles are WGS-84 whatever the map type, as the fix is.
  if (longitude_text) *longitude_text = numtext::Fixed(FixLongitude(fix), 7);
  if (latitude_text) *latitude_text = numtext::Fixed(FixLatitude(fix), 7);
  return true;
}
