// Discovery and partition-management exports. Only format and delete open a device for
// writing; discovery, the raw export and the dump only read.
#include "disk_reader/api/TrevaskExport.h"
#include "disk_reader/api/TrevaskSearch.h"
#include "disk_reader/device/DrivePath.h"
#include "disk_reader/discovery/MediaPartDiscovery.h"
#include "disk_reader/dump/PrintDisk.h"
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
  const std::string path = trevask::DriveText(part->DriveNo);
  trevask::PrintDisk(path.c_str(), part->PartOffset, part->PartLength, 0, callback, user);
  trevask::PrintDisk(path.c_str(), part->PartOffset, part->PartLength, 3, callback, user);
  return 0;
}
