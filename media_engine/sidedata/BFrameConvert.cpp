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

namespace {

// A recorder disk's info frame payload (frame type 5), as far as the conversions read it.
struct InfoFramePayload {
  uint32_t sub_kind;  // 0 a GPS fix (GpsInfo_t bytes 0-19 at 8), 1 a G-sensor sample
  int16_t x, y, z;    // sub-kind 1: at 10, 12 and 14
  int16_t scale;      // sub-kind 1: at 24
};
constexpr uint32_t kInfoFrameGps = 0;
constexpr uint32_t kInfoFrameGSensor = 1;
constexpr int32_t kInfoFrameGpsBytes = 28;
constexpr int32_t kInfoFrameGSensorBytes = 26;

// The sub-kind always; the sample only from a payload of kInfoFrameGSensorBytes or more.
InfoFramePayload DecodeInfoFramePayload(const uint8_t* data, int32_t length) {
  InfoFramePayload p{le::U32(data), 0, 0, 0, 0};
  if (length >= kInfoFrameGSensorBytes) {
    p.x = le::I16(data + 10);
    p.y = le::I16(data + 12);
    p.z = le::I16(data + 14);
    p.scale = le::I16(data + 24);
  }
  return p;
}

bool BsdEventInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (*length < 12 || capacity < kBFrameEventRecordSize) return false;
  const uint32_t flags = le::U32(data);
  if (!(flags & 0x0001u) && !(flags & 0x1000u)) return false;
  const int32_t code = le::I32(data + 4);
  const int32_t state = le::I32(data + 8);
  WriteEventRecord(data, BsdAlarmCodeToType(code), state);
  if (*length < kBFrameEventRecordSize) *length = kBFrameEventRecordSize;
  return true;
}

bool BsdGpsInfo(uint8_t* data, int32_t /*capacity*/, int32_t* length) {
  // Tag and length, then the 40 bytes the length field claims.
  if (*length < 4) return false;
  if (le::U16(data) != 1 || le::U16(data + 2) != 40 || *length < 4 + 40) return false;
  // The fix's first 20 bytes already sit at offset 4, where the record's block starts.
  le::Put32(data, kBFrameWordGps);
  le::Put32(data + 24, 0);
  return true;
}

bool BsdGSensorInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (*length < 4) return false;
  if (le::U16(data) != 2 || le::U16(data + 2) != 6 || *length < 4 + 6) return false;
  if (capacity < kBFrameGSensorRecordSize) return false;
  const int16_t x = le::I16(data + 4), y = le::I16(data + 6), z = le::I16(data + 8);
  WriteGSensorRecord(data, kBFrameWordBsdGSensor, x, y, z, 64);
  if (*length < kBFrameGSensorRecordSize) *length = kBFrameGSensorRecordSize;
  return true;
}

// The event frame payload's word at 16 must be 0; the alarm code is at 20, the state at 24
// (the disk reader reads the event mask before them, EventFramePayload).
bool DiskEventInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (*length < 28 || capacity < kBFrameEventRecordSize) return false;
  if (le::U32(data + 16) != 0) return false;
  const int32_t code = le::I32(data + 20);
  const int32_t state = le::I32(data + 24);
  WriteEventRecord(data, DiskAlarmCodeToType(code), state);
  *length = kBFrameEventRecordSize;
  return true;
}

bool DiskGpsInfo(uint8_t* data, int32_t /*capacity*/, int32_t* length) {
  if (*length < kInfoFrameGpsBytes) return false;
  if (DecodeInfoFramePayload(data, *length).sub_kind != kInfoFrameGps) return false;
  // Bytes 8-27 move to 4-23: the ranges overlap.
  std::memmove(data + 4, data + 8, 20);
  le::Put32(data, kBFrameWordGps);
  le::Put32(data + 24, 0);
  *length = kBFrameGpsRecordSize;
  return true;
}

bool DiskGSensorInfo(uint8_t* data, int32_t capacity, int32_t* length) {
  if (*length < kInfoFrameGSensorBytes || capacity < kBFrameGSensorRecordSize) return false;
  const InfoFramePayload p = DecodeInfoFramePayload(data, *length);
  if (p.sub_kind != kInfoFrameGSensor) return false;
  WriteGSensorRecord(data, kBFrameWordDiskGSensor, p.x, p.y, p.z, p.scale);
  *length = kBFrameGSensorRecordSize;
  return true;
}

using Conversion = bool (*)(uint8_t* data, int32_t capacity, int32_t* length);

bool Convert(Conversion bsd, Conversion disk, SideDataSource source, uint8_t* data, int32_t capacity,
             int32_t* length) {
  if (!Usable(data, capacity, length)) return false;
  switch (source) {
    case SideDataSource::kBsdFile:
      return bsd(data, capacity, length);
    case SideDataSource::kRecorderDisk:
      return disk(data, capacity, length);
  }
  return false;
}

}  // namespace

bool MakeEventInfo(SideDataSource source, uint8_t* data, int32_t capacity, int32_t* length) {
  return Convert(BsdEventInfo, DiskEventInfo, source, data, capacity, length);
}

bool MakeGpsInfo(SideDataSource source, uint8_t* data, int32_t capacity, int32_t* length) {
  return Convert(BsdGpsInfo, DiskGpsInfo, source, data, capacity, length);
}

bool MakeGSensorInfo(SideDataSource source, uint8_t* data, int32_t capacity, int32_t* length) {
  return Convert(BsdGSensorInfo, DiskGSensorInfo, source, data, capacity, length);
}
