// Conversions that turn the side-data payloads of the BSD container and of recorder disks
// into side-data records, in place in the packet's payload.
//
// Both sources carry the same facts (alarms, GPS fixes, G-sensor samples) in bytes of
// their own, so each conversion is told its source and reads that source's layout.
//
// Each takes the payload, the bytes allocated for it and its length. It converts only a
// payload long enough for every field it reads and only when the record fits the
// allocation; otherwise it answers false and leaves payload and length as they came.
// Bytes added to reach the record's size are zeroed, never left from an earlier frame.
// A reader therefore takes packets with room for the larger of its payload and the record
// it may build (148 bytes for an event record).
#pragma once
#include <cstdint>

enum class SideDataSource : int32_t {
  kBsdFile = 0,       // packets of ".264" files (CFileBsd)
  kRecorderDisk = 1,  // event and info frames of recorder disks (CFile3521)
};

// Event record from an alarm.
//   BSD file: alarm payload {flags, alarm code, state} with flags bit 0 or 12; the length
//   is raised to 148 when shorter.
//   Recorder disk: event frame payload whose word at 16 is 0 (alarm code at 20, state at
//   24); length 148.
bool MakeEventInfo(SideDataSource source, uint8_t* data, int32_t capacity, int32_t* length);
// GPS record.
//   BSD file: binary payload, tag 1 with length 40, over its first 28 bytes; the length
//   stays as it was (at least 44).
//   Recorder disk: info frame payload of sub-kind 0; length 28.
bool MakeGpsInfo(SideDataSource source, uint8_t* data, int32_t capacity, int32_t* length);
// G-sensor record.
//   BSD file: binary payload, tag 2 with length 6 (bit 1, scale 64); the length is raised
//   to 16 when shorter.
//   Recorder disk: info frame payload of sub-kind 1 (bit 0); length 16.
bool MakeGSensorInfo(SideDataSource source, uint8_t* data, int32_t capacity, int32_t* length);

// Event types of alarm codes; 0 for codes the source does not know.
int32_t BsdAlarmCodeToType(int32_t code);
int32_t DiskAlarmCodeToType(int32_t code);
