// The QOR container: the recorder's own pre-allocated recording file.
//
//   0          version block ("QOR-15.03.26" and 4 bytes)
//   16         "_fst", 172, statistics (data end, start/end/update time)
//   512        "_prv", 196, private section (recording type, channel mask)
//   1024+64*c  "_med", 44, media info of channel c (0-31)
//   4096       index area: 131,072 entries of 32 bytes, one per key frame
//   0x401000   frames: a 24-byte header and the payload each, up to the data end
//
// Free routines over a handle, returning 0 or -1 and printing their diagnostics to standard
// output. Every offset and length taken from a file is checked in 64-bit arithmetic before
// it is used; every transfer is made at an explicit file offset, so a failed read leaves no
// later read misaligned.
#pragma once
#include <cstdint>
#include <sys/types.h>

constexpr int32_t kQorVersionSize = 16;
constexpr int32_t kQorStatSize = 172;
constexpr int32_t kQorPrivateSize = 196;
constexpr int32_t kQorMediaInfoSize = 44;
constexpr int32_t kQorMaxChannels = 32;
constexpr int64_t kQorStatOffset = 16;
constexpr int64_t kQorPrivateOffset = 512;
constexpr int64_t kQorMediaInfoOffset = 1024;
constexpr int64_t kQorIndexOffset = 0x1000;
constexpr int32_t kQorIndexEntrySize = 32;
constexpr int32_t kQorMaxIndexEntries = 131072;
constexpr int64_t kQorIndexAreaSize = static_cast<int64_t>(kQorIndexEntrySize) * kQorMaxIndexEntries;
constexpr int64_t kQorFrameOffset = kQorIndexOffset + kQorIndexAreaSize;  // 0x401000
constexpr int32_t kQorFrameHeaderSize = 24;

// Frame kinds (the tags "ifrm", "pfrm", "afrm", "bfrm").
enum : int32_t { kQorKeyFrame = 0, kQorVideoFrame = 1, kQorAudioFrame = 2, kQorSideFrame = 3 };

enum : int32_t { kQorModeRead = 0, kQorModeWrite = 1 };

// The statistics section as stored. Fields the reader interprets sit at fixed offsets.
struct qor_filestat_t {
  uint8_t bytes[kQorStatSize];
};
constexpr int32_t kQorStatDataEnd = 52;     // signed 32-bit
constexpr int32_t kQorStatStartTime = 64;   // signed 64-bit seconds; also the index id
constexpr int32_t kQorStatEndTime = 76;     // signed 64-bit seconds
constexpr int32_t kQorStatUpdateTime = 88;  // signed 64-bit seconds

int32_t qor_stat_data_end(const qor_filestat_t* st);
int64_t qor_stat_start_time(const qor_filestat_t* st);
int64_t qor_stat_end_time(const qor_filestat_t* st);
int64_t qor_stat_update_time(const qor_filestat_t* st);

// The private section as stored: the recording type at 8 and the channel mask at 12 (read
// with the two routines below); the rest is the recorder's, carried unread.
typedef uint8_t qor_private_t[kQorPrivateSize];
uint32_t qor_private_record_type(const qor_private_t priv);
uint32_t qor_private_channel_mask(const qor_private_t priv);

// A channel's media-info section as stored: the recorder's description, carried unread.
typedef uint8_t qor_media_info_t[kQorMediaInfoSize];

// A frame header, decoded.
struct qor_frame_header_t {
  uint32_t tag;       // "ifrm", "pfrm", "afrm" or "bfrm", its four bytes little-endian
  uint32_t chn;
  uint64_t pts;
  uint32_t prev_off;  // a key frame: the key frame written before it; any other frame: the
                      // latest key frame, the head of its group; 0 when there is none
  uint32_t len;       // payload bytes
};

// One decoded index entry.
struct qor_index_entry_t {
  uint32_t frm_type;  // the tag's four bytes, little-endian
  uint32_t chn;
  uint64_t pts;
  uint32_t off;
  uint32_t len;
  int64_t idx_id;
};

