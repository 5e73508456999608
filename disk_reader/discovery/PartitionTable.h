// The partitions of one drive as its partition table (MBR with extended partitions, or
// GPT) lists them, filtered down to the kinds that can hold a recorder partition.
#pragma once
#include <cstdint>
#include <vector>

namespace trevask {

struct DrivePartition {
  uint64_t offset;  // bytes from the drive's start
  uint64_t length;  // bytes
};

// A drive whose table lists more entries than this is passed over as a whole, as the
// drive-layout query the recorder tools were built on gives up on such a drive.
constexpr int kMaxLayoutEntries = 31;

// Appends the candidate partitions of the drive or image at `path` (opened read-only):
// for MBR every non-empty entry that is neither an extended container nor the protective
// entry of a GPT disk, primary or logical; for GPT the entries whose type GUID has 0xD0
// or 1 in its third stored byte (the basic-data type has 0xD0). Entries with a zero start
// or length are left out. Returns false (nothing appended) when the drive cannot be
// opened, holds no readable table, or lists more than kMaxLayoutEntries entries.
bool ListDrivePartitions(const char* path, std::vector<DrivePartition>* out);

// The third stored byte of a GUID given as text ("ebd0a0a2-b9e5-..."): the GUID's first
// field is stored little-endian, so it is the text's second hex pair. -1 for a bad text.
int GuidStoredByte2(const char* guid_text);

}  // namespace trevask
