// CReadDisk: the read handle behind the DR_ read exports. It holds the partition's
// protection data (lock map, cipher) and runs every frame a session delivers through the
// gate: locked channels are refused, enciphered video payloads are deciphered.
#pragma once
#include <cstdint>

#include "disk_reader/api/Trevask.h"
#include "disk_reader/device/PartWindow.h"
#include "disk_reader/read/FrameCipher.h"
#include "disk_reader/read/ReadPart.h"

struct ReadSession {
  CReadDisk* owner;
  trevask::ReadContext* ctx;
  int32_t channel;  // the record's channel, -1 for all channels
};

struct CReadDisk {
 public:
  // A handle on the partition; null only when memory runs out. A partition that cannot be
  // read or is foreign still gives a handle, whose reads then fail.
  static CReadDisk* Create(const trevask::PartOpenParam& param);

  int32_t CheckPassword(const char* text);
  int32_t GetInfo(ChannelInfo_t* out, RecordItem_t* record) { return part_.GetInfo(out, record); }

  ReadSession* StartRead(int32_t all_channels, const RecordItem_t& record);
  ReadSession* StartUnitRead(uint32_t block);
  int32_t StopRead(ReadSession* session);
  int32_t SeekTime(ReadSession* session, int64_t pts);
  int32_t SeekPos(ReadSession* session, uint32_t bytes);

  enum class Op { kFrame, kNextIFrame, kPrevIFrame, kUnitFrame };
  // 0 frame, 1 end, -1 error or locked channel.
  int32_t Read(Op op, ReadSession* session, FrameInfo_t* info, uint8_t** payload);

 private:
  CReadDisk() = default;
  void Decipher(const trevask::FrameHead& head, uint8_t* payload);

  trevask::PartOpenParam param_{};
  trevask::CReadPart part_;
  uint32_t encrypt_ = 0;
  uint32_t lock_map_ = 0;
  trevask::FrameCipher cipher_;
};
