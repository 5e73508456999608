// The vehicle of the sample recordings: a drive along a loop of streets near the map's
// default centre, with a speed that rises and falls, the G-sensor's three axes that follow
// it, and (when asked) a collision: hard braking to a stop.
#pragma once
#include <cstdint>
#include <vector>

#include "common/BFrameInfo.h"

namespace qorsample {

// What the recorder logs every 200 ms of a drive.
struct VehicleSample {
  int64_t offset_us = 0;  // from the drive's start
  double latitude = 0, longitude = 0;  // degrees, north and east positive
  double heading = 0;                  // degrees clockwise from north
  double speed_kmh = 0;
  int16_t gx = 0, gy = 0, gz = 0;      // hundredths of g: across, along, up
};

constexpr int64_t kSampleStepUs = 200000;
// The G-sensor's divisor for the chart.
constexpr int16_t kGSensorScale = 100;

struct DriveSpec {
  double start_km = 0;           // where along the loop the drive starts
  int64_t collision_us = -1;     // from the drive's start; -1: none
};

// The samples of the first `length_us` of the drive, one every kSampleStepUs from 0.
std::vector<VehicleSample> DriveSamples(const DriveSpec& drive, int64_t length_us);

// The sample as the recorder's blocks carry it: a valid fix in km/h, the speed block (with
// the ignition on) and the G-sensor sample.
GpsInfo_t GpsOf(const VehicleSample& s);
SpeedInfo_t SpeedOf(const VehicleSample& s);
GSensorInfo_t GSensorOf(const VehicleSample& s);

}  // namespace qorsample
