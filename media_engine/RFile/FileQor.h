// The reader of QOR recordings: delivers one channel of a multi-channel QOR file.
#pragma once
#include <cstdint>

#include "media_engine/RFile/PayloadBuffer.h"
#include "media_engine/RFile/RecFile.h"
#include "media_engine/RFile/qor_format.h"

class CFileQor : public CRecFile {
 public:
  explicit CFileQor(int32_t channel);
  ~CFileQor() override;

  int32_t FreeFrame(FramePacket_t* packet) override;
  // The password arguments are ignored. 0 also when the file cannot be read: the reader
  // then stays empty and reports the end at once. 1 when the file holds no frame of the
  // channel.
  int32_t Open(const char* path, const PwdItem_t* passwords, int32_t count, int32_t need_password) override;
  int32_t Close() override;
  int32_t SeekFirst() override;
  int32_t ReadFrame(FramePacket_t** out) override;
  // 0 in every case; without a key frame of the channel at or before pts nothing moves.
  int32_t SeekTime(int64_t pts, int32_t flag) override;
  // The next key frame of the reader's channel, through the index.
  int32_t ReadNextIFrame(FramePacket_t** out) override;
  // This reader never steps backwards by key frames: 1.
  int32_t ReadPrevIFrame(FramePacket_t** out) override;
  // A packet from the pool holding the payload; side data gets the pts of the packet made
  // before it. 0, or 1 when no packet is free.
  virtual int32_t MakeFrame(FramePacket_t** out, const uint8_t* payload, int32_t length, int32_t kind,
                            int32_t reserved, int64_t pts);

 private:
  struct Frame {
    int32_t length;
    uint32_t channel;
    int32_t kind;
    uint64_t pts;
  };
  // The frame at the container's read position, read into the buffer (1 MiB, grown up to
  // 16 MiB for a longer frame; a frame beyond it cannot be read: kRecReadFailed).
  bool ReadContainerFrame(Frame* f);

  qor_handle_t* handle_ = nullptr;
  int32_t channel_;
  CPayloadBuffer buffer_;
  int64_t last_made_pts_ = 0;
};
