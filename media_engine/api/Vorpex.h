/* The media engine's C interface (libVorpex.so): every ASF_ export, the records they hand
 * out and the callback types. Exports return 0 for success; every export that takes a
 * handle returns 1 for a null handle. Callbacks run on the engine's own threads while
 * engine locks are held: a callback must not wait for the caller's thread, and an export
 * called from inside a callback does nothing and returns 1.
 *
 * Windows (HWND) are display targets and device contexts (HDC) canvases, both described
 * in media_engine/api/display_target.h. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "common/BFrameInfo.h" /* GpsInfo_t and the side-data blocks */
#include "common/FrameInfo.h" /* FrameInfo_t: the disk reader's frame record, which the ASF
                                 writer takes as the disk reader fills it */
#include "common/LayoutCheck.h"
#include "media_engine/api/display_target.h"
#include "platform/win_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* ASF_HANDLE;

/* Records keep their byte layouts: 64-bit fields at 4-byte alignment, as the recorder side
 * lays them out. */
#pragma pack(push, 4)

/* Recording information of a play handle (its first player), 100 bytes. Bytes marked
 * `untouched` are never written: they keep what the caller had there. */
typedef struct MediaFileInfo_t {
  SYSTEMTIME start;     /* start date and time; day of week and milliseconds 0 */
  SYSTEMTIME duration;  /* hours, minutes and seconds of the duration; other words 0 */
  int32_t total_seconds; /* from the common start to the longest channel's end */
  uint8_t untouched1[36];
  int64_t first_pts;     /* microseconds */
  uint8_t untouched2[12];
  int32_t alarm;         /* non-zero: an alarm recording */
  int32_t channel_count;
} MediaFileInfo_t;

/* Optional blocks a recording may carry, copied as stored. GpsInfo_t comes from
 * common/BFrameInfo.h. */
typedef struct TerminalInfo_t {
  uint8_t bytes[100]; /* driver's name: text of at most 40 bytes at 60; bit 0 of byte 90: watermark */
} TerminalInfo_t;
typedef struct IoNames_t {
  char names[9][20]; /* NUL-terminated; 0 to 7 name the IO and alarm inputs */
} IoNames_t;
typedef struct ExamineInfo_t {
  uint8_t bytes[32];
} ExamineInfo_t;

/* One password: NUL-terminated text of at most 36 bytes in a 40-byte slot, zero-filled. */
typedef struct PwdItem_t {
  char text[40];
} PwdItem_t;

/* The user data of an ASF recording (the binary stream's block given to ASF_WriteOpenFile):
 * the recording's start, its channel and the terminal information; every field a byte. A
 * block of 116 bytes or more also has a flags byte at 108 (bit 0 IO names, bit 1 password
 * check, bit 2 examine data) and from 116 the flagged blocks, each directly after the
 * previous one in bit order: IoNames_t, the password check (68 bytes), ExamineInfo_t. */
typedef struct AsfUserData_t {
  int8_t channel;
  int8_t year; /* year - 2000 */
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second; /* of the recording's start */
  uint8_t channel_count;
  TerminalInfo_t terminal; /* bit 0 of its byte 90: the frames carry a watermark */
} AsfUserData_t;

/* One record of an index file as the index reader hands it to its callback (code 0): the
 * first two 16-bit words of the record's payload, its pts in microseconds and the rest of
 * the payload (from its 13th byte), valid during the call. */
typedef struct IndexRecord_t {
  uint16_t word0;
  uint16_t word1;
  int64_t pts;
  const uint8_t* rest;
} IndexRecord_t;

#pragma pack(pop)

typedef struct AsfVideoParam_t {
  int32_t codec; /* 0 H.264, 2 H.265 */
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t bit_rate;
  int32_t frame_rate;
  int32_t reserved1;
  int32_t reserved2;
} AsfVideoParam_t;

typedef struct AsfAudioParam_t {
  int32_t channels;
  int32_t audio_type;
  int32_t sample_rate;
  int32_t byte_rate;
  int16_t block_align;
  uint8_t unused[2];
} AsfAudioParam_t;

/* Callbacks. User values are handed back as given. */
/* Once when every player of a play handle has shown its last picture (first argument 0). */
typedef int32_t (*EndCallBack)(int32_t zero, void* user);
/* Each side-data or alarm record (a BFrameInfo_t record, valid during the call), just
 * before the picture that follows it, in file order. */
typedef int32_t (*BFrameCallBack)(int32_t player, const void* record, int32_t length, uint32_t pts_low,
                                  uint32_t pts_high, void* user);
