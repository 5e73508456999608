// One source of a clip conversion: one channel of one recording, read through the reader
// interface, its video either decoded (re-encoding) or copied as stored (stream copy).
#pragma once
#include <cstdint>
#include <vector>

#include "media_engine/RFile/RecFile.h"

class CVDEC;
struct SwsContext;
struct GpsInfo_t;

// Each sound frame the source reads: payload, length, pts halves, user value.
using SrcAudioCallBack = void (*)(const uint8_t* payload, int32_t length, uint32_t pts_low, uint32_t pts_high,
                                  void* user);

class CSrcFile {
 public:
  static constexpr int32_t kCopyBufferBytes = 1 << 20;
  static constexpr int32_t kFrameRate = 25;
  // Sources within this many milliseconds of the reference count as in step.
  static constexpr int64_t kNearMs = 200;
  // Frame tags of the decoder for key and other pictures.
  static constexpr uint32_t kKeyTag = 0x63643000u;
  static constexpr uint32_t kPictureTag = 0x63643100u;

  CSrcFile();
  CSrcFile(const CSrcFile&) = delete;
  CSrcFile& operator=(const CSrcFile&) = delete;
  virtual ~CSrcFile();

  // Opens channel index `channel` of `path` through the reader factory, decodes the first
  // picture (so its size is known) and, for stream copy, makes the copy buffer. 0, or the
  // factory's code (1; 3 when a password is required and no entry matched); 1 for a
  // ".qor"/"qorx" file the container cannot open.
  int32_t Open(int32_t channel, const char* path, int32_t decode, const PwdItem_t* passwords, int32_t count);
  void Close();

  // Reads up to the next video frame: sound frames on the way go to the audio callback.
  // The frame is decoded (`decode` non-zero) or copied. 1 when the decoder took it or it
  // was copied, 0 when the decoder dropped it; at the end or on a read failure the end
  // flag is set (and the failure flag for a failure) and the reader's code returned.
  int32_t ReadNextVideo(int32_t decode);
  // ReadNextVideo until a frame is taken or the source ends.
  void ReadUntilVideo(int32_t decode);
  // True when the source is not more than kNearMs ahead of `target` (microseconds).
  bool NeedsRead(int64_t target) const;
  // Reads one frame in the source's own mode unless it is ahead of a non-zero target, or a
  // copied frame the last seek landed on is still to be written. The end flag.
  int32_t ReadNext(int64_t target);

  // Positions at the key frame at or before `ms` after the first pts and takes it. In
  // stream copy that frame is written by the first step. Clears the end limit and flags.
  void SeekTo(int64_t ms);
  // The end limit: none when `ms` is the recording's duration, else half a second past it.
  void SetEnd(int64_t ms);
  // Positions near `target` (microseconds): at the key frame before it, then on while
  // 200 ms or more behind it.
  void SeekToPts(int64_t target);

  // Copies the last picture into a width x height area of an I420 picture (planes and
  // strides given), scaled when the picture has another size. False when there is none.
  bool CopyPicture(uint8_t* y, int32_t y_stride, uint8_t* u, uint8_t* v, int32_t uv_stride, int32_t width,
                   int32_t height);
  // The last copied frame (its first four bytes a start code) and whether it is a key frame.
  const uint8_t* CopyFrame(int32_t* length, bool* key) const;

  void GetInfo(RecFileInfo_t* out) const;
  void GetPictureSize(int32_t* width, int32_t* height) const;
  void SetAudioCallBack(SrcAudioCallBack callback, void* user);

  // The decoder's snapshot of the last picture as a BMP file: 0 written, 1 not.
  int32_t CaptureBMP(const char* path);
  // Reads up to `packets` frames and copies the GPS block of the first side-data frame that
  // carries one. 0 found, 1 not.
  int32_t ReadFirstGPSInfo(int32_t packets, GpsInfo_t* out);

  bool ended() const { return ended_ != 0; }
  bool failed() const { return failed_ != 0; }
  int64_t current_time() const { return current_time_; }
  int64_t first_pts() const { return info_.first_pts; }
  int32_t frame_rate() const { return frame_rate_; }
  int32_t hevc() const { return info_.hevc; }

 private:
  bool CopyIn(const FramePacket_t* packet);
  // Clears the flags, the end limit and the copied frame before a seek; false without a
  // reader (the source then stays ended).
  bool StartSeek();

  CRecFile* reader_ = nullptr;
  CVDEC* decoder_ = nullptr;
  int32_t ended_ = 0;
  int32_t failed_ = 0;
  int64_t current_time_ = 0;
  int64_t end_limit_ = 0;
  int32_t frame_rate_ = 0;
  int32_t decode_ = 0;
  std::vector<uint8_t> copy_;
  int32_t copy_length_ = 0;
  bool copy_key_ = false;
  // A copied frame taken by the last seek and not yet handed to a step.
  bool pending_ = false;
  SrcAudioCallBack audio_callback_ = nullptr;
  void* audio_user_ = nullptr;
  RecFileInfo_t info_{};
  SwsContext* scaler_ = nullptr;
};
