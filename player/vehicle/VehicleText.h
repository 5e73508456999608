// What the main window shows of the vehicle data, as values and texts: speed in the chosen
// unit and on the gauge, the marker's date and speed text, the G-sensor chart values and
// labels, the event lines and indicators, and the throttle of the map marker. Qt-free, so
// every rule is tested on its own; numbers that are parsed back are written with '.'
// whatever the locale.
#pragma once
#include <cstdint>
#include <string>

#include "common/BFrameInfo.h"
#include "platform/win_types.h"

// The speed-unit setting that shows km/h, compared exactly.
constexpr const char kSpeedUnitKmh[] = "KM/H";
bool SpeedUnitIsKmh(const std::string& setting);
// "km/h" or "mp/h" by the setting.
const char* SpeedUnitLabel(const std::string& setting);

// The unit rule: a speed in tenths of the record's unit (1 mph, anything else km/h) in
// tenths of the setting's unit, computed in doubles and truncated toward zero.
int32_t ConvertSpeedTenths(int32_t tenths, int32_t record_unit, const std::string& setting);

// The speed display of a fix: value label, gauge value (0 to 100 at 288.0 units) and unit
// label. Speeds below 10.0 show as 0.
struct SpeedDisplay {
  std::string value;  // "%d.%d"
  int32_t gauge = 0;
  std::string unit;
};
SpeedDisplay MakeSpeedDisplay(int32_t tenths, int32_t record_unit, const std::string& setting);

// The speed label of a speed block: whole units of its speed x 10 field, truncated toward
// zero, without conversion.
std::string SpeedBlockText(int16_t speed_x10);

// The marker's speed text: " %d.%d" of the converted speed and " km/h" or " mp/h".
std::string MarkerSpeedText(int32_t tenths, int32_t record_unit, const std::string& setting);

// "%04d-%02d-%02d %02d:%02d:%02d" of start + play_ms / 1000 whole seconds; every field -1
// when start is no valid date.
std::string FixDateTimeText(const SYSTEMTIME& start, int32_t play_ms);

// The chart value of one G-sensor axis: (-v as a 16-bit negation) / scale x 25.4 + 127,
// limited to 0..255. A scale of 0 gives what the infinite quotient would (0 or 255), and
// 127 for an axis of 0.
double GSensorToChartY(int16_t value, int16_t scale);
// "X:%.2f" (and Y, Z) of value x 0.01 in single precision.
std::string GSensorLabelText(char axis, int16_t value);

// What an IO or alarm event shows.
struct EventView {
  const char* text_id = nullptr;    // language-table id of its line; null: no line
  const char* indicator = nullptr;  // option lit or cleared; null: none
  bool refresh_rate_text = false;   // the play-rate text is written again first
  int select = -1;                  // 1 light the indicator, 0 clear it, -1 leave it
};
EventView MakeEventView(int32_t code, int32_t type, int32_t state);
// "%s  %02d:%02d:%02d" of the event's text and time of day.
std::string AlarmLineText(const std::string& text, const SYSTEMTIME& time);

// The map marker's throttle over a live fix (now in tick milliseconds): a speed that
// differs from the last fix's lets the fix through at once; the fix becomes the last fix;
// then it passes when 6,000 ms have gone since the marker last moved, and the marker's tick
// becomes now. A tick that went back restarts the wait.
constexpr uint32_t kMarkerIntervalMs = 6000;
constexpr uint32_t kMarkerTickBackMs = 60000;
bool MarkerThrottlePass(GpsInfo_t* last_fix, uint32_t* last_tick, const GpsInfo_t& fix, uint32_t now);
