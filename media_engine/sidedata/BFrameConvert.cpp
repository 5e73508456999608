#include "media_engine/sidedata/BFrameConvert.h"

#include <cstring>

#include "common/le_bytes.h"
#include "common/BFrameInfo.h"
#include "common/BFrameRecord.h"

namespace {

bool Usable(const uint8_t* data, int32_t capacity, const int32_t* length) {
  return data && length && *length >= 0 && capacity >= *length;
}

// Writes an event record over the payload. The block is cleared first so its reserved
// bytes never carry payload bytes.
void WriteEventRecord(uint8_t* data, int32_t type, int32_t state) {
  IoEventInfo_t ev;
  std::memset(&ev, 0, sizeof ev);
  ev.code = kIoCodeByType;
  ev.type = type;
  ev.state = state;
  le::Put32(data, kBFrameWordEvent);
  IoEventInfoToBytes(ev, data + 4);
}

void WriteGSensorRecord(uint8_t* data, uint32_t word, int16_t x, int16_t y, int16_t z, int16_t scale) {
  GSensorInfo_t g{x, y, z, scale, 0};
  le::Put32(data, word);
  GSensorInfoToBytes(g, data + 4);
}

}  // namespace

int32_t BsdAlarmCodeToType(int32_t code) {
  switch (code) {
    case 1: return kIoTypePanic;
    case 7: return kIoTypeBlues;
    case 8: return kIoTypeSiren;
    case 9: return kIoTypeTurnRight;
    case 10: return kIoTypeTurnLeft;
    case 11: return kIoTypeBrake;
    case 12: return kIoTypeReverse;
    default: return kIoTypeNone;
  }
}

int32_t DiskAlarmCodeToType(int32_t code) {
  switch (code) {
    case 1: return kIoTypePanic;
    case 5: return kIoTypeBlues;
    case 6: return kIoTypeSiren;
    case 9: return kIoTypeTurnRight;
    case 10: return kIoTypeTurnLeft;
    case 11: return kIoTypeBrake;
    case 12: return kIoTypeReverse;
    default: return kIoTypeNone;
  }
}

bool BsdMakeEventInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (!Usable(data, capacity, length) || *length < 12 || capacity < kBFrameEventRecordSize) return false;
  const uint32_t flags = le::U32(data);
  if (!(flags & 0x0001u) && !(flags & 0x1000u)) return false;
  const int32_t code = le::I32(data + 4);
  const int32_t state = le::I32(data + 8);
  WriteEventRecord(data, BsdAlarmCodeToType(code), state);
  if (*length < kBFrameEventRecordSize) *length = kBFrameEventRecordSize;
  return true;
}

bool BsdMakeGpsInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  // Tag and length, then the 40 bytes the length field claims.
  if (!Usable(data, capacity, length) || *length < 4) return false;
  if (le::U16(data) != 1 || le::U16(data + 2) != 40 || *length < 4 + 40) return false;
  // The fix's first 20 bytes already sit at offset 4, where the record's block starts.
  le::Put32(data, kBFrameWordGps);
  le::Put32(data + 24, 0);
  return true;
}

bool BsdMakeGSensorInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (!Usable(data, capacity, length) || *length < 4) return false;
  if (le::U16(data) != 2 || le::U16(data + 2) != 6 || *length < 4 + 6) return false;
  if (capacity < kBFrameGSensorRecordSize) return false;
  const int16_t x = le::I16(data + 4), y = le::I16(data + 6), z = le::I16(data + 8);
  WriteGSensorRecord(data, kBFrameWordBsdGSensor, x, y, z, 64);
  if (*length < kBFrameGSensorRecordSize) *length = kBFrameGSensorRecordSize;
  return true;
}

bool DiskMakeEventInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (!Usable(data, capacity, length) || *length < 28 || capacity < kBFrameEventRecordSize) return false;
  if (le::U32(data + 16) != 0) return false;
  const int32_t code = le::I32(data + 20);
  const int32_t state = le::I32(data + 24);
  WriteEventRecord(data, DiskAlarmCodeToType(code), state);
  *length = kBFrameEventRecordSize;
  return true;
}

bool DiskMakeGpsInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (!Usable(data, capacity, length) || *length < 28) return false;
  if (le::U32(data) != 0) return false;
  // Bytes 8-27 move to 4-23: the ranges overlap.
  std::memmove(data + 4, data + 8, 20);
  le::Put32(data, kBFrameWordGps);
  le::Put32(data + 24, 0);
  *length = kBFrameGpsRecordSize;
  return true;
}

bool DiskMakeGSensorInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (!Usable(data, capacity, length) || *length < 26 || capacity < kBFrameGSensorRecordSize) return false;
  if (le::U32(data) != 1) return false;
  const int16_t x = le::I16(data + 10), y = le::I16(data + 12), z = le::I16(data + 14);
  const int16_t scale = le::I16(data + 24);
  WriteGSensorRecord(data, kBFrameWordDiskGSensor, x, y, z, scale);
  *length = kBFrameGSensorRecordSize;
  return true;
}
