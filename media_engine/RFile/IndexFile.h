// Index files: the side-data frames of one recording (GPS fixes, G-sensor samples, events)
// collected into a small file of their own.
//
//   0    header, 89 bytes, written once the build has finished
//   89   zero up to 512
//   512  records: "idx0", 64-bit time, 32-bit payload length, the payload as in the source
//
// The time is the ASF library's timestamp (milliseconds, 10,000 above presentation time)
// in the index of a ".264" source and the frame's pts (microseconds) in that of a ".qor"
// source. All numbers little-endian.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace index_file {

constexpr size_t kHeaderSize = 89;
constexpr int64_t kRecordsOffset = 512;
constexpr char kMagic[] = "INDEX_FILE_HEAD_FALG";
constexpr size_t kMagicCompared = 20;
constexpr char kRecordTag[4] = {'i', 'd', 'x', '0'};
constexpr size_t kRecordHeaderSize = 16;  // tag, time, payload length
// The reader's buffer for the rest of a payload after its first 12 bytes.
constexpr size_t kReaderBuffer = 2048;
constexpr size_t kPayloadSkipped = 12;
// Paths are kept in 260-character fields.
constexpr size_t kMaxPath = 259;

// The header: magic, version word 1 and length 89, start 2009-01-01 00:00:00 and end on the
// same day at the source's duration (hours kept in a byte, at most 255), record offset 512.
void BuildHeader(uint8_t out[kHeaderSize], int64_t duration_seconds);
bool HeaderMagicMatches(const uint8_t header[kHeaderSize]);
uint32_t HeaderRecordOffset(const uint8_t header[kHeaderSize]);
// The start (at 68) or end (at 74) of a header as a SYSTEMTIME.
SYSTEMTIME HeaderTime(const uint8_t header[kHeaderSize], size_t at);

// Whole seconds from `first` to `pts`, kept within 32 bits.
int32_t SecondsBetween(int64_t first, int64_t pts);

}  // namespace index_file
