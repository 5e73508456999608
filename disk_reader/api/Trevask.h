/* The public C interface of libTrevask: the records that cross the library boundary and
 * the DR_ exports. All records keep their byte layouts; integers are little-endian. */
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "common/FrameInfo.h" /* FrameInfo_t and the frame types, shared with the engine */
#include "common/LayoutCheck.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One recorded segment of one channel. Callers give it back unchanged to read it. */
typedef struct RecordItem_t {
  uint64_t EventType; /* OR of the event types overlapping the record; 0 plain recording */
  uint32_t UnitId;    /* block << 16 | channel << 9 | segment index */
  uint32_t Channel;
  uint32_t StartTime; /* UNIX seconds */
  uint32_t EndTime;   /* UNIX seconds */
  uint32_t Size;      /* bytes; with Flag 2 the segment's start in the block's frame area */
  uint32_t Flag;      /* 0 stored index, 1 estimated, 2 index completed by scanning */
} RecordItem_t;

/* One block of a recorder partition that holds recordings. */
typedef struct UnitItem_t {
  uint32_t UnitIndex;
  uint32_t RecTime;
} UnitItem_t;

/* One event of a block: reference = block * 65536 + event index in the block. */
typedef struct EventItem_t {
  uint64_t EventType;
  uint32_t EventRef;
  uint32_t EventTime;
} EventItem_t;

/* One day holding recordings: UTC midnight in UNIX seconds plus one. */
typedef struct DateItem_t {
  uint32_t DayKey;
} DateItem_t;

#pragma pack(push, 1)
/* One recorder partition: drive number, byte offset and byte length on that drive. */
typedef struct MediaPartInfo_t {
  uint32_t DriveNo;
  uint64_t PartOffset;
  uint64_t PartLength;
} MediaPartInfo_t;
#pragma pack(pop)

/* Recording parameters of a record's channel, from its block's head. */
typedef struct ChannelInfo_t {
  uint32_t pre_RecTime;
  uint32_t AlmDelayTime;
  uint32_t Channel;
  uint32_t VType;
  uint32_t FrameRate;
  uint32_t AType;
  int32_t Bitrate;
  uint32_t gop;
  uint32_t Sample;
  uint32_t BitWidth;
  uint32_t audio_frame_len;
  uint32_t Reserved; /* byte 21 of the channel's property entry, not interpreted */
  uint32_t Resolution;
  char VehicleNum[16];
  char VehicleID[32];
} ChannelInfo_t;

/* Search condition (used by the search exports). */
#pragma pack(push, 4)
typedef struct SearchCond {
  uint64_t EventType; /* 0: no type filter */
  uint32_t StartTime;
  uint32_t EndTime;
  int32_t Channel; /* -1: all channels */
} SearchCond;
#pragma pack(pop)

/* Protection codes of a recorder partition. */
enum { DR_ENCRYPT_NONE = 0, DR_ENCRYPT_LOCK = 1, DR_ENCRYPT_AES = 2 };

/* Opaque handles. */
typedef struct CReadDisk CReadDisk;
typedef struct ReadSession ReadSession;

/* --- Read side ---------------------------------------------------------------------
 * path: "\\.\PhysicalDrive<N>" (drive N: the N-th entry of TREVASK_DISKS when set, else the
 * N-th whole disk of the machine) or any file or device path; at most 127 bytes. */
CReadDisk* DR_Read_Init(const char* path, uint64_t offset, uint64_t length);
int32_t DR_Read_Quit(CReadDisk* handle);
int32_t DR_GetInfo(CReadDisk* handle, ChannelInfo_t* info, RecordItem_t* record);
int32_t DR_ReadCheckEncrypt(CReadDisk* handle, const char* password);
ReadSession* DR_StartRead(CReadDisk* handle, int32_t all_channels, const RecordItem_t* record);
ReadSession* DR_StartUnitRead(CReadDisk* handle, uint32_t block);
int32_t DR_StopRead(CReadDisk* handle, ReadSession* session);
int32_t DR_StopUnitRead(CReadDisk* handle, ReadSession* session);
int32_t DR_SeekTime(CReadDisk* handle, ReadSession* session, const int64_t* pts);
int32_t DR_SeekPos(CReadDisk* handle, ReadSession* session, const uint32_t* bytes);
/* Frame reads: 0 frame, 1 end of the record, -1 error or locked channel. *payload must be
 * null on entry; release it with DR_FreeFrame after every call and set it to null again. */
int32_t DR_ReadFrame(CReadDisk* handle, ReadSession* session, FrameInfo_t* info, unsigned char** payload);
int32_t DR_ReadNextIFrame(CReadDisk* handle, ReadSession* session, FrameInfo_t* info, unsigned char** payload);
int32_t DR_ReadPrevIFrame(CReadDisk* handle, ReadSession* session, FrameInfo_t* info, unsigned char** payload);
int32_t DR_ReadUnitFrame(CReadDisk* handle, ReadSession* session, FrameInfo_t* info, unsigned char** payload);
int32_t DR_FreeFrame(unsigned char** payload);

/* Layout checks, in C and C++ alike. */
#define TREVASK_LAYOUT(cond, text) QOR_LAYOUT_CHECK(cond, text)
TREVASK_LAYOUT(sizeof(RecordItem_t) == 32, "RecordItem_t is 32 bytes");
TREVASK_LAYOUT(offsetof(RecordItem_t, UnitId) == 8 && offsetof(RecordItem_t, Channel) == 12 &&
                   offsetof(RecordItem_t, StartTime) == 16 && offsetof(RecordItem_t, EndTime) == 20 &&
                   offsetof(RecordItem_t, Size) == 24 && offsetof(RecordItem_t, Flag) == 28,
               "RecordItem_t layout");
TREVASK_LAYOUT(sizeof(UnitItem_t) == 8, "UnitItem_t is 8 bytes");
TREVASK_LAYOUT(sizeof(EventItem_t) == 16 && offsetof(EventItem_t, EventRef) == 8 &&
                   offsetof(EventItem_t, EventTime) == 12,
               "EventItem_t layout");
TREVASK_LAYOUT(sizeof(DateItem_t) == 4, "DateItem_t is 4 bytes");
TREVASK_LAYOUT(sizeof(MediaPartInfo_t) == 20 && offsetof(MediaPartInfo_t, PartOffset) == 4 &&
                   offsetof(MediaPartInfo_t, PartLength) == 12,
               "MediaPartInfo_t layout");
TREVASK_LAYOUT(sizeof(ChannelInfo_t) == 100 && offsetof(ChannelInfo_t, Resolution) == 48 &&
                   offsetof(ChannelInfo_t, VehicleNum) == 52 && offsetof(ChannelInfo_t, VehicleID) == 68,
               "ChannelInfo_t layout");
TREVASK_LAYOUT(sizeof(SearchCond) == 20 && offsetof(SearchCond, Channel) == 16, "SearchCond layout");

#ifdef __cplusplus
}  /* extern "C" */
#endif
