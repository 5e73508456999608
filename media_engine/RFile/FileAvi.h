// The reader of AVI recordings, on libavformat's AVI demuxer (forced; only the "file"
// protocol): the first video, audio and data stream of the file, and the recorder's IO
// names from the header list (avi_header.h).
//
// Times: a packet's pts, else its dts. 16-bit PCM is timed by its byte position over its
// true byte rate (rate x channels x bits / 8), whatever rate the header declares. Data
// packets carry the pts of the last picture read. Empty chunks (dropped frames) are passed
// over, as are packets the frame pool refuses; after a seek the key frame comes first.
// H.264 and HEVC frames begin with a four-byte start code (one stored with a three-byte
// code gets its leading zero back).
#pragma once
#include <cstdint>
#include <string>

#include "media_engine/RFile/RecFile.h"
#include "media_engine/RFile/avi_header.h"

struct AVFormatContext;
struct AVPacket;

class CFileAvi : public CRecFile {
 public:
  static constexpr int32_t kPacketExtra = 128;

  CFileAvi() = default;
  ~CFileAvi() override;

  int32_t FreeFrame(FramePacket_t* packet) override;
  // The password arguments are ignored. 0 ready; 1 when the file does not open as AVI or
  // holds no frame.
  int32_t Open(const char* path, const PwdItem_t* passwords, int32_t count, int32_t need_password) override;
  int32_t Close() override;
  int32_t SeekFirst() override;
  int32_t ReadFrame(FramePacket_t** out) override;
  // To the video key frame at or before pts; 0 in every case.
  int32_t SeekTime(int64_t pts, int32_t flag) override;
  int32_t ReadNextIFrame(FramePacket_t** out) override;
  int32_t ReadPrevIFrame(FramePacket_t** out) override;

  // The header area as read (0-55 'avih', 184-471 the recorder's chunk).
  const uint8_t* header_area() const { return header_; }

 private:
  bool OpenDemuxer();
  void CloseDemuxer();
  // The next packet of the three streams as a pool packet: kRecReadOk, kRecReadEnd or
  // kRecReadFailed. `key_only` passes over everything but video key frames.
  int32_t Next(FramePacket_t** out, bool key_only);
  int64_t PacketPts(int stream, int64_t ts) const;

  std::string url_;
  AVFormatContext* format_ = nullptr;
  AVPacket* packet_ = nullptr;
  int video_ = -1, audio_ = -1, data_ = -1;
  bool annex_b_ = false;  // the video is H.264 or HEVC
  // 16-bit PCM sound: bytes per second as declared and as they really go.
  int64_t pcm_declared_ = 0, pcm_real_ = 0;
  int64_t last_video_pts_ = 0;
  bool need_key_ = false;
  uint8_t header_[avi_header::kAreaSize] = {};
};
