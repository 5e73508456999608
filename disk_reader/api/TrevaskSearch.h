/* The search, discovery and partition-management exports of libTrevask. Records and the
 * read side are in Trevask.h. */
#pragma once
#include "disk_reader/api/Trevask.h"

#ifdef __cplusplus
#include "common/CommList.h"
typedef CCommList<RecordItem_t> DR_RecordList;
typedef CCommList<UnitItem_t> DR_UnitList;
typedef CCommList<EventItem_t> DR_EventList;
typedef CCommList<DateItem_t> DR_DateList;
extern "C" {
#else
/* C callers hold the lists as the C++ list objects they are; they pass them through. */
typedef struct DR_RecordList DR_RecordList;
typedef struct DR_UnitList DR_UnitList;
typedef struct DR_EventList DR_EventList;
typedef struct DR_DateList DR_DateList;
#endif

typedef struct CSearchDisk CSearchDisk;

/* Called for each piece of a raw export, in order. */
typedef void (*RawUnitCallback)(const unsigned char* data, int32_t length, void* user);
/* printf-like sink of the partition dump: one format with its arguments per call. */
typedef void (*DiskDetailCallback)(void* user, const char* format, ...);

/* --- Discovery ---------------------------------------------------------------------- */
/* Fills up to 20 records with the recorder partitions of drives 0, 1, ...; the count. */
int32_t DR_GetMediaPartInfo(MediaPartInfo_t* parts);

/* --- Search side -------------------------------------------------------------------- */
CSearchDisk* DR_Search_Init(const char* path, uint64_t offset, uint64_t length);
int32_t DR_Search_Quit(CSearchDisk* handle);
int32_t DR_GetEncrypt(CSearchDisk* handle, int32_t* encrypt);
int32_t DR_SearchCheckEncrypt(CSearchDisk* handle, const char* password);
int32_t DR_Search(CSearchDisk* handle, const SearchCond* cond, DR_RecordList* records);
int32_t DR_SearchUnit(CSearchDisk* handle, uint32_t block, DR_RecordList* records, DR_EventList* events);
int32_t DR_GetUnitList(CSearchDisk* handle, DR_UnitList* units);
int32_t DR_GetBadUnitList(CSearchDisk* handle, DR_UnitList* units);
int32_t DR_GetDateInfo(CSearchDisk* handle, DR_DateList* days);

/* --- Releasing what the library appended -------------------------------------------- */
int32_t DR_FreeSearch(DR_RecordList* records);
int32_t DR_FreeSearchUnit(DR_RecordList* records, DR_EventList* events);
int32_t DR_FreeUnitList(DR_UnitList* units);
int32_t DR_FreeBadUnitList(DR_UnitList* units);
int32_t DR_FreeDateInfo(DR_DateList* days);

/* --- Partition management: 1 done, 0 refused or failed --------------------------------- */
int32_t DR_FormatMediaPart(const MediaPartInfo_t* part, uint32_t part_kind);
int32_t DR_DeleteUnit(const MediaPartInfo_t* part, uint32_t block);
int32_t DR_ExportRawUnit(const MediaPartInfo_t* part, uint32_t block, RawUnitCallback callback, void* user);
int32_t DR_GetDiskDetail(const MediaPartInfo_t* part, DiskDetailCallback callback, void* user);

#ifdef __cplusplus
}  /* extern "C" */
#endif
