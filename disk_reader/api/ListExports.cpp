// Release calls for the lists the library fills: the nodes come from this library's heap,
// so only this library frees them. A list with count 0 is left untouched.
#include "disk_reader/api/TrevaskExport.h"
#include "disk_reader/api/TrevaskClient.h"

namespace {

template <typename T>
int32_t ReleaseNodes(CCommList<T>* list) {
  if (list && list->count > 0) list->RemoveAll();
  return 0;
}

}  // namespace

TREVASK_API int32_t DR_FreeSearch(DR_RecordList* records) { return ReleaseNodes(records); }
// The playback family's release of a search result is the same function.
extern "C" __attribute__((alias("DR_FreeSearch"), visibility("default"))) int32_t PAVO_MRL_FreeSearch(
    DR_RecordList* records);

TREVASK_API int32_t DR_FreeSearchUnit(DR_RecordList* records, DR_EventList* events) {
  ReleaseNodes(records);
  ReleaseNodes(events);
  return 0;
}

// One function under two names: the unit and bad-unit lists are the same list type.
TREVASK_API int32_t DR_FreeUnitList(DR_UnitList* units) { return ReleaseNodes(units); }
extern "C" __attribute__((alias("DR_FreeUnitList"), visibility("default"))) int32_t DR_FreeBadUnitList(
    DR_UnitList* units);

TREVASK_API int32_t DR_FreeDateInfo(DR_DateList* days) { return ReleaseNodes(days); }
extern "C" __attribute__((alias("DR_FreeDateInfo"), visibility("default"))) int32_t PAVO_MRL_FreeDateInfo(
    DR_DateList* days);
