// Grouping one block's recorded segments into multi-channel recordings. The disk reader
// returns a block's segments one after the other, each segment's channels in ascending
// order; segments whose starts lie less than 5 seconds from the start of the group being
// built belong to it, as does a segment that starts exactly where an earlier group of the
// block starts. Each group is later named by a block path and listed as one recording.
#pragma once
#include <cstdint>
#include <functional>
#include <map>

#include "disk_reader/api/Trevask.h"
#include "player/search/SearchTypes.h"

namespace disk {

// A partition's events of the blocks searched so far, by time (UNIX seconds): the event-type
// mask, the latest event of a second replacing an earlier one.
using EventTable = std::map<uint32_t, uint64_t>;

constexpr uint32_t kGroupWindowSeconds = 5;

struct RecordingGroup {
  uint32_t start = 0;     // the first segment's start
  uint32_t end = 0;       // the first segment's end
  uint32_t duration = 0;  // end - start
  int32_t channelCount = 0;
  int32_t channelIds[kMaxChannels] = {};  // distinct channels in order of appearance
  int32_t alarm = 0;      // low 32 bits of the first segment's or its first event's mask
  int32_t hevc = 0;
};

class CBlockGroups {
 public:
  // `probe_hevc` tells (1/0) whether a segment's channel is H.265; asked once per group.
  CBlockGroups(const EventTable* events, std::function<int32_t(const RecordItem_t&)> probe_hevc);

  void Add(const RecordItem_t& record);
  // Ascending by start.
  const std::map<uint32_t, RecordingGroup>& Groups() const { return groups_; }

 private:
  RecordingGroup* Open(const RecordItem_t& record);
  int32_t AlarmOf(const RecordItem_t& record) const;

  const EventTable* events_;
  std::function<int32_t(const RecordItem_t&)> probe_hevc_;
  std::map<uint32_t, RecordingGroup> groups_;
  RecordingGroup* current_ = nullptr;
};

}  // namespace disk
