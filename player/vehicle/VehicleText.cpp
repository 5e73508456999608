#include "player/vehicle/VehicleText.h"

#include <cmath>
#include <cstdio>

#include "common/number_text.h"
#include "common/utility.h"
#include "platform/time_convert.h"

namespace {

constexpr double kMilesToKm = 1.609;

std::string TenthsText(int32_t tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", tenths / 10, tenths % 10);
  return text;
}

struct EventRow {
  int32_t code;
  int32_t type;  // used when code is 0
  const char* text_id;
  const char* indicator;
};

// Events with a line or an indicator; any other is dropped.
const EventRow kEventRows[] = {
    {kIoCodeOverturn, 0, "10040", nullptr},
    {kIoCodeCollision, 0, "10041", nullptr},
    {kIoCodeByType, kIoTypePanic, "10024", nullptr},
    {kIoCodeByType, kIoTypeBlues, "10044", nullptr},
    {kIoCodeByType, kIoTypeSiren, "10045", nullptr},
    {kIoCodeByType, kIoTypeTurnRight, "10030", "op_right"},
    {kIoCodeByType, kIoTypeTurnLeft, "10029", "op_left"},
    {kIoCodeByType, kIoTypeBrake, "10034", "op_brake"},
    {kIoCodeByType, kIoTypeReverse, "10039", "op_reversing"},
};

}  // namespace

bool SpeedUnitIsKmh(const std::string& setting) { return setting == kSpeedUnitKmh; }

const char* SpeedUnitLabel(const std::string& setting) { return SpeedUnitIsKmh(setting) ? "km/h" : "mp/h"; }

int32_t ConvertSpeedTenths(int32_t tenths, int32_t record_unit, const std::string& setting) {
  const bool mph = record_unit == 1;
  double v = tenths;
  if (SpeedUnitIsKmh(setting)) {
    if (mph) v = tenths * kMilesToKm;
  } else if (!mph) {
    v = tenths / kMilesToKm;
  }
  return static_cast<int32_t>(std::trunc(v));
}

SpeedDisplay MakeSpeedDisplay(int32_t tenths, int32_t record_unit, const std::string& setting) {
  const int32_t shown = ConvertSpeedTenths(tenths >= 100 ? tenths : 0, record_unit, setting);
  SpeedDisplay d;
  d.value = TenthsText(shown);
  d.gauge = static_cast<int32_t>(std::trunc(shown / 9.6 / 3.0));
  d.unit = SpeedUnitLabel(setting);
  return d;
}

std::string SpeedBlockText(int16_t speed_x10) { return numtext::Integer(speed_x10 / 10); }

std::string MarkerSpeedText(int32_t tenths, int32_t record_unit, const std::string& setting) {
  const int32_t u = ConvertSpeedTenths(tenths, record_unit, setting);
  return " " + TenthsText(u) + (SpeedUnitIsKmh(setting) ? " km/h" : " mp/h");
}

std::string FixDateTimeText(const SYSTEMTIME& start, int32_t play_ms) {
  SYSTEMTIME st{};
  FILETIME ft{};
  SYSTEMTIME base = start;
  base.wDayOfWeek = 0;
  base.wMilliseconds = 0;
  bool ok = plat::SystemTimeToFileTime(&base, &ft);
  if (ok) {
    const int64_t ticks = static_cast<int64_t>(plat::FileTimeToU64(ft)) + static_cast<int64_t>(play_ms / 1000) * 10000000;
    ft = plat::U64ToFileTime(static_cast<uint64_t>(ticks < 0 ? 0 : ticks));
    ok = plat::FileTimeToSystemTime(&ft, &st);
  }
  const int y = ok ? st.wYear : -1, mo = ok ? st.wMonth : -1, d = ok ? st.wDay : -1;
  const int h = ok ? st.wHour : -1, mi = ok ? st.wMinute : -1, s = ok ? st.wSecond : -1;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return text;
}

double GSensorToChartY(int16_t value, int16_t scale) {
  const int16_t negated = static_cast<int16_t>(-static_cast<int32_t>(value));
  double y;
  if (scale == 0) {
    y = negated > 0 ? 255.0 : negated < 0 ? 0.0 : 127.0;
  } else {
    y = static_cast<double>(negated) / scale * 25.4 + 127.0;
  }
  if (y < 0.0) return 0.0;
  if (y > 255.0) return 255.0;
  return y;
}

std::string GSensorLabelText(char axis, int16_t value) {
  const float product = static_cast<float>(value) * 0.01f;
  return std::string(1, axis) + ":" + numtext::Fixed(product, 2);
}

EventView MakeEventView(int32_t code, int32_t type, int32_t state) {
  EventView v;
  for (const EventRow& row : kEventRows) {
    if (row.code != code || (code == kIoCodeByType && row.type != type)) continue;
    if (code != kIoCodeByType) {
      v.text_id = row.text_id;
      return v;
    }
    v.refresh_rate_text = true;
    v.indicator = row.indicator;
    if (state != 0) v.text_id = row.text_id;
    if (row.indicator) v.select = state != 0 ? 1 : 0;
    return v;
  }
  return v;
}

std::string AlarmLineText(const std::string& text, const SYSTEMTIME& time) {
  char clock[32];
  std::snprintf(clock, sizeof clock, "  %02d:%02d:%02d", time.wHour, time.wMinute, time.wSecond);
  return text + clock;
}

bool MarkerThrottlePass(GpsInfo_t* last_fix, uint32_t* last_tick, const GpsInfo_t& fix, uint32_t now) {
  if (fix.speed != last_fix->speed) *last_tick = now - kMarkerTickBackMs;
  *last_fix = fix;
  if (!TickElapsedAt(last_tick, now, kMarkerIntervalMs)) return false;
  *last_tick = now;
  return true;
}
