/* The exports of libTrevask for outside clients that want recorder data without handling
 * partitions. Both families work on the first recorder partition that DR_GetMediaPartInfo
 * finds, looked up again on every call that needs one:
 *   COMM_      the unit list and a block's records as flat arrays;
 *   PAVO_MRL_  file-like playback of one record, the day list and the merged search.
 * Missing arguments give -1 and nothing is written. */
#pragma once
#include "disk_reader/api/TrevaskSearch.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An open record (PAVO_MRL_OpenFile to PAVO_MRL_CloseFile). */
typedef struct PlaybackFile PlaybackFile;

/* What PAVO_MRL_ReadFileInfo fills (68 bytes). */
typedef struct PlaybackFileInfo {
  uint32_t Second; /* the record's start, UTC */
  uint32_t Minute;
  uint32_t Hour;
  uint32_t Day;
  uint32_t Month;
  uint32_t Year;
  uint32_t DurationHours; /* of end - start (0 when the end lies before the start) */
  uint32_t DurationMinutes;
  uint32_t DurationSeconds;
  uint32_t Video;     /* 1 when VType is 1 or 3, else 0 */
  uint32_t Width;     /* width, height and Reserved are written only for the resolution */
  uint32_t Height;    /* codes 0 (704x576), 1 (704x288), 2 (352x288), 4 (1280x720) and */
  uint32_t Reserved;  /* 5 (1920x1080); Reserved then becomes 0 */
  uint32_t FrameRate;
  uint32_t AudioType;
  uint32_t SampleRate; /* always 8000 */
  uint16_t BitsPerSample; /* 16 when the channel's BitWidth is non-zero, else 8 */
} PlaybackFileInfo;

/* Frame kinds of PlaybackFrame. */
enum { PAVO_KEY_VIDEO = 0, PAVO_VIDEO = 1, PAVO_AUDIO = 2, PAVO_SIDE_DATA = 3 };

#pragma pack(push, 1)
/* One frame handed out by the PAVO_MRL_ frame calls (16 bytes, packed). */
typedef struct PlaybackFrame {
  uint32_t Length;   /* payload bytes */
  int64_t Timestamp; /* milliseconds: the frame's pts / 1000 */
  uint32_t Kind;     /* PAVO_KEY_VIDEO ... PAVO_SIDE_DATA */
} PlaybackFrame;
#pragma pack(pop)

TREVASK_LAYOUT(sizeof(PlaybackFileInfo) == 68 && offsetof(PlaybackFileInfo, DurationHours) == 24 &&
                   offsetof(PlaybackFileInfo, Width) == 40 && offsetof(PlaybackFileInfo, Reserved) == 48 &&
                   offsetof(PlaybackFileInfo, SampleRate) == 60 && offsetof(PlaybackFileInfo, BitsPerSample) == 64,
               "PlaybackFileInfo layout");
TREVASK_LAYOUT(sizeof(PlaybackFrame) == 16 && offsetof(PlaybackFrame, Timestamp) == 4 &&
                   offsetof(PlaybackFrame, Kind) == 12,
               "PlaybackFrame layout");

/* --- COMM_: flat arrays ------------------------------------------------------------- */
/* A search handle on the first recorder partition (DR_SearchCheckEncrypt applies to it);
 * null when there is none. */
CSearchDisk* COMM_InitSearch(void);
/* Releases the handle; 0, also for none. */
int32_t COMM_QuitSearch(CSearchDisk* handle);
/* The number of units (oldest first); the array is stored only when there is at least one
 * and is freed with COMM_FreeUnitList. -1 for a missing argument or when the array cannot
 * be allocated. */
int32_t COMM_GetUnitList(CSearchDisk* handle, UnitItem_t** units);
/* The records of one block (locked channels left out), as COMM_GetUnitList. */
int32_t COMM_SearchUnitRecList(CSearchDisk* handle, uint32_t block, RecordItem_t** records);
/* Free an array of either call; 0, also for none (one function under two names). */
int32_t COMM_FreeUnitList(void* array);
int32_t COMM_FreeUnitRecList(void* array);

/* --- PAVO_MRL_: file-like playback ------------------------------------------------------ */
/* Clears the report of a refused password: the next refused open returns 1 again. 0. */
int32_t PAVO_MRL_Init(void);
/* Do nothing; 0 (one function under two names). */
int32_t PAVO_MRL_End(void);
int32_t PAVO_MRL_SeekEnd(void);
/* Opens the record on the first recorder partition. check 1 offers the password (without
 * one, the default password: TREVASK_DEFAULT_PASSWORD when set, else the built-in one).
 * 0 opened; 1 password refused, reported once: later refused opens (until PAVO_MRL_Init)
 * open with the channel locked, so their frame reads fail; -1 failure. `reserved` is not
 * used. */
int32_t PAVO_MRL_OpenFile(PlaybackFile** file, const RecordItem_t* record, const char* password, int32_t reserved,
                          int32_t check);
int32_t PAVO_MRL_CloseFile(PlaybackFile* file);
/* Fills info and the 32-byte names buffer (the first 11 characters of the vehicle
 * identifier at 0, the first 15 of the vehicle number at 16, unterminated when that long).
 * 0, or -1 (nothing written) when the record's channel information cannot be read. */
int32_t PAVO_MRL_ReadFileInfo(PlaybackFile* file, PlaybackFileInfo* info, char* names);
/* Back to the record's first key frame; 0 whatever the seek found. */
int32_t PAVO_MRL_SeekBegin(PlaybackFile* file);
/* To the first key frame in or after the second of pts (microseconds), or the record's
 * last one when none follows; -1 when the record's block has no index. */
int32_t PAVO_MRL_SeekIFrame(PlaybackFile* file, int64_t pts);
/* Frame reads: 0 a frame, 1 end of the record, -1 error or locked channel. *payload starts
 * null; release it with PAVO_MRL_FreeFrame after every call and set it to null again.
 * GetNextFrame skips event frames, and info frames of records whose channel is not 0. */
int32_t PAVO_MRL_GetNextFrame(PlaybackFile* file, unsigned char** payload, PlaybackFrame* frame);
int32_t PAVO_MRL_GetNextIFrame(PlaybackFile* file, unsigned char** payload, PlaybackFrame* frame);
int32_t PAVO_MRL_GetPrevIFrame(PlaybackFile* file, unsigned char** payload, PlaybackFrame* frame);
/* Frees the buffer the slot points to (the slot is not cleared); 0, also without a slot. */
int32_t PAVO_MRL_FreeFrame(unsigned char** payload);
/* DR_GetDateInfo and DR_Search on the first recorder partition; -1 when there is none.
 * Search with check 1 leaves the locked channels out unless the password is accepted (a
 * missing password is refused). */
int32_t PAVO_MRL_GetDateInfo(DR_DateList* days);
int32_t PAVO_MRL_Search(const SearchCond* cond, DR_RecordList* records, int32_t check, const char* password);
/* The same functions as DR_FreeSearch and DR_FreeDateInfo. */
int32_t PAVO_MRL_FreeSearch(DR_RecordList* records);
int32_t PAVO_MRL_FreeDateInfo(DR_DateList* days);

#ifdef __cplusplus
}  /* extern "C" */
#endif