/* From the conversion thread: kind 0 progress (after steps 1, 21, 41, ...), then once at the
 * end kind 1 when the file is finished on disk with the whole span, or kind 2 when it
 * ended unfinished (stopped, a read, write or encode failure). Position: milliseconds of
 * the reference channel from its first frame, the last written at the end. */
typedef int32_t (*ConvertCallBack)(int32_t kind, int32_t position_ms, void* user);
/* Index build: code 0 after each record with the whole seconds since the first record, code
 * 1 (value 0) once the index file is complete. */
typedef int32_t (*BuildCallBack)(int32_t code, int32_t value, void* user);
/* Index read: code 0 with the address of an IndexRecord_t, code 1 with the whole seconds
 * since the first record, code 2 (value 0) at the end. */
typedef int32_t (*ReaderCallBack)(int32_t code, intptr_t value, void* user);
/* DisplayCallBack: see display_target.h. */

/* 1 */ int32_t ASF_AdjustedWndRect(ASF_HANDLE play);
/* 2 */ int32_t ASF_CaptureBMP(ASF_HANDLE play, int32_t player, const char* path);
/* 3 */ int32_t ASF_CaptureJPEG(ASF_HANDLE play, int32_t player, const char* path);
/* 4 */ int32_t ASF_CloseConvert(ASF_HANDLE convert);
/* 5 */ int32_t ASF_CloseFile(ASF_HANDLE play);
/* 6 */ int32_t ASF_CloseIndexBuild(ASF_HANDLE build);
/* 7 */ int32_t ASF_CloseIndexReader(ASF_HANDLE reader);
/* 8 */ int32_t ASF_GetBuildTotalSecond(ASF_HANDLE build, int32_t* seconds);
/* 9 */ int32_t ASF_GetExamine(ASF_HANDLE play, ExamineInfo_t* out);
/* 10 */ int32_t ASF_GetFileInfo(ASF_HANDLE play, MediaFileInfo_t* out);
/* 11 */ int32_t ASF_GetIOName(ASF_HANDLE play, IoNames_t* out);
/* 12 */ int32_t ASF_GetIndexFileInfo(ASF_HANDLE reader, SYSTEMTIME* start, SYSTEMTIME* end);
/* 13 */ int32_t ASF_GetPlayTime(ASF_HANDLE play, int32_t* ms);
/* 14 */ int32_t ASF_GetTerminalInfo(ASF_HANDLE play, TerminalInfo_t* out);
/* 15 */ int32_t ASF_GetVideoSize(ASF_HANDLE play, int32_t player, int32_t* width, int32_t* height);
/* 16 */ int32_t ASF_Initialize(void);
/* 17 */ int32_t ASF_OpenConvert(const char (*paths)[MAX_PATH], int32_t count, int32_t reencode,
                                 int32_t audio_channel, const PwdItem_t* pwds, int32_t pwd_count,
                                 int32_t* widths, int32_t* heights, ASF_HANDLE* convert,
                                 uint32_t channel_mask);
/* 18 */ int32_t ASF_OpenFile(const char (*paths)[MAX_PATH], const HWND* windows, int32_t count,
                              const PwdItem_t* pwds, int32_t pwd_count, int32_t pwd_required,
                              ASF_HANDLE* play, int32_t audio_type, int32_t hevc);
