#include "player/vehicle/MapCall.h"

#include <cstdio>

#include "common/number_text.h"
#include "player/vehicle/GpsConvert.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string JsonNumberOrNull(const std::string& text) { return IsJsonDecimal(text) ? text : "null"; }

}  // namespace

const char* MapKindOf(const std::string& map_type) { return map_type == kBaiduMapType ? "BMap" : "GMap"; }

std::string InitializeArgs(const std::string& map_type) { return "[" + JsonString(MapKindOf(map_type)) + "]"; }

std::string CreateOrUpdateArgs(const std::string& marker, const std::string& latitude_text,
                               const std::string& longitude_text, int heading_degrees) {
  const std::string text = JsonString(marker);
  return "[" + text + "," + JsonString("car") + "," + text + "," + JsonNumberOrNull(latitude_text) + "," +
         JsonNumberOrNull(longitude_text) + "," + numtext::Integer(heading_degrees) + "]";
}

std::string SetMapCenterArgs(const std::string& first, const std::string& second) {
  return "[" + JsonString(first) + "," + JsonString(second) + "]";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

bool IsJsonDecimal(const std::string& t) {
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size() || !IsDigit(t[i])) return false;
  if (t[i] == '0') {
    ++i;
  } else {
    while (i < t.size() && IsDigit(t[i])) ++i;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (i >= t.size() || !IsDigit(t[i])) return false;
    while (i < t.size() && IsDigit(t[i])) ++i;
  }
  return i == t.size();
}
