// The search side of the DR_ exports: the search handle and its list calls.
#include <new>

#include "disk_reader/api/TrevaskExport.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/search/SearchDisk.h"

namespace {

// Handles are the implementation object cast to the public type. Only pointers returned by
// DR_Search_Init may be passed back.
trevask::CSearchDisk* Impl(CSearchDisk* handle) { return reinterpret_cast<trevask::CSearchDisk*>(handle); }

}  // namespace

// Allocates and initializes the search object. Init failure deletes it and returns null, so a
// returned handle is always initialized.
TREVASK_API CSearchDisk* DR_Search_Init(const char* path, uint64_t offset, uint64_t length) {
  auto* disk = new (std::nothrow) trevask::CSearchDisk;
  if (!disk) return nullptr;
  if (disk->Init(path, offset, length) != 0) {
    delete disk;
    return nullptr;
  }
  return reinterpret_cast<CSearchDisk*>(disk);
}

// The partition is closed before the object is deleted. A null handle gives -1.
TREVASK_API int32_t DR_Search_Quit(CSearchDisk* handle) {
  if (!handle) return -1;
  Impl(handle)->part().Close();
  delete Impl(handle);
  return 0;
}

// Gives -1 and leaves *encrypt unwritten when the partition has no state. Otherwise the protection
// code is stored as a signed value.
TREVASK_API int32_t DR_GetEncrypt(CSearchDisk* handle, int32_t* encrypt) {
  if (!handle || !encrypt || !Impl(handle)->part().HasState()) return -1;
  *encrypt = int32_t(Impl(handle)->part().Encrypt());
  return 0;
}

// PAVO_MRL_Search ignores this result. The check still changes the handle's locked() state, which
// later searches use.
TREVASK_API int32_t DR_SearchCheckEncrypt(CSearchDisk* handle, const char* password) {
  if (!handle) return -1;
  return Impl(handle)->CheckPassword(password);
}

TREVASK_API int32_t DR_Search(CSearchDisk* handle, const SearchCond* cond, DR_RecordList* records) {
  if (!handle || !cond || !records) return -1;
  return Impl(handle)->Search(*cond, records);
}

TREVASK_API int32_t DR_SearchUnit(CSearchDisk* handle, uint32_t block, DR_RecordList* records,
                                  DR_EventList* events) {
  if (!handle) return -1;
  // The handle's locked() state goes along, so channels left locked by the password check are
  // treated the same as in COMM_SearchUnitRecList. That call passes no event list.
  return Impl(handle)->part().SearchUnit(block, Impl(handle)->locked(), records, events);
}

TREVASK_API int32_t DR_GetUnitList(CSearchDisk* handle, DR_UnitList* units) {
  if (!handle) return -1;
  return Impl(handle)->part().GetUnitList(units);
}

// Fills the same list type as DR_GetUnitList, so one release function serves both lists.
TREVASK_API int32_t DR_GetBadUnitList(CSearchDisk* handle, DR_UnitList* units) {
  if (!handle) return -1;
  return Impl(handle)->part().GetBadUnitList(units);
}

TREVASK_API int32_t DR_GetDateInfo(CSearchDisk* handle, DR_DateList* days) {
  if (!handle) return -1;
  return Impl(handle)->part().GetDateInfo(days);
}