/* 19 */ int32_t ASF_OpenIndexBuild(const char* source, const char* index_path, ASF_HANDLE* build);
/* 20 */ int32_t ASF_OpenIndexReader(const char* index_path, ASF_HANDLE* reader);
/* 21 */ int32_t ASF_Pause(ASF_HANDLE play, int32_t pause);
/* 22 */ int32_t ASF_Play(ASF_HANDLE play);
/* 23 */ int32_t ASF_PlayFirstFrame(ASF_HANDLE play);
/* 24 */ int32_t ASF_PlayOneByOne(int32_t flag);
/* 25 */ int32_t ASF_PlaySound(ASF_HANDLE play, int32_t player);
/* 26 */ int32_t ASF_ReadFirstGPSInfo(ASF_HANDLE play, int32_t player, int32_t packets, GpsInfo_t* out);
/* 27 */ int32_t ASF_SetBFrameCallBack(ASF_HANDLE play, void* user, BFrameCallBack cb);
/* 28 */ int32_t ASF_SetBuildCallBack(ASF_HANDLE build, void* user, BuildCallBack cb);
/* 29 */ int32_t ASF_SetConvertCallBack(ASF_HANDLE convert, void* user, ConvertCallBack cb);
/* 30 */ int32_t ASF_SetDDrawParam(int32_t force_rgb565);
/* 31 */ int32_t ASF_SetDecCallBack(ASF_HANDLE play, void* user, void* cb);
/* 32 */ int32_t ASF_SetDisplayCallBack(ASF_HANDLE play, void* user, DisplayCallBack cb);
/* 33 */ int32_t ASF_SetEndCallBack(ASF_HANDLE play, void* user, EndCallBack cb);
/* 34 */ int32_t ASF_SetMsgInitDraw(ASF_HANDLE play, HWND window, uint32_t message);
/* 35 */ int32_t ASF_SetPlayRate(ASF_HANDLE play, int32_t rate);
/* 36 */ int32_t ASF_SetPlayRect(ASF_HANDLE play, int32_t player, const QorRect* rect);
/* 37 */ int32_t ASF_SetPlayTime(ASF_HANDLE play, int32_t ms);
/* 38 */ int32_t ASF_SetReaderCallBack(ASF_HANDLE reader, void* user, ReaderCallBack cb);
/* 39 */ int32_t ASF_SetVideoParam(int32_t watermark);
/* 40 */ int32_t ASF_SetVolume(ASF_HANDLE play, int32_t volume);
/* 41 */ int32_t ASF_ShowOSDText(ASF_HANDLE play, int32_t player, int32_t line, const char* text, int32_t x,
                                 int32_t y, int32_t from_bottom, COLORREF colour);
/* 42 */ int32_t ASF_StartConvert(ASF_HANDLE convert, int32_t start_ms, int32_t end_ms, const char* out_path,
                                  int32_t max_gap_ms);
/* 43 */ int32_t ASF_StartIndexBuild(ASF_HANDLE build);
/* 44 */ int32_t ASF_StartIndexReader(ASF_HANDLE reader);
/* 45 */ int32_t ASF_Stop(ASF_HANDLE play);
/* 46 */ int32_t ASF_StopConvert(ASF_HANDLE convert);
/* 47 */ int32_t ASF_StopIndexBuild(ASF_HANDLE build);
/* 48 */ int32_t ASF_StopIndexReader(ASF_HANDLE reader);
/* 49 */ int32_t ASF_StopSound(ASF_HANDLE play);
/* 50 */ int32_t ASF_UnInitialize(void);
/* 51 */ int32_t ASF_WriteCloseFile(int32_t channel);
/* 52 */ int32_t ASF_WriteFrameToFile(const FrameInfo_t* frame, const uint8_t* payload);
/* 53 */ int32_t ASF_WriteOpenFile(int32_t channel, const char* path, const AsfVideoParam_t* video,
                                   const AsfAudioParam_t* audio, const void* user_data, int32_t user_data_length);
/* 54 */ int32_t ASF_WriteReset(void);

#ifdef __cplusplus
}  /* extern "C" */
#endif

/* Layout checks, in C and C++ alike. */
QOR_LAYOUT_CHECK(sizeof(MediaFileInfo_t) == 100, "MediaFileInfo_t is 100 bytes");
QOR_LAYOUT_CHECK(offsetof(MediaFileInfo_t, total_seconds) == 32 && offsetof(MediaFileInfo_t, first_pts) == 72 &&
                     offsetof(MediaFileInfo_t, alarm) == 92 && offsetof(MediaFileInfo_t, channel_count) == 96,
                 "MediaFileInfo_t layout");
QOR_LAYOUT_CHECK(sizeof(TerminalInfo_t) == 100 && sizeof(IoNames_t) == 180 && sizeof(ExamineInfo_t) == 32,
                 "optional block sizes");
QOR_LAYOUT_CHECK(sizeof(PwdItem_t) == 40, "PwdItem_t layout");
QOR_LAYOUT_CHECK(sizeof(AsfUserData_t) == 108 && offsetof(AsfUserData_t, channel_count) == 7 &&
                     offsetof(AsfUserData_t, terminal) == 8,
                 "AsfUserData_t layout");
QOR_LAYOUT_CHECK(offsetof(IndexRecord_t, word1) == 2 && offsetof(IndexRecord_t, pts) == 4 &&
                     offsetof(IndexRecord_t, rest) == 12,
                 "IndexRecord_t layout");
QOR_LAYOUT_CHECK(sizeof(AsfVideoParam_t) == 32, "AsfVideoParam_t is 32 bytes");
QOR_LAYOUT_CHECK(sizeof(AsfAudioParam_t) == 20 && offsetof(AsfAudioParam_t, block_align) == 16,
                 "AsfAudioParam_t is 20 bytes");
