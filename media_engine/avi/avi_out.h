// The AVI file module: a RIFF AVI writer with one video stream and up to eight audio
// tracks, and a reader for such files.
//
//   0       RIFF "AVI ", the header list "hdrl" (avih, the video strl, one strl per audio
//           track), an INFO list and a JUNK chunk, all within a 2048-byte header
//   2036    LIST "movi": the data chunks ("00db" video, "0Nwb" audio of track N-1), each
//           id, unpadded length, data and a zero byte after an odd length
//   end     "idx1": 16 bytes per chunk (id, flags 0x10 for a key frame, offset of the
//           chunk's id from the start of the file, unpadded length)
//
// Free functions over a state record, returning 0 or -1 (a state or null from the opens);
// every failure sets the process-wide error code `avi_out_error` and prints nothing.
//
// While a file is written its start holds a provisional header (maximum RIFF and movi
// lengths, no video frames, no index): a file that was never finished is never taken for a
// finished one. Every chunk and header goes to an explicit offset, so a failed write leaves
// the write position, and everything written before, where it was. Offsets and lengths are
// computed in 64 bits and checked against AVI_MAX_SIZE before anything is written.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The largest file: 4 GiB less 16 MiB less 2049 bytes (4,278,188,031). Chunks start at
// even offsets, so a finished file stays at least one byte below it.
constexpr uint64_t AVI_MAX_SIZE = 0xFEFFF7FFull;
constexpr int32_t AVI_MAX_TRACKS = 8;
constexpr int32_t AVI_HEADER_BYTES = 2048;
constexpr int32_t AVI_INDEX_STEP = 4096;  // index entries allocated at a time

// Error codes (texts: avi_out_strerror).
enum : int32_t {
  AVI_ERR_NONE = 0,
  AVI_ERR_SIZELIM = 1,
  AVI_ERR_OPEN = 2,
  AVI_ERR_READ = 3,
  AVI_ERR_WRITE = 4,
  AVI_ERR_WRITE_INDEX = 5,
  AVI_ERR_CLOSE = 6,
  AVI_ERR_NOT_PERM = 7,
  AVI_ERR_NO_MEM = 8,
  AVI_ERR_NO_AVI = 9,
  AVI_ERR_NO_HDRL = 10,
  AVI_ERR_NO_MOVI = 11,
  AVI_ERR_NO_VIDS = 12,
  AVI_ERR_NO_IDX = 13,
  AVI_ERR_UNKNOWN = 14,
};

// The last failure of any state, process-wide.
extern std::atomic<int32_t> avi_out_error;

enum : int32_t { AVI_MODE_WRITE = 0, AVI_MODE_READ = 1 };

// Reader side: one chunk of the video or of an audio track.
struct avi_chunk_t {
  uint64_t pos;  // offset of the chunk's data
  uint32_t len;
  uint32_t key;  // video: non-zero for a key frame
  uint64_t tot;  // audio: bytes of the track before this chunk
};
// Reader side: a chunk of either kind, in file order.
struct avi_entry_t {
  uint64_t pos;  // offset of the chunk's data
  uint32_t len;
  int32_t stream;  // 0 video, k + 1 audio track k
};

struct avi_track_t {
  int32_t format;       // format tag (1 PCM)
  int32_t channels;
  int32_t rate;         // samples per second
  int32_t bits;         // bits per sample
  int32_t bit_rate;     // kbit/s
  int64_t bytes;        // audio bytes written (or held by the read file)
  // Reader side.
  std::vector<avi_chunk_t> chunks;
  int64_t read_chunk;   // next chunk to read
  int64_t read_offset;  // bytes of that chunk already read
};

struct avi_out_t {
  int fd = -1;
  int32_t mode = AVI_MODE_WRITE;
  int32_t width = 0;
  int32_t height = 0;
  double fps = 0;
  char compressor[8] = {};
  int32_t video_frames = 0;
  uint32_t max_len = 0;  // longest data length indexed
  avi_track_t track[AVI_MAX_TRACKS] = {};
  uint64_t pos = 0;      // offset of the next chunk
  int64_t n_idx = 0;     // index entries
  int64_t max_idx = 0;   // entries allocated
  uint8_t* idx = nullptr;  // 16 bytes per entry, in file order
  int64_t last_pos = -1;   // the last video chunk, for duplicating it
  uint32_t last_len = 0;
  int32_t must_use_index = 0;
  int32_t anum = 0;      // audio tracks described
  int32_t aptr = 0;      // the track audio chunks go to
  // Reader side.
  std::vector<avi_chunk_t> video;
  int64_t video_pos = 0;  // next video frame to read
  std::vector<avi_entry_t> order;
  int64_t order_pos = 0;  // next chunk of avi_in_read_data
  int32_t has_index = 0;
  uint64_t movi_start = 0;  // offset of the "movi" id
  uint64_t movi_end = 0;
  uint64_t file_size = 0;
};

