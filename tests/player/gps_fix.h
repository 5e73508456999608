// GPS fixes for the vehicle-data tests.
#pragma once
#include <cstdint>

#include "common/BFrameInfo.h"

namespace vehicletest {

// A valid fix: latitude and longitude as degrees, minutes and seconds x 10^7 with their
// hemisphere letters, the speed in hundredths of a km/h and the heading in hundredths of a
// degree.
inline GpsInfo_t Fix(uint8_t lat_deg, uint8_t lat_min, int32_t lat_sec, char ns, uint8_t lon_deg, uint8_t lon_min,
                     int32_t lon_sec, char ew, uint16_t speed = 0, uint16_t heading = 0) {
  GpsInfo_t f{};
  f.status = 'A';
  f.speed = speed;
  f.lat_deg = lat_deg;
  f.lat_min = lat_min;
  f.lat_sec = lat_sec;
  f.ns = ns;
  f.lon_deg = lon_deg;
  f.lon_min = lon_min;
  f.lon_sec = lon_sec;
  f.ew = ew;
  f.heading = heading;
  return f;
}

// The known point 22° 33′ 12.02″ N, 113° 56′ 3.41″ E.
inline GpsInfo_t Shenzhen(uint16_t speed = 0, uint16_t heading = 0) {
  return Fix(22, 33, 120200000, 'N', 113, 56, 34100000, 'E', speed, heading);
}

}  // namespace vehicletest
