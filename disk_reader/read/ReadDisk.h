// CReadDisk: the read handle behind the DR_ read exports. It holds the partition's
// protection data (lock map, cipher) and runs every frame a session delivers through the
// gate: locked channels are refused, enciphered video payloads are deciphered.
#pragma once
#include <cstdint>
#include <memory>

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
  CReadDisk() = default;
  ~CReadDisk() { Quit(); }
  CReadDisk(const CReadDisk&) = delete;
  CReadDisk& operator=(const CReadDisk&) = delete;

  // Opens the partition and takes its protection data: 0, or -1 when already initialised
  // or out of memory. A partition that cannot be read or is foreign still initialises; its
  // reads then fail.
  int32_t Init(const trevask::PartOpenParam& param);
  // Releases the partition: 0, or -1 when not initialised. Sessions are stopped before.
  int32_t Quit();

  int32_t CheckPassword(const char* text);
  int32_t GetInfo(ChannelInfo_t* out, RecordItem_t* record);

  ReadSession* StartRead(int32_t all_channels, const RecordItem_t& record);
  ReadSession* StartUnitRead(uint32_t block);
  int32_t StopRead(ReadSession* session);
  int32_t SeekTime(ReadSession* session, int64_t pts);
  int32_t SeekPos(ReadSession* session, uint32_t bytes);

  enum class Op { kFrame, kNextIFrame, kPrevIFrame, kUnitFrame };
  // 0 frame, 1 end, -1 error or locked channel.
  int32_t Read(Op op, ReadSession* session, FrameInfo_t* info, uint8_t** payload);

 private:
  void Decipher(const trevask::FrameHead& head, uint8_t* payload);

  trevask::PartOpenParam param_{};
  std::unique_ptr<trevask::CReadPart> part_;  // null while not initialised
  uint32_t encrypt_ = 0;
  uint32_t lock_map_ = 0;
  trevask::FrameCipher cipher_;
};
