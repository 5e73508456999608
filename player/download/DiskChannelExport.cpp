/*
 * Exports one channel of a disk recording into an ASF file. The block path is parsed into a
 * device, partition and block, and that partition is searched, with the stored passwords, for the
 * channel's record. The target and folder are checked, then a read handle and session feed frames
 * one by one to the ASF writer under a part name, which Publish gives the target's name at the
 * end. Progress is the frame time's share of the record's span, and clearing `running` ends the
 * loop between frames, after which the file is still closed and published as stopped.
 */
#include "player/download/DiskChannelExport.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/BlockPath.h"
#include "common/utility.h"
#include "platform/time_convert.h"
#include "player/disk/DiskHandles.h"
#include "player/download/OutputFiles.h"

namespace {

// Frame times (frame.Pts) are in microseconds; RecordPercent divides by this to compare them with
// the record's whole-second start.
constexpr int64_t kUsPerSecond = 1000000;

struct Size {
  int32_t width, height;
};

// Any code not listed here, such as 3, 4 or 6 and up, falls back to 1280x720.
Size SizeOfResolution(uint32_t code) {
  switch (code) {
    case 0:
      return {704, 576};
    case 1:
      return {704, 288};
    case 2:
      return {352, 288};
    case 5:
      return {1920, 1080};
    default:
      return {1280, 720};
  }
}

// The record of the job's channel that belongs to the recording; false when there is none
// (or the partition cannot be searched). *locked tells that the partition keeps channels
// locked because no stored password opens it.
bool FindRecord(const BlockPath_t& path, const char* device, int32_t channel, const std::vector<PwdItem_t>& passwords,
                RecordItem_t* out, bool* locked) {
  // A search handle of its own, closed on every return, only to find the record; reading uses a
  // separate read handle later.
  disk::SearchHandle search(device, path.part_offset, path.part_length);
  if (!search) return false;
  int32_t encrypt = 0;
  DR_GetEncrypt(search.get(), &encrypt);
  if (encrypt == DR_ENCRYPT_LOCK) {
    const bool opened = disk::OfferPasswords(
        passwords, [&](const char* text) { return DR_SearchCheckEncrypt(search.get(), text) == 0; });
    // The search handle locks only on a refusal; without a fitting password it must lock.
    if (!opened) DR_SearchCheckEncrypt(search.get(), nullptr);
    *locked = !opened;
  }
  disk::BlockLists lists;
  // Only the records list is asked for; events are passed as null.
  DR_SearchUnit(search.get(), path.block, &lists.records, nullptr);
  for (auto* node = lists.records.head; node; node = node->next) {
    const RecordItem_t& r = node->item;
    // Both sides are widened to 64 bits so the channel compares by value; the first record of the
    // channel that BlockPathMatches accepts wins.
    if (int64_t(r.Channel) == int64_t(channel) && BlockPathMatches(path, r.StartTime, r.EndTime)) {
      *out = r;
      return true;
    }
  }
  return false;
}

// The record's progress at a frame time, 0-100; a record of no length counts 0 until its end.
int RecordPercent(const RecordItem_t& record, int64_t pts_us) {
  // Integer example: a record of 1000 to 1100 s and a pts of 1050500000 us give (1050 - 1000) *
  // 100 / 100 = 50; the fraction of a second is dropped.
  const int64_t length = int64_t(record.EndTime) - int64_t(record.StartTime);
  if (length <= 0) return 0;
  const int64_t percent = (pts_us / kUsPerSecond - int64_t(record.StartTime)) * 100 / length;
  return percent < 0 ? 0 : percent > 100 ? 100 : int(percent);
}

}  // namespace

void BuildAsfParams(const ChannelInfo_t& info, int32_t channel, const VideoItem_t& entry, AsfVideoParam_t* video,
                    AsfAudioParam_t* audio, AsfUserData_t* user_data) {
  std::memset(video, 0, sizeof *video);
  // Video types 1 and 3 give codec 2; every other type gives 0.
  video->codec = info.VType == 1 || info.VType == 3 ? 2 : 0;
  const Size size = SizeOfResolution(info.Resolution);
  video->width = size.width;
  video->height = size.height;
  video->bits = 16;
  video->bit_rate = info.Bitrate;
  video->frame_rate = int32_t(info.FrameRate);
  video->reserved1 = 1;
  video->reserved2 = 0;
  std::memset(audio, 0, sizeof *audio);
  audio->channels = 1;
  audio->audio_type = int32_t(info.AType);
  audio->sample_rate = 8000;
  audio->byte_rate = 2000;
  audio->block_align = 1;
  std::memset(user_data, 0, sizeof *user_data);
  user_data->channel = int8_t(channel);
  // The year is stored as an offset from 2000 in a signed byte, so years before 2000 go negative.
  user_data->year = int8_t(entry.start.wYear - 2000);
  user_data->month = uint8_t(entry.start.wMonth);
  user_data->day = uint8_t(entry.start.wDay);
  user_data->hour = uint8_t(entry.start.wHour);
  user_data->minute = uint8_t(entry.start.wMinute);
  user_data->second = uint8_t(entry.start.wSecond);
  user_data->channel_count = uint8_t(entry.channelCount);
}

std::string DiskChannelFileName(const std::string& folder, uint32_t start, int32_t channel) {
  char name[40];
  // Start 5000 and channel 3 give "5000_3.asf"; the folder is joined without a separator, so it
  // must end with one.
  std::snprintf(name, sizeof name, "%" PRIu32 "_%" PRId32 ".asf", start, channel);
  return folder + name;
}

