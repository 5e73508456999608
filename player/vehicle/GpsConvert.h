// A GPS fix as the map shows it: decoded into decimal degrees and written with seven
// decimals. Positions go to the map in the datum its tiles are drawn in; the map page draws
// OpenStreetMap's tiles, which are WGS-84, for every map type, so the fix goes as the
// recorder logged it, inside China too. The datum routines below step between WGS-84 and
// the GCJ-02 and BD-09 datums of maps drawn for a box around China; the program calls none
// of them. They work on (longitude, latitude) in decimal degrees. Qt-free.
#pragma once
#include <string>

#include "common/BFrameInfo.h"

// True outside the China box (longitude 72.004 to 137.8347, latitude 0.8293 to 55.8271;
// the edges count as inside).
bool OutOfChina(double longitude, double latitude);
// The latitude and longitude series of the GCJ-02 offsets, for x = longitude - 105 and
// y = latitude - 35.
double TransformLat(double x, double y);
double TransformLon(double x, double y);
// The GCJ-02 offsets of a WGS-84 position, in degrees; outside the China box the outputs
// are left as they are (callers set them to 0 first).
void WgsToGcjOffset(double longitude, double latitude, double* d_longitude, double* d_latitude);

// In-place datum steps of a (longitude, latitude) position.
void WgsToGcj(double* longitude, double* latitude);
void WgsToBd(double* longitude, double* latitude);
void GcjToBd(double* longitude, double* latitude);
void BdToGcj(double* longitude, double* latitude);
// Two steps of the offsets back; a position whose WGS-84 estimate lies outside the box is
// left as it is.
void GcjToWgs(double* longitude, double* latitude);

// Decimal degrees of the fix's latitude and longitude as the map reads them: the fraction
// of a degree truncated toward zero to whole 10^-7 degrees, negative for 'S' and 'W'.
double FixLatitude(const GpsInfo_t& fix);
double FixLongitude(const GpsInfo_t& fix);

// The map type whose page is told the "BMap" kind, compared exactly.
constexpr const char kBaiduMapType[] = "baidu";

// Decodes the fix and formats its WGS-84 position, the datum of the map page's tiles with
// every map type, as "%.07f" texts, '.' whatever the locale. False (texts untouched) for a
// void fix ('V') or hemisphere letters other than 'N'/'S' and 'E'/'W'.
bool GpsToMapText(const GpsInfo_t& fix, std::string* longitude_text, std::string* latitude_text);
