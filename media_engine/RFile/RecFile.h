// The recording reader interface: every container's reader derives from CRecFile, delivers
// the frames of one channel of one recording as FramePacket_t records from a small pool the
// base owns, and fills the info block when it opens the recording.
#pragma once
#include <cstddef>
#include <cstdint>

#include "media_engine/RFile/RecordingBlocks.h"
#include "media_engine/base/MutexLock.h"
#include "platform/win_types.h"

// Packet kinds.
enum : int32_t {
  kPacketKeyVideo = 0,
  kPacketVideo = 1,
  kPacketAudio = 2,
  kPacketSideData = 3,  // payload: a side-data record (common/BFrameInfo.h)
  kPacketAlarm = 4,     // payload: a side-data record
};

// One frame handed out by a reader. Holds a pointer, so it is 32 bytes on 64-bit hosts
// (24 on 32-bit ones); the pointer-free fields keep their order.
struct FramePacket_t {
  int64_t pts;       // microseconds
  uint8_t* data;     // belongs to the packet and stays with it in the pool
  int32_t capacity;  // bytes allocated at data
  int32_t length;    // bytes of payload
  int32_t kind;
};
static_assert(offsetof(FramePacket_t, data) == 8, "FramePacket_t layout");
static_assert(offsetof(FramePacket_t, capacity) == 8 + sizeof(void*), "FramePacket_t layout");
static_assert(offsetof(FramePacket_t, kind) == 16 + sizeof(void*), "FramePacket_t layout");

// What a reader's Open fills.
struct RecFileInfo_t {
  SYSTEMTIME start;     // day of week and milliseconds 0
  int32_t duration;     // milliseconds
  int32_t channel;      // the channel the reader delivers
  int64_t first_pts;    // microseconds
  int64_t end_pts;      // microseconds, kept by the readers that need it
  int32_t alarm;        // non-zero: recorded because of an alarm
  int32_t channel_count;
  int32_t hevc;         // only the disk-record reader sets it
};
static_assert(sizeof(RecFileInfo_t) == 56, "RecFileInfo_t is 56 bytes");
static_assert(offsetof(RecFileInfo_t, duration) == 16 && offsetof(RecFileInfo_t, first_pts) == 24 &&
                  offsetof(RecFileInfo_t, end_pts) == 32 && offsetof(RecFileInfo_t, alarm) == 40 &&
                  offsetof(RecFileInfo_t, channel_count) == 44 && offsetof(RecFileInfo_t, hevc) == 48,
              "RecFileInfo_t layout");

// Results of Open.
enum : int32_t { kRecOpenOk = 0, kRecOpenFailed = 1, kRecOpenNeedPassword = 3 };

// Results of ReadFrame: a packet, the end of the recording, or a frame that could not be
// read before the data end (a damaged file). Players treat any non-zero result as the end;
// a conversion or copy reports kRecReadFailed as a failure, never as a finished file.
enum : int32_t { kRecReadOk = 0, kRecReadEnd = 1, kRecReadFailed = 2 };

class CRecFile {
 public:
  static constexpr int32_t kPoolPackets = 5;
  static constexpr int32_t kPacketInitialBytes = 20480;
  static constexpr int32_t kPacketSlack = 512;
  // Larger requests are refused: no reader delivers frames this large, and a length from
  // a damaged file must not size an allocation.
  static constexpr int64_t kPacketMaxBytes = 64 << 20;

  CRecFile();
  CRecFile(const CRecFile&) = delete;
  CRecFile& operator=(const CRecFile&) = delete;
  // Frees every packet of the pool; packets still held by a caller become invalid.
  virtual ~CRecFile();

  virtual int32_t FreeFrame(FramePacket_t* packet) = 0;
  // 0 ready, 1 failure, 3 a password is required and no entry matched.
  virtual int32_t Open(const char* path, const PwdItem_t* passwords, int32_t count, int32_t need_password) = 0;
  virtual int32_t Close() = 0;
  // Positions at the first key frame of the reader's channel.
  virtual int32_t SeekFirst() = 0;
  // kRecReadOk with the next packet of the reader's channel, kRecReadEnd at the end,
  // kRecReadFailed for a frame that cannot be read before the data end.
  virtual int32_t ReadFrame(FramePacket_t** out) = 0;
  // Positions at the key frame at or before pts (microseconds); flag is always 0.
  virtual int32_t SeekTime(int64_t pts, int32_t flag) = 0;
  virtual int32_t ReadNextIFrame(FramePacket_t** out) = 0;
  virtual int32_t ReadPrevIFrame(FramePacket_t** out) = 0;

  // A free packet whose data holds at least `needed` bytes, or null: all five are out, the
  // size is negative or beyond kPacketMaxBytes, or memory ran out. A packet that is too
  // small gets a new block of needed + 512 bytes; its old payload is not kept.
  FramePacket_t* PoolGet(int64_t needed);
  // Makes a packet taken with PoolGet hold at least `needed` bytes, as PoolGet does; false,
  // the packet unchanged and still taken, when the size is out of range or memory ran out.
  static bool PoolGrow(FramePacket_t* packet, int64_t needed);
  // Gives a packet back. Packets that are not this pool's, or are free already, are ignored.
  void PoolPut(FramePacket_t* packet);
  void GetInfo(RecFileInfo_t* out) const;

  // The optional blocks; zero unless the recording carried them.
  int32_t terminal_present = 0;
  TerminalInfo_t terminal_info{};
  int32_t io_names_present = 0;
  IoNames_t io_names{};
  int32_t examine_present = 0;
  ExamineInfo_t examine_info{};
  // Non-zero when the recording's frames carry a watermark (set by the ASF reader).
  int32_t watermark = 0;

 protected:
  // Guards the reader's position in its file in the operations that take it.
  CMutexLock reader_lock_;
  RecFileInfo_t info_{};

 private:
  CMutexLock pool_lock_;
  FramePacket_t* all_[kPoolPackets] = {};
  // Free packets in the order they came back: a ring of free_count_ entries from free_head_.
  FramePacket_t* free_[kPoolPackets] = {};
  int32_t free_head_ = 0;
  int32_t free_count_ = 0;
};

// The reader for the path's last four characters (without regard to case), opened on the
// channel that the container's channel choice gives for channel index n. Null when no
// reader takes the suffix (result untouched), when the choice fails or the reader cannot be
// allocated (result 1), or when Open fails (result holds its code, 1 or 3).
CRecFile* CreateRecFile(int32_t n, const char* path, const PwdItem_t* passwords, int32_t count,
                        int32_t need_password, int32_t* result);

// Tests only: a factory asked before the container table. It returns a reader for (n,
// path), not yet opened, or null to leave the path to the table. Null: none.
using RecFileTestFactory = CRecFile* (*)(int32_t n, const char* path);
void SetRecFileTestFactory(RecFileTestFactory factory);

// The channel of a QOR file for channel index n: the (n+1)-th set bit among bits 0-7 of the
// channel mask, the last set bit when there are fewer, 0 when none is set or the file cannot
// be read; -1 for a null path or n outside 0-7.
int32_t PickQorChannel(const char* path, int32_t n);
