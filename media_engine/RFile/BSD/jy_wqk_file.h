// The BSD container of ".264" recordings: several channels' packets in time order behind
// a fixed 5 MiB head area.
//
//   0          magic "wqk_v20160101_00" (a reader checks "wqk_")
//   16         "head", 2048, the description of the recording (jy_wqk_file_info_t)
//   2072       "idx1", 28 x n, copies of the headers of every key-frame and alarm packet
//   2080+28n   "zero", zeros up to 0x4FFFF8
//   0x4FFFF8   "data", the bytes of all packets
//   0x500000   packets: a 28-byte header and the payload each
//
// A file being written holds only the magic, "head" (close time 0) and an empty "idx1";
// the writer completes the sections when it closes the file. Every packet header repeats
// the recording's fix_file_flag, so reading stops at packets of an earlier recording.
//
// Free routines over a handle, returning 0 or a negative code and printing diagnostics to
// standard output. Every length, count and offset taken from a file is checked in 64-bit
// arithmetic before it sizes or indexes memory; transfers are made at explicit offsets.
// A missing handle, path, buffer or descriptor is reported on standard error at the
// "ERROR" level and answered with -1 (a library never ends the program hosting it).
#pragma once
#include <cstdint>

constexpr int32_t kWqkMagicSize = 16;
constexpr int64_t kWqkHeadTagOffset = 16;
constexpr int32_t kWqkInfoSize = 2048;
constexpr int64_t kWqkIndexTagOffset = kWqkHeadTagOffset + 8 + kWqkInfoSize;  // 2072
constexpr int32_t kWqkHeaderSize = 28;  // a packet header, and an index entry
constexpr int32_t kWqkMaxEntries = 187170;
constexpr int64_t kWqkIndexRoom = static_cast<int64_t>(kWqkHeaderSize) * kWqkMaxEntries;  // 5,240,760
constexpr int64_t kWqkDataTagOffset = 0x4FFFF8;
constexpr int64_t kWqkDataOffset = 0x500000;
constexpr uint32_t kWqkMinTotalSize = 10485760;
constexpr int32_t kWqkChannelEntries = 32;
constexpr int32_t kWqkChannelEntrySize = 32;
constexpr int32_t kWqkUserDataSize = 800;
constexpr int32_t kWqkPathSize = 512;  // the path copy kept for the diagnostics

// Packet types. Types above 4 carry the audio tag; readers skip them.
enum : int32_t { kWqkKeyFrame = 0, kWqkVideoFrame = 1, kWqkAudioFrame = 2, kWqkSideFrame = 3, kWqkAlarmFrame = 4 };

// Results of the frame reads.
enum : int32_t {
  kWqkShortHeader = -1,    // no whole header at the read position
  kWqkBadHeader = -2,      // the header fails its check: the recording ends here
  kWqkShortPayload = -3,   // the payload runs past the file's end or could not be read
  kWqkBufferTooSmall = -4  // the payload is longer than the buffer: *len holds its length,
                           // nothing moved, so the caller can grow its buffer and read again
};

// The head section, decoded. Integers are stored little-endian at the offsets named.
struct jy_wqk_file_info_t {
  int32_t record_type;        // 4: 1 alarm recording, 0 normal
  uint32_t stream_type_mask;  // 8: bit s for packets of stream s (channel byte bits 4-5)
  uint64_t vchn_mask;         // 12: bit c for channel c
  uint32_t fix_file_flag;     // 28: non-zero number of the recording, in every packet header
  int32_t chn_arr_len;        // 128: entries of chn_arr in use, 1 to 32
  uint8_t chn_arr[kWqkChannelEntries][kWqkChannelEntrySize];  // 132: first byte the channel
  uint32_t open_time;         // 1156: seconds, unsigned (valid to 2106)
  uint32_t close_time;        // 1160: 0 while the file is being written
  int64_t first_pts;          // 1164: microseconds
  int64_t last_pts;           // 1172: the largest pts written
  uint32_t data_end;          // 1180: file offset just past the last packet
  uint32_t total_size;        // 1184: capacity of the file
  uint8_t user_data[kWqkUserDataSize];  // 1248
  // The section as read; the recorder's uninterpreted bytes are written back unchanged.
  uint8_t stored[kWqkInfoSize];
};

