// Conversions that turn the side-data payloads of the BSD container and of recorder disks
// into side-data records, in place in the packet's payload.
//
// Each takes the payload, the bytes allocated for it and its length. It converts only a
// payload long enough for every field it reads and only when the record fits the
// allocation; otherwise it answers false and leaves payload and length as they came.
// Bytes added to reach the record's size are zeroed, never left from an earlier frame.
// A reader therefore takes packets with room for the larger of its payload and the record
// it may build (148 bytes for an event record).
#pragma once
#include <cstdint>

// BSD alarm payload {flags, alarm code, state} with flags bit 0 or 12 -> event record;
// the length is raised to 148 when shorter.
bool BsdMakeEventInfo(uint8_t* data, int32_t capacity, int32_t* length);
// BSD binary payload, tag 1 with length 40 -> GPS record over its first 28 bytes; the
// length stays as it was (at least 44).
bool BsdMakeGpsInfo(uint8_t* data, int32_t capacity, int32_t* length);
// BSD binary payload, tag 2 with length 6 -> G-sensor record (bit 1, scale 64); the length
// is raised to 16 when shorter.
bool BsdMakeGSensorInfo(uint8_t* data, int32_t capacity, int32_t* length);

// Disk event payload whose word at 16 is 0 -> event record; length 148.
bool DiskMakeEventInfo(uint8_t* data, int32_t capacity, int32_t* length);
// Disk info payload of sub-kind 0 -> GPS record; length 28.
bool DiskMakeGpsInfo(uint8_t* data, int32_t capacity, int32_t* length);
// Disk info payload of sub-kind 1 -> G-sensor record (bit 0); length 16.
bool DiskMakeGSensorInfo(uint8_t* data, int32_t capacity, int32_t* length);

// Event types of alarm codes; 0 for codes the source does not know.
int32_t BsdAlarmCodeToType(int32_t code);
int32_t DiskAlarmCodeToType(int32_t code);
