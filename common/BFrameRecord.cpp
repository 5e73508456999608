/*
 * Decodes side-data records at explicit little-endian offsets. BFrameReadHeader takes the flags
 * and header length, and BFramePackedBlock walks the flag bits below a block to find where that
 * block starts and checks that it ends within the given length. BFrameGetGps and BFrameGetValidGps
 * build on these two to hand out a fix. The FromBytes/ToBytes pairs convert each block between its
 * C struct and its byte layout, and GpsLatitude/GpsLongitude turn a decoded fix into signed
 * decimal degrees.
 */
#include "common/BFrameRecord.h"

#include <cstring>

#include "common/le_bytes.h"

bool BFrameReadHeader(const uint8_t* rec, size_t len, BFrameInfo_t* out) {
  if (!rec || !out || len < 4) return false;
  out->flags = le::U16(rec);
  out->header_length = le::U16(rec + 2);
  return true;
}

bool BFramePackedBlock(const uint8_t* rec, size_t len, int bit, size_t* offset) {
  BFrameInfo_t head;
  if (bit < 0 || bit >= kBFrameBlockCount || !offset || !BFrameReadHeader(rec, len, &head))
    return false;
  // A header length below 4 would place blocks over the flags and length words themselves; blocks
  // whose bits are clear take no room.
  if (!(head.flags & (1u << bit)) || head.header_length < 4) return false;
  // Example: flags 0x0D (bits 0, 2, 3) with header length 4 put the GPS block (bit 3) at 4 + 8 +
  // 12 = 24, and len must be at least 48 for it to fit.
  uint64_t at = head.header_length;
  for (int lower = 0; lower < bit; ++lower)
    if (head.flags & (1u << lower)) at += kBFrameBlockSize[lower];
  if (at + kBFrameBlockSize[bit] > len) return false;
  *offset = static_cast<size_t>(at);
  return true;
}

bool BFrameGetGps(const uint8_t* rec, size_t len, GpsInfo_t* out) {
  size_t at = 0;
  if (!out || !BFramePackedBlock(rec, len, 3, &at)) return false;
  *out = GpsInfoFromBytes(rec + at);
  return true;
}

bool BFrameGetValidGps(const uint8_t* rec, size_t len, GpsInfo_t* out) {
  GpsInfo_t gps;
  // Only 'V' is rejected; any other status byte, not just 'A', counts as a valid fix.
  if (!BFrameGetGps(rec, len, &gps) || gps.status == 'V') return false;
  *out = gps;
  return true;
}

GpsInfo_t GpsInfoFromBytes(const uint8_t* p) {
  GpsInfo_t g;
  g.status = p[0];
  g.unit = p[1];
  g.speed = le::U16(p + 2);
  g.lat_deg = p[4];
  g.lat_min = p[5];
  g.lon_deg = p[6];
  g.lon_min = p[7];
  g.lat_sec = le::I32(p + 8);
  g.lon_sec = le::I32(p + 12);
  g.heading = le::U16(p + 16);
  g.ns = static_cast<char>(p[18]);
  g.ew = static_cast<char>(p[19]);
  g.reserved = le::U32(p + 20);
  return g;
}

void GpsInfoToBytes(const GpsInfo_t& g, uint8_t* p) {
  p[0] = g.status;
  p[1] = g.unit;
  le::Put16(p + 2, g.speed);
  p[4] = g.lat_deg;
  p[5] = g.lat_min;
  p[6] = g.lon_deg;
  p[7] = g.lon_min;
  // Signed seconds are written as their two's-complement bit pattern, so le::I32 on read gives
  // back the same value.
  le::Put32(p + 8, static_cast<uint32_t>(g.lat_sec));
  le::Put32(p + 12, static_cast<uint32_t>(g.lon_sec));
  le::Put16(p + 16, g.heading);
  p[18] = static_cast<uint8_t>(g.ns);
  p[19] = static_cast<uint8_t>(g.ew);
  le::Put32(p + 20, g.reserved);
}

GSensorInfo_t GSensorInfoFromBytes(const uint8_t* p) {
  GSensorInfo_t g;
  g.x = le::I16(p);
  g.y = le::I16(p + 2);
  g.z = le::I16(p + 4);
  g.scale = le::I16(p + 6);
  g.reserved = le::U32(p + 8);
  return g;
}

void GSensorInfoToBytes(const GSensorInfo_t& g, uint8_t* p) {
  le::Put16(p, static_cast<uint16_t>(g.x));
  le::Put16(p + 2, static_cast<uint16_t>(g.y));
  le::Put16(p + 4, static_cast<uint16_t>(g.z));
  le::Put16(p + 6, static_cast<uint16_t>(g.scale));
  le::Put32(p + 8, g.reserved);
}

SpeedInfo_t SpeedInfoFromBytes(const uint8_t* p) {
  SpeedInfo_t s;
  s.acc = p[0];
  std::memcpy(s.recorder, p + 1, sizeof s.recorder);
  s.speed_x10 = le::I16(p + 10);
  return s;
}

IoEventInfo_t IoEventInfoFromBytes(const uint8_t* p) {
  IoEventInfo_t ev;
  ev.code = le::I32(p);
  ev.type = le::I32(p + 4);
  ev.state = le::I32(p + 8);
  std::memcpy(ev.reserved, p + 12, sizeof ev.reserved);
  return ev;
}

void IoEventInfoToBytes(const IoEventInfo_t& ev, uint8_t* p) {
  le::Put32(p, static_cast<uint32_t>(ev.code));
  le::Put32(p + 4, static_cast<uint32_t>(ev.type));
  le::Put32(p + 8, static_cast<uint32_t>(ev.state));
  std::memcpy(p + 12, ev.reserved, sizeof ev.reserved);
}

namespace {
double Degrees(uint8_t deg, uint8_t min, int32_t sec_x1e7, bool negative) {
  // Example: 22 degrees, 30 minutes and sec_x1e7 = 150,000,000 (15 s) give 22 + 0.5 + 15 / 3600,
  // about 22.504167.
  const double v = deg + min / 60.0 + sec_x1e7 / 1e7 / 3600.0;
  return negative ? -v : v;
}
}  // namespace

// Any ns other than 'S' gives a positive latitude, just as any ew other than 'W' gives a positive
// longitude.
double GpsLatitude(const GpsInfo_t& g) { return Degrees(g.lat_deg, g.lat_min, g.lat_sec, g.ns == 'S'); }
double GpsLongitude(const GpsInfo_t& g) { return Degrees(g.lon_deg, g.lon_min, g.lon_sec, g.ew == 'W'); }