struct qor_handle_t {
  int32_t mode;
  int fd;
  int64_t vid_pos;        // offset of the next frame header
  int64_t last_key_pos;   // write mode: offset of the latest key frame written
  int64_t data_end;       // read mode: where reading stops; write mode: the capacity
  qor_filestat_t stat;
  int32_t cur_idx;        // index entry of the next key frame to be read
  int32_t total_idx;      // valid index entries (write mode: entries written)
  uint8_t* frm_idx;       // read mode: the index area as stored, as far as it was read
  int32_t idx_capacity;   // entries allocated at frm_idx (grown in 4 KiB steps up to 4 MiB)
  // The header of the frame at ahead_pos (-1: none): the one after the last payload read,
  // fetched with it in the same read, or the last one read on its own.
  int64_t ahead_pos;
  uint8_t ahead[kQorFrameHeaderSize];
};

// Transfers at an absolute offset; the descriptor's own position is left alone. The byte
// count (short at the end of the file), 0 for length 0, -1 with errno 9 for a negative
// descriptor, 14 for a missing buffer, or the system's error.
ssize_t qor_pread(int fd, void* buf, size_t len, int64_t off);
ssize_t qor_pwrite(int fd, const void* buf, size_t len, int64_t off);

// mode 0 read, 1 write (an existing, pre-allocated file; never created or truncated).
int32_t qor_open(qor_handle_t** out, const char* path, int32_t mode);
int32_t qor_close(qor_handle_t* h);

// Reads the frame at vid_pos into buf (capacity bytes). Fails without moving when the
// recording has ended, the tag is unknown, the frame runs past the data end, or a read is
// short. A frame longer than `capacity` also fails, with *len set to the frame's length so
// the caller can grow its buffer and read it again; every other failure sets *len to 0.
int32_t qor_read_frame(qor_handle_t* h, uint8_t* buf, int64_t capacity, int32_t* len, uint32_t* chn,
                       int32_t* kind, uint64_t* pts);
// The frame at vid_pos without its payload: peek reads its header (checked as
// qor_read_frame checks it) and stays; skip moves past it as reading it would. Both fail
// where qor_read_frame would, without moving.
int32_t qor_peek_frame(qor_handle_t* h, int32_t* len, uint32_t* chn, int32_t* kind, uint64_t* pts);
int32_t qor_skip_frame(qor_handle_t* h);
int32_t qor_read_next_iframe(qor_handle_t* h, uint8_t* buf, int64_t capacity, int32_t* len, uint32_t* chn,
                             int32_t* kind, uint64_t* pts);
int32_t qor_read_prev_iframe(qor_handle_t* h, uint8_t* buf, int64_t capacity, int32_t* len, uint32_t* chn,
                             int32_t* kind, uint64_t* pts);
int32_t qor_forward_iframe(qor_handle_t* h);
int32_t qor_backward_iframe(qor_handle_t* h);
int32_t qor_seek_first_iframe(qor_handle_t* h, int32_t chn);
int32_t qor_seek_last_iframe(qor_handle_t* h, int32_t chn);
int32_t qor_seek_time(qor_handle_t* h, int32_t chn, uint64_t pts);

int32_t qor_read_private(qor_handle_t* h, qor_private_t buf);
int32_t qor_read_media_info(qor_handle_t* h, qor_media_info_t buf, int32_t chn);
int32_t qor_read_filestat(qor_handle_t* h, qor_filestat_t* out);
int32_t scan_idx(qor_handle_t* h);
// Entry i of the loaded index (0 <= i < total_idx).
int32_t qor_index_entry(const qor_handle_t* h, int32_t i, qor_index_entry_t* out);
int32_t qor_dump_index(qor_handle_t* h);

int32_t qor_write_frame(qor_handle_t* h, const uint8_t* payload, int32_t len, uint32_t chn, int32_t kind,
                        uint64_t pts);
int32_t qor_write_private(qor_handle_t* h, const qor_private_t buf);
int32_t qor_write_media_info(qor_handle_t* h, const qor_media_info_t buf, int32_t chn);
int32_t qor_write_filestat(qor_handle_t* h, const qor_filestat_t* st);
int32_t qor_set_times(qor_handle_t* h, int64_t start, int64_t end);
int32_t qor_flush(qor_handle_t* h);