// ---- Writing
// A new file at path (created when missing, not truncated: an older file's tail beyond the
// new data goes at the close), with the 2048 header bytes reserved. Null on failure.
avi_out_t* avi_out_open(const char* path);
// Stores the video stream's description and rewrites the provisional header. The first
// four characters of the compressor, four zero bytes for one beginning with "RGB".
int32_t avi_out_set_video(avi_out_t* a, int32_t width, int32_t height, double fps, const char* compressor);
// Adds an audio track (it becomes the current one) and rewrites the provisional header; a
// ninth track is refused (error 7).
int32_t avi_out_add_audio(avi_out_t* a, int32_t channels, int32_t rate, int32_t bits, int32_t format,
                          int32_t bit_rate_kbps);
int32_t avi_out_write_frame(avi_out_t* a, const void* data, int64_t length, int32_t keyframe);
int32_t avi_out_write_audio(avi_out_t* a, const void* data, int64_t length);
// Indexes the last video chunk again as a key frame, without data, and marks the file as
// needing its index. Nothing happens before the first video chunk.
int32_t avi_out_dup_frame(avi_out_t* a);
// Lengthens the last chunk of the file, an audio chunk of the current track, by `length`
// bytes.
int32_t avi_out_append_audio(avi_out_t* a, const void* data, int64_t length);
// Write mode: appends the index, writes the final header and cuts the file behind the
// index; then closes and frees. 0, or -1 when the file could not be finished: a file whose
// index could not be written gets its final header all the same, with the index flags
// cleared, and ends behind its last whole chunk (error 5, the file still plays); a failed
// final header is error 6.
int32_t avi_out_close(avi_out_t* a);
// Selects the audio track that writes (and reads) go to; -1 for a track not described.
int32_t avi_out_set_audio_track(avi_out_t* a, int32_t track);

// ---- Errors
const char* avi_out_strerror();
// "<text>: <error text>" on standard error, and the system's reason for codes 2 to 6.
void avi_out_print_error(const char* text);

// ---- Getters (writer and reader)
int32_t avi_out_video_width(const avi_out_t* a);
int32_t avi_out_video_height(const avi_out_t* a);
double avi_out_frame_rate(const avi_out_t* a);
const char* avi_out_video_compressor(const avi_out_t* a);
int32_t avi_out_video_frames(const avi_out_t* a);
int32_t avi_out_audio_tracks(const avi_out_t* a);
int32_t avi_out_get_audio_track(const avi_out_t* a);
int32_t avi_out_audio_channels(const avi_out_t* a);
int32_t avi_out_audio_bits(const avi_out_t* a);
int32_t avi_out_audio_format(const avi_out_t* a);
int32_t avi_out_audio_rate(const avi_out_t* a);
int32_t avi_out_audio_bit_rate(const avi_out_t* a);
int64_t avi_out_audio_bytes(const avi_out_t* a);
uint32_t avi_out_max_video_chunk(const avi_out_t* a);
// Bytes the file holds so far (the write position) and the bytes left below the size
// limit once the index is counted.
uint64_t avi_out_bytes_written(const avi_out_t* a);
uint64_t avi_out_bytes_remain(const avi_out_t* a);
// Tests only: moves the write position forward over a hole (a JUNK chunk with nothing
// written in it), so that a sparse file reaches the size limit without writing gigabytes.
// -1 unless the position is even (chunks start at even offsets) and lies between the
// current one (plus the JUNK header) and the limit.
int32_t avi_out_test_set_position(avi_out_t* a, uint64_t pos);

// ---- Reading
// Opens a file read-only and parses it: error 9 without RIFF "AVI ", 10 without a header
// list with avih and a video stream, 11 without "movi", 12 with a video stream but none
// described usable. Without "idx1" the chunks are scanned when `getindex` is non-zero;
// otherwise operations that need an index fail with error 13.
avi_out_t* avi_in_open(const char* path, int32_t getindex);
// The next video frame into buf (capacity bytes): its length, or -1 at the end, when it
// does not fit (error 3, the position stays) or cannot be read. *keyframe gets its flag.
int64_t avi_in_read_frame(avi_out_t* a, void* buf, int64_t capacity, int32_t* keyframe);
// Up to `bytes` audio bytes of the current track: the count read (0 at the end) or -1.
int64_t avi_in_read_audio(avi_out_t* a, void* buf, int64_t bytes);
// The next chunk in file order: 1 video (into vbuf), 2 audio (into abuf), 0 at the end;
// -1 or -2 when the video or audio buffer is too small (the position stays). *len gets the
// chunk's length.
int32_t avi_in_read_data(avi_out_t* a, void* vbuf, int64_t vmax, void* abuf, int64_t amax, int64_t* len);
int32_t avi_in_seek_start(avi_out_t* a);
int32_t avi_in_set_video_position(avi_out_t* a, int64_t frame);
// Positions the current track at audio byte `byte` (binary search over its chunks).
int32_t avi_in_set_audio_position(avi_out_t* a, int64_t byte);
int64_t avi_in_video_chunk_count(const avi_out_t* a);
// Offset and length of video chunk i's data; false outside the chunks.
bool avi_in_video_chunk(const avi_out_t* a, int64_t i, uint64_t* pos, uint32_t* len, uint32_t* key);
