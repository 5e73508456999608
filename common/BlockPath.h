// The block path: the name of one recording on a recorder disk, a pseudo file name
//
//   block\<drive>\<part offset>\<part length>\<block>\<start>\<end>\<duration>\<channels>\<rec time>.3521
//
// (backslashes literal), written by the player's disk search and read back by the engine's
// disk reader and the player's export worker. Both directions live here so the text has
// one format. Drive and block are written with at least four digits ("%04d").
#pragma once
#include <cstddef>
#include <cstdint>

struct BlockPath_t {
  uint32_t drive;         // 0-9999: "\\.\PhysicalDrive<drive>"
  uint64_t part_offset;   // bytes, at most 2^63 - 1
  uint64_t part_length;   // bytes, at most 2^63 - 1
  uint32_t block;         // the unit's block index, 0-65535
  uint32_t start;         // UNIX seconds
  uint32_t end;           // UNIX seconds
  uint32_t duration;      // seconds
  int32_t channel_count;  // 0 to 2^31 - 1
  uint32_t rec_time;      // the unit's recording time, UNIX seconds
};

// Room for a device path "\\.\PhysicalDrive<N>" and its terminator.
constexpr size_t kBlockPathDeviceSize = 50;

// Parses the whole text. Every field is one or more decimal digits, nothing else (no sign,
// blank or empty field): drive 1-4 digits, block 1-5 digits and at most 65,535, offset and
// length within 63 bits, start, end, duration and recording time within 32 bits unsigned,
// channel count within 32 bits signed. The separators, "block" and ".3521" must stand as
// written, and nothing may follow. On failure returns false, leaves *out untouched and sets
// *bad_field (when given) to the name of the first part that does not match.
bool ParseBlockPath(const char* text, BlockPath_t* out, const char** bad_field);

// Writes the block path of the fields into buf: the length written (without the
// terminator), or -1 (buf untouched) when a field lies outside what ParseBlockPath accepts
// or the text does not fit `size` bytes.
int32_t FormatBlockPath(const BlockPath_t& path, char* buf, size_t size);

// A recorded segment belongs to the recording a block path names when its start and its end
// each lie within this many seconds of the path's (a block may hold several recordings of
// one channel; the path's times tell them apart).
constexpr int64_t kBlockPathMatchSeconds = 10;
bool BlockPathMatches(const BlockPath_t& path, uint32_t start, uint32_t end);

// "\\.\PhysicalDrive<drive>" into buf (kBlockPathDeviceSize bytes).
void BlockPathDevice(const BlockPath_t& path, char (&buf)[kBlockPathDeviceSize]);
