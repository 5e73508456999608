// Finding the recorder partitions: the partition tables of drives 0, 1, ... name the
// candidates, and a read-only look at each candidate's first sector keeps the ones that
// carry the recorder's partition flag.
#pragma once
#include <cstdint>

#include "disk_reader/api/Trevask.h"

namespace trevask {

constexpr int kMaxDrives = 10;
constexpr int kMaxCandidates = 20;

// Fills `out` (room for kMaxCandidates) and returns the number written. A drive that is
// missing or cannot be read is passed over; the others are still searched.
int32_t GetMediaPartInfo(MediaPartInfo_t* out);

// True when the partition at that place of the drive starts with the recorder's flag.
bool ProbeMediaPart(const char* device_path, uint64_t offset);

}  // namespace trevask
