#include "tools/sample/SampleDisk.h"

#include <algorithm>

#include "tools/sample/DiskFrames.h"
#include "tools/sample/RecorderImage.h"
#include "tools/sample/TestPattern.h"

namespace qorsample {
namespace {

constexpr int64_t kUsPerSecond = 1000000;
// Channels start 120 ms apart, as a recorder's do, so their key pictures come at
// different moments.
constexpr int64_t kStaggerUs = 120000;
// The event type of the PANIC input in the block index, and its alarm code.
constexpr uint64_t kPanicMask = 0x1;
constexpr int32_t kPanicCode = 1;

// Block head resolution codes of the picture sizes that have one.
uint8_t ResolutionCode(int32_t width, int32_t height) {
  if (width == 704 && height == 576) return 0;
  if (width == 704 && height == 288) return 1;
  if (width == 352 && height == 288) return 2;
  if (width == 1280 && height == 720) return 4;
  if (width == 1920 && height == 1080) return 5;
  return 3;  // a size without its own code
}

BlockPlan MakeBlock(const DiskRecordingSpec& r, uint32_t seq, const SampleStreams& streams) {
  BlockPlan b;
  b.rec_time = uint32_t(r.start);
  b.rec_seq = seq;
  b.pre_rec_time = 10;
  b.alm_delay_time = 30;
  b.vehicle_num = "SAMPLE 01";
  b.vehicle_id = "qor-sample-recorder";
  const int64_t t0 = r.start * kUsPerSecond;
  const int64_t span = int64_t(r.seconds) * kUsPerSecond;
  std::vector<std::vector<FramePlan>> lists;
  for (int c = 0; c < r.channels; ++c) {
    const ChannelStream& s = streams.channels[size_t(c) % streams.channels.size()];
    std::vector<FramePlan> video;
    const int64_t start = t0 + c * kStaggerUs;
    for (int64_t i = 0; i * kPictureUs < span; ++i) {
      const AccessUnit& au = s.units[size_t(i) % s.units.size()];
      video.push_back(PayloadFrame(start + i * kPictureUs, au.key ? 1 : 0, uint32_t(c), au.bytes));
    }
    lists.push_back(std::move(video));
    ChannelPropPlan& p = b.prop[c];
    p.bitrate = 512;
    p.vtype = 0;  // H.264
    p.frame_rate = 25;
    p.gop = 25;
    p.resolution = ResolutionCode(s.width, s.height);
  }
  b.prop[0].sample = 8000;
  b.prop[0].bit_width = 16;
  b.prop[0].audio_frame_len = kSoundBytes;

  std::vector<FramePlan> side;
  for (int64_t at = 0; at < span; at += kPictureUs) {
    const int64_t pts = t0 + at + 5000;
    side.push_back(PayloadFrame(pts, 3, 0, SampleSound(pts, kPictureUs)));
  }
  for (const VehicleSample& v : DriveSamples(r.drive, span)) {
    const int64_t pts = t0 + v.offset_us + 1;
    side.push_back(PayloadFrame(pts, 5, 0, GSensorInfoPayload(v.gx, v.gy, v.gz, kGSensorScale)));
    if (v.offset_us % kUsPerSecond == 0) side.push_back(PayloadFrame(pts, 5, 0, GpsInfoPayload(GpsOf(v))));
  }
  if (r.panic_us >= 0 && r.panic_us < span)
    side.push_back(PayloadFrame(t0 + r.panic_us, 4, 0, EventPayload(kPanicMask, kPanicCode, 1)));
  lists.push_back(std::move(side));
  b.frames = ByPts(lists);
  return b;
}

// Bytes a block needs: head, frames and end marker, a generous index, tail.
uint64_t BlockNeed(const BlockPlan& b) {
  uint64_t bytes = 2048 + 24 + 512 + 4096;
  for (const FramePlan& f : b.frames) bytes += 24 + f.payload.size() + (f.type == 1 ? 16 : 0) + (f.type == 4 ? 24 : 0);
  return bytes;
}

}  // namespace

bool WriteSampleDisk(const std::string& path, const std::vector<DiskRecordingSpec>& recordings,
                     const SampleStreams& streams, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (recordings.empty() || streams.channels.empty()) return fail("nothing to write");
  std::vector<BlockPlan> blocks;
  uint64_t need = 0;
  for (size_t i = 0; i < recordings.size(); ++i) {
    const DiskRecordingSpec& r = recordings[i];
    if (r.channels < 1 || r.channels > 8 || r.seconds < 1 || r.start <= 0 || r.start > UINT32_MAX - 86400)
      return fail("a recording out of range");
    blocks.push_back(MakeBlock(r, uint32_t(100 + i), streams));
    need = std::max(need, BlockNeed(blocks.back()));
  }
  // Blocks of a power of two of MiB, at least twice what the largest recording needs (the
  // index area takes its share from the block's end).
  PartPlan part;
  part.blk_count = uint32_t(blocks.size());
  part.blk_size = 4u << 20;
  while (part.blk_size < 2 * need) {
    if (part.blk_size >= (1u << 30)) return fail("a recording too large for a block");
    part.blk_size *= 2;
  }
  FileSink sink(path);
  if (!sink.ok()) return fail("cannot create " + path);
  ImageWriter writer(&sink, part, kSampleDiskPartOffset);
  if (!writer.WriteHead()) return fail("cannot write " + path);
  for (size_t i = 0; i < blocks.size(); ++i)
    if (!writer.WriteBlock(uint32_t(i), blocks[i])) return fail("cannot write block " + std::to_string(i));
  if (!WriteMbr(&sink, {{kSampleDiskPartOffset, writer.PartLength(), 0x07}})) return fail("cannot write the MBR");
  return true;
}

}  // namespace qorsample
