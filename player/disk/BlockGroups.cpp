#include "player/disk/BlockGroups.h"

#include <algorithm>

namespace disk {

CBlockGroups::CBlockGroups(const EventTable* events, std::function<int32_t(const RecordItem_t&)> probe_hevc)
    : events_(events), probe_hevc_(std::move(probe_hevc)) {}

int32_t CBlockGroups::AlarmOf(const RecordItem_t& record) const {
  // The first event, in time order, within the segment (both ends included) replaces the
  // segment's own mask.
  if (events_ && record.StartTime <= record.EndTime) {
    auto it = events_->lower_bound(record.StartTime);
    if (it != events_->end() && it->first <= record.EndTime) return static_cast<int32_t>(uint32_t(it->second));
  }
  return static_cast<int32_t>(uint32_t(record.EventType));
}

RecordingGroup* CBlockGroups::Open(const RecordItem_t& record) {
  RecordingGroup group;
  group.start = record.StartTime;
  group.end = record.EndTime;
  group.duration = record.EndTime - record.StartTime;
  group.alarm = AlarmOf(record);
  group.hevc = probe_hevc_ ? probe_hevc_(record) : 0;
  return &groups_.emplace(record.StartTime, group).first->second;
}

void CBlockGroups::Add(const RecordItem_t& record) {
  RecordingGroup* group = nullptr;
  auto same_start = groups_.find(record.StartTime);
  if (same_start != groups_.end()) {
    group = &same_start->second;  // joins that group; the group being built stays current
  } else if (current_) {
    const uint32_t a = record.StartTime, b = current_->start;
    if ((a > b ? a - b : b - a) < kGroupWindowSeconds) group = current_;
  }
  if (!group) current_ = group = Open(record);

  // Each distinct channel once, in order of appearance; a group keeps at most twelve.
  const int32_t channel = static_cast<int32_t>(record.Channel);
  int32_t* ids_end = group->channelIds + group->channelCount;
  if (std::find(group->channelIds, ids_end, channel) == ids_end && group->channelCount < kMaxChannels) {
    group->channelIds[group->channelCount++] = channel;
  }
}

}  // namespace disk
