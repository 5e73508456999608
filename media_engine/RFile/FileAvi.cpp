#include "media_engine/RFile/FileAvi.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <vector>

#include "common/le_bytes.h"
#include "media_engine/base/FFmpegLog.h"

namespace {

constexpr AVRational kMicroseconds = {1, 1000000};

bool IsPcm16(const AVCodecParameters* p) {
  return p->codec_id == AV_CODEC_ID_PCM_S16LE || p->codec_id == AV_CODEC_ID_PCM_S16BE;
}

// A frame that begins with a three-byte start code.
bool ShortStartCode(const uint8_t* data, int size) { return size > 3 && data[0] == 0 && data[1] == 0 && data[2] == 1; }

// The file's first bytes, for the header walk.
std::vector<uint8_t> FileStart(const char* path) {
  std::vector<uint8_t> bytes(avi_header::kWalkBytes);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

}  // namespace

CFileAvi::~CFileAvi() { Close(); }

int32_t CFileAvi::FreeFrame(FramePacket_t* packet) {
  PoolPut(packet);
  return 0;
}

void CFileAvi::CloseDemuxer() {
  if (packet_) av_packet_free(&packet_);
  if (format_) avformat_close_input(&format_);
  video_ = audio_ = data_ = -1;
  annex_b_ = false;
}

int32_t CFileAvi::Close() {
  CAutoLock hold(&reader_lock_);
  CloseDemuxer();
  return 0;
}

bool CFileAvi::OpenDemuxer() {
  CloseDemuxer();
  RouteFFmpegLog();
  const AVInputFormat* avi = av_find_input_format("avi");
  if (!avi) return false;
  format_ = avformat_alloc_context();
  packet_ = av_packet_alloc();
  if (!format_ || !packet_) {
    if (format_) avformat_free_context(format_);
    format_ = nullptr;
    CloseDemuxer();
    return false;
  }
  // Only the file protocol and the AVI demuxer: a path is never read as another protocol
  // or another format.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", "avi", 0);
  const int opened = avformat_open_input(&format_, url_.c_str(), avi, &options);
  av_dict_free(&options);
  if (opened < 0) {
    format_ = nullptr;  // freed by the failed open
    CloseDemuxer();
    return false;
  }
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const AVCodecParameters* p = format_->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && video_ < 0) {
      video_ = static_cast<int>(i);
      annex_b_ = p->codec_id == AV_CODEC_ID_H264 || p->codec_id == AV_CODEC_ID_HEVC;
    }
    if (p->codec_type == AVMEDIA_TYPE_AUDIO && audio_ < 0) audio_ = static_cast<int>(i);
    if ((p->codec_type == AVMEDIA_TYPE_DATA || p->codec_type == AVMEDIA_TYPE_SUBTITLE) && data_ < 0)
      data_ = static_cast<int>(i);
  }
  pcm_declared_ = pcm_real_ = 0;
  if (audio_ >= 0) {
    const AVCodecParameters* p = format_->streams[audio_]->codecpar;
    if (IsPcm16(p)) {
      pcm_declared_ = p->bit_rate / 8;
      pcm_real_ = int64_t{p->sample_rate} * p->ch_layout.nb_channels * 2;
    }
  }
  return true;
}

int32_t CFileAvi::Open(const char* path, const PwdItem_t*, int32_t, int32_t) {
  Close();
  if (!path) return kRecOpenFailed;
  url_ = std::string("file:") + path;
  if (!OpenDemuxer()) return kRecOpenFailed;
  FramePacket_t* first = nullptr;
  SeekFirst();
  if (ReadFrame(&first) != kRecReadOk) {
    Close();
    return kRecOpenFailed;
  }
  info_.first_pts = first->pts;
  FreeFrame(first);
  SeekFirst();
  last_video_pts_ = 0;

  // The video's duration in whole seconds; 0 when the file does not say.
  info_.duration = 0;
  if (video_ >= 0) {
    const AVStream* v = format_->streams[video_];
    if (v->duration != AV_NOPTS_VALUE && v->duration > 0) {
      // Truncated, not rounded: whole seconds the video fills.
      const int64_t seconds = av_rescale_rnd(v->duration, v->time_base.num, v->time_base.den, AV_ROUND_DOWN);
      info_.duration = static_cast<int32_t>(std::min<int64_t>(seconds * 1000, INT32_MAX));
    }
  }

  const std::vector<uint8_t> start = FileStart(path);
  avi_header::Walk(start.data(), start.size(), header_);
  if (le::U32(header_ + avi_header::kNamesMarkerOffset) >= avi_header::kNamesMarkerMin) {
    io_names = IoNames_t{};
    for (size_t i = 0; i < 8; ++i)
      std::memcpy(io_names.names[i], header_ + avi_header::kNamesOffset + avi_header::kNameStride * i,
                  avi_header::kNameBytes);
    io_names_present = 1;
  }
  return kRecOpenOk;
}

