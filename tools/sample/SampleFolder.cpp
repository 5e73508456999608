#include "tools/sample/SampleFolder.h"

#include <algorithm>
#include <cstdio>

#include "common/utility.h"
#include "tools/sample/QorFile.h"
#include "tools/sample/TestPattern.h"

namespace qorsample {
namespace {

int64_t UnixOf(const SYSTEMTIME& st) {
  uint64_t secs = 0;
  SystemTimeToUnix(st, &secs);
  return static_cast<int64_t>(secs);
}

}  // namespace

std::string SampleFileName(const SampleRecordingSpec& rec) {
  if (!rec.name.empty()) return rec.name;
  char name[64];
  std::snprintf(name, sizeof(name), "R%04u%02u%02u_%02u%02u%02u", rec.start.wYear, rec.start.wMonth, rec.start.wDay,
                rec.start.wHour, rec.start.wMinute, rec.start.wSecond);
  return std::string(name) + rec.suffix + ".qor";
}

std::vector<SampleRecording> MakeSampleFolder(const std::string& folder, const SampleSpec& spec,
                                              const SampleStreams& streams) {
  if (streams.channels.empty()) return {};
  // Indexes of each stream's key pictures.
  std::vector<std::vector<size_t>> keys(streams.channels.size());
  for (size_t k = 0; k < streams.channels.size(); ++k) {
    const auto& units = streams.channels[k].units;
    for (size_t i = 0; i < units.size(); ++i)
      if (units[i].key) keys[k].push_back(i);
    if (units.empty() || !units[0].key) return {};
  }
  const bool every_picture = spec.picture_interval_ms == 40;
  const int64_t interval_us = std::max(spec.picture_interval_ms, 40) * 1000LL;
  std::vector<SampleRecording> made;
  for (const SampleRecordingSpec& r : spec.recordings) {
    if (r.channels < 1 || r.channels > 8 || r.seconds < 1) return {};
    QorRecording rec;
    rec.channel_mask = (1u << r.channels) - 1u;
    rec.record_type = r.alarm ? 1u : 0u;
    rec.start_time = UnixOf(r.start);
    const int64_t pts0 = rec.start_time * 1000000;
    const int64_t span_us = static_cast<int64_t>(r.seconds) * 1000000;
    SampleRecording out;
    std::vector<QorFrame> all;
    for (int c = 0; c < r.channels; ++c) {
      const size_t k = spec.one_picture_size ? 0 : static_cast<size_t>(c) % streams.channels.size();
      const auto& units = streams.channels[k].units;
      // Pictures from 0 to the span inclusive, so the last one is a key picture exactly
      // at the span's end (the engine measures a channel from its first to its last key).
      size_t j = 0;
      for (int64_t t = 0;; t += interval_us, ++j) {
        if (t > span_us) t = span_us;
        const AccessUnit& au = every_picture ? units[j % units.size()] : units[keys[k][j % keys[k].size()]];
        all.push_back(QorFrame{static_cast<uint32_t>(c), au.key ? 0 : 1, static_cast<uint64_t>(pts0 + t), au.bytes});
        if (t == span_us) break;
      }
      out.widths.push_back(streams.channels[k].width);
      out.heights.push_back(streams.channels[k].height);
    }
    if (spec.audio) {
      const size_t chunks = streams.alaw.size() / kSoundBytes;
      for (int64_t i = 0; i * kPictureUs < span_us; ++i) {
        const int64_t pts = pts0 + 5000 + i * kPictureUs;
        std::vector<uint8_t> sound;
        if (chunks > 0) {
          const auto from = streams.alaw.begin() + static_cast<long>(static_cast<size_t>(i) % chunks * kSoundBytes);
          sound.assign(from, from + static_cast<long>(kSoundBytes));
        } else {
          sound = SampleSound(pts, kPictureUs);
        }
        all.push_back(QorFrame{0, 2, static_cast<uint64_t>(pts), std::move(sound)});
      }
    }
    for (const SideDataAt& side : r.side_data)
      all.push_back(QorFrame{0, 3, static_cast<uint64_t>(pts0 + side.offset_us), side.record});
    std::stable_sort(all.begin(), all.end(), [](const QorFrame& a, const QorFrame& b) { return a.pts < b.pts; });
    rec.frames = std::move(all);
    out.path = folder + "/" + SampleFileName(r);
    if (!WriteQorFile(out.path, rec)) return {};
    out.start = r.start;
    out.start.wDayOfWeek = 0;
    out.start.wMilliseconds = 0;
    out.duration_sec = r.seconds;
    out.channels = r.channels;
    out.alarm = r.alarm;
    made.push_back(std::move(out));
  }
  return made;
}

}  // namespace qorsample