void jy_wqk_decode_info(const uint8_t bytes[kWqkInfoSize], jy_wqk_file_info_t* out);
void jy_wqk_encode_info(const jy_wqk_file_info_t* info, uint8_t bytes[kWqkInfoSize]);

// A packet header, which is also an index entry.
struct jy_wqk_packet_header_t {
  uint32_t tag;            // "i..i" "p..p" "a..a" "b..b" "l..l" by type, as four bytes
  uint32_t fix_file_flag;
  uint8_t frameType;       // the packet type
  uint8_t chn;             // bits 0-3 the channel, bits 4-5 the stream
  uint16_t reserved;
  int64_t pts;
  int32_t frame_len;       // payload bytes
  uint32_t offset;         // the file offset of this header
};

void jy_wqk_decode_header(const uint8_t bytes[kWqkHeaderSize], jy_wqk_packet_header_t* out);
void jy_wqk_encode_header(const jy_wqk_packet_header_t* header, uint8_t bytes[kWqkHeaderSize]);
// The tag of a packet type.
uint32_t jy_wqk_tag_of_type(int32_t type);

// A read handle: one open file.
struct jy_wqk_hand_t {
  char path[kWqkPathSize];
  uint8_t magic[kWqkMagicSize];
  jy_wqk_file_info_t file_info;
  int32_t idx_count;       // index entries that passed their checks
  uint8_t* idx_arr;        // idx_count entries as stored
  int fd;
  int64_t file_size;
  int32_t next_idx_offset; // the index entry of the next key-frame or alarm packet
  int64_t pos;             // where the next packet header is read
  int64_t head_off, head_len, idx_off, idx_len, data_off, data_len;  // sections as found
  // The header that followed the last payload read, fetched with it in one transfer; valid
  // for the header at ahead_pos only (-1: none).
  int64_t ahead_pos;
  uint8_t ahead[kWqkHeaderSize];
};

// 0 and the handle; -1 when the file cannot be opened, lacks "wqk_" or has damaged
// sections; -2 when its sections say it needs the repair (never closed, or no index).
// *head, when given, points at the handle's head section.
int32_t jy_wqk_read_open(jy_wqk_hand_t** out, const char* path, const jy_wqk_file_info_t** head);
// Opens read-only a file that jy_wqk_read_open refuses but whose head section is sound,
// and runs the repair's scan in memory: the handle reads exactly as one opened on a copy
// that jy_wqk_read_fix repaired. 0 and the handle; -1 when the head is not sound or no
// packet is intact. Nothing is written.
int32_t jy_wqk_read_open_scan(jy_wqk_hand_t** out, const char* path, const jy_wqk_file_info_t** head);
int32_t jy_wqk_close(jy_wqk_hand_t* h);

// 0 valid; -1 invalid (tag of its type, the head's flag, 0 < frame_len < total_size,
// 0x4FFFFF < offset < total_size).
int32_t jy_wqk_check_packet_header(const jy_wqk_hand_t* h, const jy_wqk_packet_header_t* header);

// The packet at the read position into buf (capacity bytes): 0, or a kWqk* result above.
// There is no end marker: reading ends at the first header that fails its check.
int32_t jy_wqk_read_frame(jy_wqk_hand_t* h, uint8_t* chn, int32_t* type, int32_t* len, int64_t* pts, uint8_t* buf,
                          int64_t capacity);
// The header of the packet at the read position, checked as jy_wqk_read_frame checks it,
// without moving: 0, kWqkShortHeader or kWqkBadHeader.
int32_t jy_wqk_peek_frame(jy_wqk_hand_t* h, jy_wqk_packet_header_t* out);
// Moves past the packet at the read position without reading its payload; the results of
// jy_wqk_read_frame for the same packet (0, kWqkShortHeader, kWqkBadHeader or
// kWqkShortPayload when the payload runs past the file's end).
int32_t jy_wqk_skip_frame(jy_wqk_hand_t* h);
// The packet of index entry next_idx_offset (a key frame or an alarm, of any channel): 0,
// -1 past the last entry or when the header at the entry's offset is not the entry,
// kWqkShortPayload or kWqkBufferTooSmall as jy_wqk_read_frame.
int32_t jy_wqk_read_forward_iframe(jy_wqk_hand_t* h, uint8_t* chn, int32_t* type, int32_t* len, int64_t* pts,
                                   uint8_t* buf, int64_t capacity);
