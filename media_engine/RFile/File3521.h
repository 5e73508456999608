// The reader of recordings on recorder disks. Such a recording has no file: the player's
// disk search names it by a block path ending in ".3521" (common/BlockPath.h). The reader
// finds the recorded segment of its channel through the disk reader's search calls, reads
// its frames through the read calls and builds side-data records from the disk's event and
// info frames. It reaches libTrevask only through its public headers.
#pragma once
#include <cstdint>

#include "common/BlockPath.h"
#include "disk_reader/api/Trevask.h"
#include "media_engine/RFile/RecFile.h"

// The channel of the n-th segment (from 0, in the unit's list order) that matches the block
// path, a channel that occurs twice counted twice; -1 when there are fewer, or when the
// path or the partition cannot be used. The password entries are offered to a locked
// partition until one is accepted; a refused one leaves the locked channels out.
int32_t ChooseDiskChannel(const char* path, int32_t n, const PwdItem_t* passwords, int32_t count);

class CFile3521 : public CRecFile {
 public:
  // Frames later than the segment's end by more than this end the recording.
  static constexpr int64_t kEndGraceUs = 1000000;
  // Room a packet gets beyond its payload: a side-data record is built in place.
  static constexpr int32_t kPacketExtra = 256;

  explicit CFile3521(uint32_t channel);
  ~CFile3521() override;

  int32_t FreeFrame(FramePacket_t* packet) override;
  // 0 with a read session on the first matching segment of the reader's channel; 1 when the
  // path, the partition, the segment or the session cannot be had (never 3: a channel that
  // stays locked opens, and its reads end at once). The flag is not used.
  int32_t Open(const char* path, const PwdItem_t* passwords, int32_t count, int32_t need_password) override;
  int32_t Close() override;
  // Back to the segment's first key frame; where the disk cannot seek (a block without
  // index) the session starts again. 1 without a session.
  int32_t SeekFirst() override;
  // kRecReadOk, kRecReadEnd at the end of the segment (or a frame more than a second past
  // its end), kRecReadFailed when the disk refuses a frame (a read error or a locked
  // channel) or the frame cannot be handed out.
  int32_t ReadFrame(FramePacket_t** out) override;
  // To the first key frame in or after the second of pts (the segment's last one when none
  // follows). Where the disk cannot seek, the session starts again and frames are dropped
  // up to that key frame, or to the end. 1 without a session.
  int32_t SeekTime(int64_t pts, int32_t flag) override;
  // Key-frame steps through the disk's index, without the end limit of ReadFrame.
  int32_t ReadNextIFrame(FramePacket_t** out) override;
  int32_t ReadPrevIFrame(FramePacket_t** out) override;

 private:
  using KeyStep = int32_t (*)(CReadDisk*, ReadSession*, FrameInfo_t*, unsigned char**);
  int32_t StepKeyFrame(KeyStep step, FramePacket_t** out);
  // A pool packet holding the frame, side data converted to a record; false when no packet
  // can be had.
  bool MakePacket(const FrameInfo_t& info, const unsigned char* payload, FramePacket_t** out);
  void RestartSession();
  void DropHeld();

  uint32_t channel_;
  CReadDisk* read_ = nullptr;
  ReadSession* session_ = nullptr;
  RecordItem_t segment_{};
  // A key frame a seek read ahead (on a disk that cannot seek); the next ReadFrame hands it out.
  unsigned char* held_payload_ = nullptr;
  FrameInfo_t held_info_{};
  bool held_ = false;
};
