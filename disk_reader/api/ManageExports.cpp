// Discovery and partition-management exports. Only format and delete open a device for
// writing; discovery, the raw export and the dump only read.
#include "disk_reader/api/TrevaskExport.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/device/DrivePath.h"
#include "disk_reader/discovery/MediaPartDiscovery.h"
#include "disk_reader/dump/PrintDisk.h"
#include "disk_reader/format/MediaPart.h"
#include "disk_reader/manage/PartManage.h"

TREVASK_API int32_t DR_GetMediaPartInfo(MediaPartInfo_t* parts) { return trevask::GetMediaPartInfo(parts); }

TREVASK_API int32_t DR_FormatMediaPart(const MediaPartInfo_t* part, uint32_t part_kind) {
  return part ? trevask::FormatMediaPart(*part, part_kind) : 0;
}

TREVASK_API int32_t DR_DeleteUnit(const MediaPartInfo_t* part, uint32_t block) {
  return part ? trevask::DeleteUnit(*part, block) : 0;
}

TREVASK_API int32_t DR_ExportRawUnit(const MediaPartInfo_t* part, uint32_t block, RawUnitCallback callback,
                                     void* user) {
  return part ? trevask::ExportRawUnit(*part, block, callback, user) : 0;
}

TREVASK_API int32_t DR_GetDiskDetail(const MediaPartInfo_t* part, DiskDetailCallback callback, void* user) {
  if (!part || !callback) return -1;
  trevask::PartOpenParam param;
  // A partition beyond the 63-bit offset range cannot be opened: nothing to print.
  if (!trevask::MakePartOpenParam(trevask::kPartKindMedia, trevask::DriveText(part->DriveNo).c_str(),
                                  part->PartOffset, part->PartLength, &param)) {
    return 0;
  }
  trevask::CPrintDisk dump;
  dump.Print(&param, 0, callback, user);
  dump.Print(&param, 3, callback, user);
  return 0;
}
