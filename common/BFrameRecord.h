// Reading side-data records and their blocks out of a payload of known length.
//
// Records stored by recorders come off damaged disks: every lookup checks that the header
// and the whole block lie inside the given length before a byte of the block is read.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/BFrameInfo.h"

// The flags and header length; false when fewer than 4 bytes are given.
bool BFrameReadHeader(const uint8_t* rec, size_t len, BFrameInfo_t* out);

// Offset of block `bit` (0-4) in the packed order of recorder-stored records: the header
// length plus the sizes of the present blocks with lower bits. False when the block is not
// flagged, the header length is below 4, or the block does not end within `len`.
bool BFramePackedBlock(const uint8_t* rec, size_t len, int bit, size_t* offset);

// The GPS block of a record as the first-fix search reads it (packed order); false when
// bit 3 is not set or the block does not fit in `len`.
bool BFrameGetGps(const uint8_t* rec, size_t len, GpsInfo_t* out);
// As BFrameGetGps, and false also for a void fix (status 'V').
bool BFrameGetValidGps(const uint8_t* rec, size_t len, GpsInfo_t* out);

// Block decoders and encoders over exactly the block's bytes.
GpsInfo_t GpsInfoFromBytes(const uint8_t* p);  // 24 bytes
void GpsInfoToBytes(const GpsInfo_t& gps, uint8_t* p);
GSensorInfo_t GSensorInfoFromBytes(const uint8_t* p);  // 12 bytes
void GSensorInfoToBytes(const GSensorInfo_t& g, uint8_t* p);
SpeedInfo_t SpeedInfoFromBytes(const uint8_t* p);  // 12 bytes
IoEventInfo_t IoEventInfoFromBytes(const uint8_t* p);  // 144 bytes
void IoEventInfoToBytes(const IoEventInfo_t& ev, uint8_t* p);

// Decimal degrees of a fix: degrees + minutes / 60 + seconds / 3600, negative for 'S'/'W'.
double GpsLatitude(const GpsInfo_t& gps);
double GpsLongitude(const GpsInfo_t& gps);