ExportOutcome ExportDiskChannel(const DiskChannelJob& job, const std::atomic<bool>& running,
                                const std::function<void(int percent)>& on_percent) {
  BlockPath_t path;
  const char* bad = nullptr;
  // A null entry, a channel outside 0-31 or an unparsable path fails at once; `bad` names the path
  // field that was refused.
  if (!job.entry || job.channel < 0 || job.channel >= 32 || !ParseBlockPath(job.block_path.c_str(), &path, &bad)) {
    DebugPrint(0, "export: channel %d: block path refused%s%s", job.channel, bad ? " at its field " : "", bad ? bad : "");
    return ExportOutcome::kFailed;
  }
  char device[kBlockPathDeviceSize];
  BlockPathDevice(path, device);

  RecordItem_t record{};
  bool locked = false;
  if (!FindRecord(path, device, job.channel, job.passwords, &record, &locked)) {
    DebugPrint(0, "export: channel %d: %s", job.channel,
               locked ? "locked, no stored password opens it" : "no record of the recording");
    return locked ? ExportOutcome::kLocked : ExportOutcome::kFailed;
  }

  // The file is named by the path's start, not the record's.
  const std::string target = DiskChannelFileName(job.folder, path.start, job.channel);
  ExportOutcome checked = exportfile::CheckTarget(target);
  // The folder is only checked once the target passes.
  if (checked == ExportOutcome::kSucceeded) checked = exportfile::CheckFolder(job.folder);
  if (checked != ExportOutcome::kSucceeded) return checked;

  disk::ReadHandle read(device, path.part_offset, path.part_length);
  if (!read) return ExportOutcome::kFailed;
  // The result is not checked; the info read and session below go on either way.
  disk::OfferPasswords(job.passwords, [&](const char* text) { return DR_ReadCheckEncrypt(read.get(), text) == 0; });
  ChannelInfo_t info;
  std::memset(&info, 0, sizeof info);
  RecordItem_t asked = record;
  // `info` was zeroed first, so a failed read leaves zero fields for BuildAsfParams.
  DR_GetInfo(read.get(), &info, &asked);
  // Declared after `read` so the session stops before the read handle closes.
  disk::Session session(read.get(), record);
  if (!session) {
    DebugPrint(0, "export: channel %d: no read session", job.channel);
    return ExportOutcome::kFailed;
  }

  AsfVideoParam_t video;
  AsfAudioParam_t audio;
  AsfUserData_t user_data;
  BuildAsfParams(info, job.channel, *job.entry, &video, &audio, &user_data);
  const std::string part = exportfile::PartName(target);
  exportfile::RemoveStalePart(part);
  // The writer's file is keyed by the channel number, which is what ASF_WriteCloseFile is given.
  if (ASF_WriteOpenFile(job.channel, part.c_str(), &video, &audio, &user_data, int32_t(sizeof user_data)) != 0) {
    const int error = errno;
    DebugPrint(0, "export: channel %d: %s cannot be created (errno %d)", job.channel, part.c_str(), error);
    return OutcomeOfError(error, job.folder.c_str());
  }

  ExportOutcome outcome = ExportOutcome::kSucceeded;
  bool ended = false, key_frame_written = false;
  // `running` is checked only before each read, so a stop takes effect after the current frame.
  while (running.load(std::memory_order_relaxed)) {
    FrameInfo_t frame;
    std::memset(&frame, 0, sizeof frame);
    disk::FramePayload payload;
    const int32_t read_result = DR_ReadFrame(read.get(), session.get(), &frame, &payload.bytes);
    // 1 means the record's end; any other nonzero value is a failed read.
    if (read_result == 1) {
      ended = true;
      break;
    }
    if (read_result != 0) {
      DebugPrint(0, "export: channel %d: a frame read failed", job.channel);
      outcome = ExportOutcome::kFailed;
      break;
    }
    // Reported before empty frames are skipped, so they too advance the progress.
    if (on_percent) on_percent(RecordPercent(record, frame.Pts));
    if (frame.Length == 0 || !payload.bytes) continue;  // nothing to write
    const int32_t written = ASF_WriteFrameToFile(&frame, payload.bytes);
    // A result of 1 is a write error taken from errno; only a result of 0 counts a key frame as
    // written.
    if (written == 1) {
      outcome = OutcomeOfError(errno, job.folder.c_str());
      DebugPrint(0, "export: channel %d: writing %s failed", job.channel, part.c_str());
      break;
    }
    key_frame_written = key_frame_written || (written == 0 && frame.FrameType == DR_FRAME_VIDEO_KEY);
  }
  // The file is closed whatever ended the loop; a close error only replaces a success.
  if (ASF_WriteCloseFile(job.channel) != 0 && outcome == ExportOutcome::kSucceeded) {
    outcome = OutcomeOfError(errno, job.folder.c_str());
    DebugPrint(0, "export: channel %d: %s could not be finished", job.channel, part.c_str());
  }
  if (outcome == ExportOutcome::kSucceeded) {
    // A loop ended by `running` is a stop; a record read to its end without one written key frame
    // fails.
    if (!ended) {
      outcome = ExportOutcome::kStopped;
    } else if (!key_frame_written) {
      DebugPrint(0, "export: channel %d: the record holds no key frame", job.channel);
      outcome = ExportOutcome::kFailed;
    }
  }
  // Stopped exports are published too, so the partial file keeps the target's name.
  if (outcome != ExportOutcome::kSucceeded && outcome != ExportOutcome::kStopped) return outcome;
  // A whole record, or one the person stopped and the writer closed whole, takes its name.
  const ExportOutcome published = exportfile::Publish(part, target, job.folder);
  if (published != ExportOutcome::kSucceeded) return published;
  // 100 is sent only for a whole record.
  if (on_percent && outcome == ExportOutcome::kSucceeded) on_percent(100);
  return outcome;
}
