#include "player/disk/DiskSearch.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "common/BlockPath.h"
#include "common/utility.h"
#include "player/disk/BlockGroups.h"
#include "player/disk/DiskHandles.h"

namespace disk {

namespace {

constexpr int kMaxPartitions = 20;

class CProgress {
 public:
  explicit CProgress(const DiskSearchHooks& hooks) : hooks_(hooks) {}
  // Partition `part` of `parts`, `done` of its `units` blocks searched.
  void Report(int part, int parts, size_t done, size_t units) {
    if (!hooks_.progress || parts <= 0) return;
    const double part_share = units > 0 ? double(done) / double(units) : 1.0;
    int percent = static_cast<int>((double(part) + part_share) * 100.0 / double(parts));
    percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    if (percent == last_) return;
    last_ = percent;
    hooks_.progress(percent);
  }

 private:
  const DiskSearchHooks& hooks_;
  int last_ = -1;
};

bool Cancelled(const DiskSearchHooks& hooks) { return hooks.cancel && hooks.cancel->load(std::memory_order_relaxed); }

std::vector<PwdItem_t> StoredPasswords(const DiskSearchHooks& hooks) {
  return hooks.passwords ? hooks.passwords() : std::vector<PwdItem_t>();
}

// A partition of protection mode 1: the stored passwords first; when none fits, the person
// once, and the stored ones again after a password was stored. Channels that stay locked
// are left out of the search results by the disk reader.
void Unlock(CSearchDisk* handle, const DiskSearchHooks& hooks) {
  auto accept = [handle](const char* text) { return DR_SearchCheckEncrypt(handle, text) == 0; };
  if (OfferPasswords(StoredPasswords(hooks), accept)) return;
  if (hooks.ask_password) {
    const PasswordCheck check = [handle](const std::string& text) {
      return DR_SearchCheckEncrypt(handle, text.c_str()) == 0;
    };
    if (hooks.ask_password(check) == 1 && OfferPasswords(StoredPasswords(hooks), accept)) return;
  }
  // A search handle locks its channels only on a refused password: with none stored and
  // none given, a refusal is what keeps the locked channels out of the results.
  DR_SearchCheckEncrypt(handle, nullptr);
}

// One block: its groups appended to the results by start.
void SearchBlock(CSearchDisk* search, const MediaPartInfo_t& part, const UnitItem_t& unit, EventTable* events,
                 const std::function<int32_t(const RecordItem_t&)>& probe, std::vector<SearchFile_t>* results) {
  // The groups call the partition's probe through a reference: no copy of it per block.
  CBlockGroups groups(events, [&probe](const RecordItem_t& record) { return probe(record); });
  {
    BlockLists lists;
    DR_SearchUnit(search, unit.UnitIndex, &lists.records, &lists.events);
    for (auto* node = lists.events.head; node; node = node->next) (*events)[node->item.EventTime] = node->item.EventType;
    for (auto* node = lists.records.head; node; node = node->next) groups.Add(node->item);
  }
  for (const auto& entry : groups.Groups()) {
    const RecordingGroup& g = entry.second;
    BlockPath_t path{};
    path.drive = part.DriveNo;
    path.part_offset = part.PartOffset;
    path.part_length = part.PartLength;
    path.block = unit.UnitIndex;
    path.start = g.start;
    path.end = g.end;
    path.duration = g.duration;
    path.channel_count = g.channelCount;
    path.rec_time = unit.RecTime;
    // Built once, in place: the record is 3.4 KB, and a copy of it per recording would cost
    // more than finding it.
    SearchFile_t& item = results->emplace_back();  // value-initialised: all zero
    if (FormatBlockPath(path, item.path, sizeof(item.path)) < 0) {
      results->pop_back();
      DebugPrint(0, "disk search: block %" PRIu32 " of drive %" PRIu32 " has no block path, left out", unit.UnitIndex,
                 part.DriveNo);
      continue;
    }
    std::memcpy(item.channelIds, g.channelIds, sizeof(item.channelIds));
    item.channelCount = g.channelCount;
    item.alarm = g.alarm;
    item.hevc = g.hevc;
    item.startSec = g.start;
    item.endSec = g.end;
  }
}

void SearchPartition(const MediaPartInfo_t& part, int index, int parts, const DiskSearchHooks& hooks,
                     CProgress* progress, std::vector<SearchFile_t>* results) {
  const std::string device = PartitionDevice(part);
  // Copies: the record is packed, its 64-bit fields are not aligned.
  const uint64_t offset = part.PartOffset, length = part.PartLength;
  SearchHandle search(device.c_str(), offset, length);
  if (!search) {
    DebugPrint(0, "disk search: partition at %" PRIu64 " of %s cannot be opened, skipped", offset,
               device.c_str());
    return;
  }
  int32_t encrypt = 0;
  DR_GetEncrypt(search.get(), &encrypt);
  if (encrypt == DR_ENCRYPT_LOCK) Unlock(search.get(), hooks);

  UnitList units;
  if (DR_GetUnitList(search.get(), &units.list) < 0) {
    DebugPrint(0, "disk search: the blocks of partition at %" PRIu64 " of %s cannot be listed, skipped",
               offset, device.c_str());
    return;
  }
  // One read handle answers every group's video-type question; opened at the first group.
  std::unique_ptr<ReadHandle> reader;
  const auto probe = [&](const RecordItem_t& record) -> int32_t {
    if (!reader) reader = std::make_unique<ReadHandle>(device.c_str(), offset, length);
    return ProbeHevcWith(reader->get(), static_cast<int32_t>(record.Channel), record);
  };
  EventTable events;
  const size_t count = units.list.count > 0 ? size_t(units.list.count) : 0;
  // A block usually holds one recording or a few: room for one each up front, so the
  // results do not move while they grow (further room is found as needed).
  results->reserve(results->size() + count);
  size_t done = 0;
  for (auto* node = units.list.head; node; node = node->next) {
    if (Cancelled(hooks)) return;
    SearchBlock(search.get(), part, node->item, &events, probe, results);
    progress->Report(index, parts, ++done, count);
  }
  progress->Report(index, parts, count, count);
}

}  // namespace

std::string PartitionDevice(const MediaPartInfo_t& part) {
  BlockPath_t path{};
  path.drive = part.DriveNo;
  char device[kBlockPathDeviceSize];
  BlockPathDevice(path, device);
  return device;
}

int32_t ProbeHevcWith(CReadDisk* handle, int32_t channel, const RecordItem_t& record) {
  if (channel < 0 || !handle) return 0;
  ChannelInfo_t info;
  std::memset(&info, 0, sizeof info);
  RecordItem_t copy = record;
  DR_GetInfo(handle, &info, &copy);  // a failed read leaves the information zero
  return info.VType == 1 ? 1 : 0;
}

int32_t ProbeHevc(int32_t channel, const MediaPartInfo_t& part, const char* device, const RecordItem_t& record) {
  if (channel < 0) return 0;
  ReadHandle reader(device, part.PartOffset, part.PartLength);
  return ProbeHevcWith(reader.get(), channel, record);
}

DiskSearchResult SearchRecorderDisks(std::vector<SearchFile_t>* results, const DiskSearchHooks& hooks) {
  try {
    MediaPartInfo_t parts[kMaxPartitions];
    std::memset(parts, 0, sizeof parts);
    int32_t count = DR_GetMediaPartInfo(parts);
    if (count <= 0) return DiskSearchResult::kNoPartition;
    if (count > kMaxPartitions) count = kMaxPartitions;
    CProgress progress(hooks);
    progress.Report(0, count, 0, 1);
    for (int32_t i = 0; i < count; ++i) {
      if (Cancelled(hooks)) return DiskSearchResult::kCancelled;
      SearchPartition(parts[i], i, count, hooks, &progress, results);
    }
    return Cancelled(hooks) ? DiskSearchResult::kCancelled : DiskSearchResult::kSearched;
  } catch (const std::exception& e) {
    DebugPrint(0, "disk search: ended by an exception (%s); %zu recordings kept", e.what(), results->size());
  } catch (...) {
    DebugPrint(0, "disk search: ended by an exception; %zu recordings kept", results->size());
  }
  return DiskSearchResult::kFailed;
}

}  // namespace disk