int32_t CFileAvi::SeekFirst() {
  CAutoLock hold(&reader_lock_);
  if (!format_) return 1;
  // Back to the start; a file the demuxer cannot seek in is opened again.
  const bool moved = video_ >= 0 ? av_seek_frame(format_, video_, INT64_MIN, AVSEEK_FLAG_BACKWARD) >= 0
                                 : av_seek_frame(format_, -1, INT64_MIN, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) >= 0;
  if (!moved && !OpenDemuxer()) return 1;
  need_key_ = video_ >= 0;
  return 0;
}

int64_t CFileAvi::PacketPts(int stream, int64_t ts) const {
  if (ts == AV_NOPTS_VALUE) return stream == video_ ? last_video_pts_ : 0;
  const AVStream* s = format_->streams[stream];
  if (stream == audio_ && pcm_declared_ > 0 && pcm_real_ > 0) {
    // The byte position by the declared rate, then the time by the true one.
    const int64_t bytes = av_rescale(ts, int64_t{s->time_base.num} * pcm_declared_, s->time_base.den);
    return av_rescale(bytes, 1000000, pcm_real_);
  }
  return av_rescale_q(ts, s->time_base, kMicroseconds);
}

int32_t CFileAvi::Next(FramePacket_t** out, bool key_only) {
  if (!out || !format_) return kRecReadEnd;
  for (;;) {
    av_packet_unref(packet_);
    const int r = av_read_frame(format_, packet_);
    if (r == AVERROR_EOF) return kRecReadEnd;
    if (r < 0) return r == AVERROR(EIO) ? kRecReadFailed : kRecReadEnd;
    const int s = packet_->stream_index;
    if (s != video_ && s != audio_ && s != data_) continue;
    if (packet_->size <= 0) continue;  // an empty chunk: a dropped frame
    if (packet_->flags & AV_PKT_FLAG_CORRUPT) continue;  // cut short by the file's end
    const bool key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    if ((need_key_ || key_only) && !(s == video_ && key)) continue;
    need_key_ = false;
    const int64_t ts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    int64_t pts;
    int32_t kind;
    if (s == video_) {
      pts = PacketPts(s, ts);
      last_video_pts_ = pts;
      kind = key ? kPacketKeyVideo : kPacketVideo;
    } else if (s == audio_) {
      pts = PacketPts(s, ts);
      kind = kPacketAudio;
    } else {
      pts = last_video_pts_;
      kind = kPacketSideData;
    }
    // Frames cut by ffmpeg's HEVC parser (in the files it writes, and as its demuxer cuts
    // some HEVC streams again) begin with a three-byte start code, their fourth byte, a
    // zero, left on the frame before. Such a frame gets the zero back: the decoders write
    // a four-byte start code over a frame's first four bytes (recorders keep a length or
    // marker there), which would otherwise destroy the header of its first unit.
    const int32_t lead = s == video_ && annex_b_ && ShortStartCode(packet_->data, packet_->size) ? 1 : 0;
    const int64_t length = int64_t{packet_->size} + lead;
    FramePacket_t* p = PoolGet(length + kPacketExtra);
    if (!p) continue;  // a frame the pool refuses is passed over
    p->pts = pts;
    p->kind = kind;
    p->length = static_cast<int32_t>(length);
    if (lead) p->data[0] = 0;
    std::memcpy(p->data + lead, packet_->data, static_cast<size_t>(packet_->size));
    av_packet_unref(packet_);
    *out = p;
    return kRecReadOk;
  }
}

int32_t CFileAvi::ReadFrame(FramePacket_t** out) {
  CAutoLock hold(&reader_lock_);
  return Next(out, false);
}

int32_t CFileAvi::SeekTime(int64_t pts, int32_t) {
  CAutoLock hold(&reader_lock_);
  if (!format_ || video_ < 0) return 0;
  const AVStream* v = format_->streams[video_];
  const int64_t ts = av_rescale_q(pts < 0 ? 0 : pts, kMicroseconds, v->time_base);
  if (av_seek_frame(format_, video_, ts, AVSEEK_FLAG_BACKWARD) >= 0) need_key_ = true;
  return 0;
}

int32_t CFileAvi::ReadNextIFrame(FramePacket_t** out) {
  CAutoLock hold(&reader_lock_);
  return Next(out, true);
}

int32_t CFileAvi::ReadPrevIFrame(FramePacket_t**) {
  CAutoLock hold(&reader_lock_);
  return 1;
}
