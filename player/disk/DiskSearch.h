// The search of the recorder partitions on the computer's disks: every partition the disk
// reader finds, unlocked with the stored passwords (the person is asked once per partition
// when none fits), each block's segments grouped into recordings (BlockGroups.h), each
// group named by its block path. Runs on the recording search's worker; touches no window:
// asking for a password and reporting progress go through the hooks.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "disk_reader/api/Trevask.h"
#include "media_engine/api/Vorpex.h"
#include "player/search/SearchTypes.h"

namespace disk {

// Tells whether a password text opens the partition being searched.
using PasswordCheck = std::function<bool(const std::string& text)>;

struct DiskSearchHooks {
  // Asks the person for the partition's password: 1 when a text that `check` accepted was
  // stored, else 0. Unset: nobody is asked.
  std::function<int(const PasswordCheck& check)> ask_password;
  // The stored passwords, fetched again after the person gave one. Unset: none.
  std::function<std::vector<PwdItem_t>()> passwords;
  // The search's progress in percent (0-100), each time it changes.
  std::function<void(int percent)> progress;
  // Set by the owner to end the search early, between blocks.
  const std::atomic<bool>* cancel = nullptr;
};

enum class DiskSearchResult {
  kSearched,     // every partition found was searched (its recordings may be none)
  kNoPartition,  // no recorder partition on any disk
  kFailed,       // the search ended on an exception; what it found so far is kept
  kCancelled,
};

// Appends one item per recording found, partition by partition, block by block, each
// block's recordings by start. Every handle and list is released before it returns,
// whatever ends it.
DiskSearchResult SearchRecorderDisks(std::vector<SearchFile_t>* results, const DiskSearchHooks& hooks);

// 1 when the segment's channel carries H.265 (video type 1) as the read handle's block head
// says, else 0 (also for a negative channel or a head that cannot be read).
int32_t ProbeHevcWith(CReadDisk* handle, int32_t channel, const RecordItem_t& record);
// The same through a read handle of its own on the partition.
int32_t ProbeHevc(int32_t channel, const MediaPartInfo_t& part, const char* device, const RecordItem_t& record);

// "\\.\PhysicalDrive<drive>" of a partition.
std::string PartitionDevice(const MediaPartInfo_t& part);

}  // namespace disk
