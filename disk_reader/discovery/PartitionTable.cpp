// Partition tables are parsed by libblkid, which knows MBR chains of extended boxes and
// checks GPT headers and entry arrays by their CRCs; this file only decides which of the
// partitions it lists may hold a recorder partition.
#include "disk_reader/discovery/PartitionTable.h"

#include <blkid/blkid.h>
#include <cctype>
#include <cstring>

namespace trevask {
namespace {

constexpr int kMbrProtectiveType = 0xEE;
// blkid reports starts and sizes in 512-byte units whatever the drive's sector size.
constexpr uint64_t kBlkidUnit = 512;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// MBR entries carry no "recognised" flag of their own on this platform: every entry
// that names a partition counts, save the containers of logical partitions and the
// protective entry in front of a GPT.
bool IsMbrCandidate(blkid_partition part) {
  if (blkid_partition_is_extended(part)) return false;
  const int type = blkid_partition_get_type(part);
  return type != 0 && type != kMbrProtectiveType;
}

bool IsGptCandidate(blkid_partition part) {
  const char* type = blkid_partition_get_type_string(part);
  const int byte2 = type ? GuidStoredByte2(type) : -1;
  return byte2 == 0xD0 || byte2 == 0x01;
}

}  // namespace

int GuidStoredByte2(const char* guid_text) {
  if (!guid_text || std::strlen(guid_text) < 8) return -1;
  const int hi = HexDigit(guid_text[2]);
  const int lo = HexDigit(guid_text[3]);
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

bool ListDrivePartitions(const char* path, std::vector<DrivePartition>* out) {
  if (!path || !out) return false;
  blkid_probe probe = blkid_new_probe_from_filename(path);
  if (!probe) return false;
  bool ok = false;
  blkid_probe_enable_superblocks(probe, 0);
  blkid_probe_enable_partitions(probe, 1);
  blkid_partlist list = blkid_probe_get_partitions(probe);
  const int n = list ? blkid_partlist_numof_partitions(list) : -1;
  if (n >= 0 && n <= kMaxLayoutEntries) {
    ok = true;
    for (int i = 0; i < n; ++i) {
      blkid_partition part = blkid_partlist_get_partition(list, i);
      if (!part) continue;
      blkid_parttable table = blkid_partition_get_table(part);
      const char* kind = table ? blkid_parttable_get_type(table) : nullptr;
      if (!kind) continue;
      bool take = false;
      if (std::strcmp(kind, "dos") == 0) {
        take = IsMbrCandidate(part);
      } else if (std::strcmp(kind, "gpt") == 0) {
        take = IsGptCandidate(part);
      }
      const blkid_loff_t start = blkid_partition_get_start(part);
      const blkid_loff_t size = blkid_partition_get_size(part);
      if (!take || start <= 0 || size <= 0) continue;
      // Both are counted in 512-byte units below 2^64 / 512, so the products fit.
      if (static_cast<uint64_t>(start) > UINT64_MAX / kBlkidUnit ||
          static_cast<uint64_t>(size) > UINT64_MAX / kBlkidUnit) {
        continue;
      }
      out->push_back({static_cast<uint64_t>(start) * kBlkidUnit, static_cast<uint64_t>(size) * kBlkidUnit});
    }
  }
  blkid_free_probe(probe);
  return ok;
}

}  // namespace trevask
