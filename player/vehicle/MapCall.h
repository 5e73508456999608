// The map page's three functions and the arguments the program calls them with, as the
// JSON array text that the "clientMsg" message carries to the page: strings escaped,
// numbers inserted as the locale-free texts they were written as. Qt-free.
#pragma once
#include <string>

// The page's kind of map: "BMap" when the map type is exactly "baidu", else "GMap".
const char* MapKindOf(const std::string& map_type);

// The commands of "clientMsg", one per page function.
constexpr const char kCmdInitMap[] = "initMap";                // Initialize(kind)
constexpr const char kCmdCreateOrUpdate[] = "createOrUpdate";  // CreateOrUpdate(...)
constexpr const char kCmdSetMapCenter[] = "setMapCenter";      // SetMapCenter(a, b)

// ["GMap"] or ["BMap"].
std::string InitializeArgs(const std::string& map_type);
// [marker, "car", marker, latitude, longitude, heading]: the two positions as JSON numbers
// (null when a text is not one), heading in whole degrees.
std::string CreateOrUpdateArgs(const std::string& marker, const std::string& latitude_text,
                               const std::string& longitude_text, int heading_degrees);
// [first, second], both strings.
std::string SetMapCenterArgs(const std::string& first, const std::string& second);

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& text);
// True when text is a JSON number without exponent: -?(0|[1-9][0-9]*)(.[0-9]+)?
bool IsJsonDecimal(const std::string& text);
