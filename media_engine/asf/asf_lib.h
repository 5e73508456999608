// The engine's ASF container library: reading ASF files frame by frame (any file with
// fixed-size packets, single, multiple and compressed payloads) and writing the engine's
// own recordings (one video, audio and binary stream, fixed-size packets, a 10,000 ms
// preroll and a simple index). Internal to the engine: none of these calls is exported.
//
// Times: a frame's timestamp is its presentation time less the file's preroll plus
// 10,000 ms (kTimeOffsetMs), so the first frame of a file written from time 0 reads as
// 10,000 whatever preroll the file has; the file information's duration is on the same
// scale (the content's duration plus 10,000 ms). The writer takes timestamps on that scale
// too and stores t + its preroll of 10,000 ms.
//
// Results: 0 success; reading gives 1 at the end and 2 for a file that could not be read
// (an I/O error); every other failure is 1.
#pragma once
#include <algorithm>
#include <cstdint>

#include "media_engine/api/Vorpex.h"

struct AsfReader;
struct AsfWriter;

struct AsfFrame_t {
  int64_t timestamp = 0;          // milliseconds, see above
  const uint8_t* data = nullptr;  // valid until ASF_FreeFrame or the reader's next call
  int32_t length = 0;
  int32_t stream = 0;
  int32_t key = 0;
  AsfReader* reader = nullptr;    // the reader that handed the frame out
};

struct AsfFileInfo_t {
  int32_t hours = 0, minutes = 0, seconds = 0;  // duration on the timestamp scale, truncated
  int32_t video_stream = 0, audio_stream = 0, binary_stream = 0;  // 0: none
  const uint8_t* user_data = nullptr;  // the binary stream's type-specific data; the reader's
  int32_t user_data_length = 0;
  int64_t duration_ms = 0;  // the same duration, not truncated
  uint32_t video_fourcc = 0;
  int32_t width = 0, height = 0;
  uint16_t audio_format_tag = 0;
  int64_t packets = 0;         // whole data packets the reader will read
  int32_t index_whole = 0;     // non-zero: seeks go through the file's simple index
};

// The pts (microseconds) of a timestamp: t x 1000 - 10,000,000, 0 when not positive.
inline int64_t AsfTimestampToPts(int64_t timestamp) {
  constexpr int64_t kLimit = int64_t{1} << 50;  // keeps the product within 64 bits
  const int64_t pts = std::clamp<int64_t>(timestamp, -kLimit, kLimit) * 1000 - 10000000;
  return pts > 0 ? pts : 0;
}

// Codes ASF_CreateWriter takes for the video stream's compression.
constexpr int32_t kAsfVideoH264 = 48;
constexpr int32_t kAsfVideoHevc = 49;

int32_t ASF_LibInit(int32_t flag);

// Opens a file for reading. 1 when it cannot be opened or its header is not a sound ASF
// header; *reader is then null.
int32_t ASF_CreateReader(AsfReader** reader, const char* path);
int32_t ASF_ReadFileInfo(AsfReader* reader, AsfFileInfo_t* info);
// The next whole frame in file order, of any stream: 0, 1 at the end, 2 on an I/O error.
int32_t ASF_ReadFrame(AsfReader* reader, AsfFrame_t* frame);
int32_t ASF_FreeFrame(AsfFrame_t* frame);
// A frame put together from fragments lies in a block of its own (new uint8_t[], room for
// its length and 128 bytes more). This swaps that block with the caller's *buffer of
// *capacity bytes (also from new uint8_t[], or null), so the caller keeps the frame's bytes
// without copying them and the reader reuses the caller's block. 1, with nothing changed,
// when the frame's bytes lie elsewhere (copy them instead) or the frame is not the reader's
// latest.
int32_t ASF_ExchangeFrameBuffer(AsfFrame_t* frame, uint8_t** buffer, int32_t* capacity);
// Timestamp 0: back to the first frame. Otherwise to the video key frame at or before the
// time that lies (timestamp - 10,000) ms after the file's first frame (the earliest key
// frame when there is none before); that key frame is the next frame read. `stream` and
// `flag` are not used.
int32_t ASF_SeekFrame(AsfReader* reader, int32_t stream, uint32_t ts_low, uint32_t ts_high, int32_t flag);
// The next video key frame from the reading position; frames before it are passed over.
int32_t ASF_BackwardIFrame(AsfReader* reader, AsfFrame_t* frame);
int32_t ASF_DestroyReader(AsfReader* reader);

// Creates (or truncates) the file. 1 when it cannot be created or the code is neither 48
// nor 49; *writer is then null.
int32_t ASF_CreateWriter(AsfWriter** writer, const char* path, int32_t video_code);
// Each adds one stream before ASF_BeginWriting and hands out its number (1, 2, 3 in call
// order); a second stream of a kind is refused.
int32_t ASF_SetVideoStreamParams(AsfWriter* writer, int32_t* stream, const AsfVideoParam_t* params);
int32_t ASF_SetAudioStreamParams(AsfWriter* writer, int32_t* stream, const AsfAudioParam_t* params);
int32_t ASF_SetBinaryStreamParams(AsfWriter* writer, int32_t* stream, const void* user_data, int32_t length);
// Writes the header (marked unfinished until ASF_EndWriting).
int32_t ASF_BeginWriting(AsfWriter* writer);
// One frame at timestamp t (milliseconds, 0 to 2^32 - 1 - 10,000). 1 when it is refused
// (no such stream, no payload, a time that does not fit) or a write failed; after a failed
// write every later call fails too.
int32_t ASF_WriteFrame(AsfWriter* writer, int32_t stream, uint32_t ms_low, uint32_t ms_high, const uint8_t* payload,
                       int32_t length, int32_t key);
// Writes the last packet, the simple index and the final header. 1 when any write of the
// file failed.
int32_t ASF_EndWriting(AsfWriter* writer);
// Closes the file and frees the writer; 1 when closing the file failed.
int32_t ASF_DestroyWriter(AsfWriter* writer);