// The packet of the index entry before next_idx_offset; -1 at entry 0.
int32_t jy_wqk_read_backward_iframe(jy_wqk_hand_t* h, uint8_t* chn, int32_t* type, int32_t* len, int64_t* pts,
                                    uint8_t* buf, int64_t capacity);
// Moves next_idx_offset, without reading, to the next entry that is a key frame of the
// channel byte chn. 0, or -1 when the index holds no further one (nothing moves).
int32_t jy_wqk_skip_to_iframe(jy_wqk_hand_t* h, int32_t chn);
// Positions at the last key frame of channel byte chn at or before pts, or at its first
// for an earlier pts. -1 only when the index holds no key frame of the channel: reading
// then starts at the data start.
int32_t jy_wqk_seek(jy_wqk_hand_t* h, int32_t chn, int64_t pts);
// True when the read position has not reached the head's data end: a packet that cannot
// be read there is damage, not the end of the recording.
bool jy_wqk_before_data_end(const jy_wqk_hand_t* h);
// The pts of the packets from `from` on, at most `limit` of them (all for a negative
// limit), with the checks of reading and the payloads not read: the first, and the
// largest. False when no packet passes. The read position does not move.
bool jy_wqk_scan_pts(const jy_wqk_hand_t* h, int64_t from, int64_t limit, int64_t* first, int64_t* largest);
// Index entry i (0 <= i < idx_count).
int32_t jy_wqk_index_entry(const jy_wqk_hand_t* h, int32_t i, jy_wqk_packet_header_t* out);

// A write handle.
struct jy_wqk_write_hand_t {
  char path[kWqkPathSize];
  jy_wqk_file_info_t file_info;
  int32_t idx_count;
  uint8_t* idx_arr;          // room for kWqkMaxEntries entries
  int fd;
  int64_t pos;               // where the next packet goes
  uint8_t got_key[256];      // per channel byte: a key frame was written
  int32_t any_key;
  int64_t packets;
  int64_t bytes;             // header and payload of every packet written
  int32_t first_written;     // the first packet's pts became first_pts
};

// Creates the file anew when info->total_size is non-zero, else opens the existing file
// read-write and takes its size as the capacity (at least 10,485,760 bytes). A
// fix_file_flag of 0 is replaced by a random non-zero number. 0 or -1.
int32_t jy_wqk_write_open(jy_wqk_write_hand_t** out, const char* path, const jy_wqk_file_info_t* info);
// 0 written; 1 skipped (no key frame of its channel byte yet); -1 on failure.
int32_t jy_wqk_write_frame(jy_wqk_write_hand_t* h, uint8_t chn, int32_t type, int32_t len, int64_t pts,
                           const uint8_t* payload);
int32_t jy_wqk_write_flush(jy_wqk_write_hand_t* h);
// Completes the sections, closes and frees the handle: the last pts in whole seconds, or
// -1 when a write failed.
int64_t jy_wqk_write_close(jy_wqk_write_hand_t* h);

// Repairs in place a file that was not closed: 0 repaired, 1 nothing to repair, -1
// failure (a damaged file, nothing intact, or a write that failed). The head is written
// last, so an interrupted repair leaves a file that still reads as cut off.
int32_t jy_wqk_read_fix(const char* path);
// Rewrites the head section with the record type (a negative type also clears first_pts)
// and min(len, 800) bytes of user data (len taken as unsigned). 0 or -1.
int32_t jy_wqk_upd_head(const char* path, int32_t record_type, const uint8_t* user_data, int32_t len);

// Prints an assertion report ("ERROR" or "WARNING") for a line of the container's code to
// standard error; -1.
int32_t jy_wqk_assert_report(const char* level, int32_t line);
