// The reader of BSD ".264" recordings: delivers one channel of a multi-channel file and
// builds side-data records from the container's GPS, G-sensor and alarm payloads.
#pragma once
#include <cstdint>

#include "media_engine/RFile/BSD/jy_wqk_file.h"
#include "media_engine/RFile/PayloadBuffer.h"
#include "media_engine/RFile/RecFile.h"

class CFileBsd : public CRecFile {
 public:
  // Room a packet gets at least: an event record is 148 bytes.
  static constexpr int32_t kPacketMinBytes = 148;
  // Side-data packets are delivered at least this long (a G-sensor record).
  static constexpr int32_t kSideMinBytes = 16;

  explicit CFileBsd(int32_t channel);
  ~CFileBsd() override;

  int32_t FreeFrame(FramePacket_t* packet) override;
  // The password arguments are ignored. Always 0: a file that cannot be read leaves an
  // empty reader, which reports the end at once. A file that was never closed, or whose
  // sections after a sound head are damaged, is read as its repaired copy would be,
  // without writing anything.
  int32_t Open(const char* path, const PwdItem_t* passwords, int32_t count, int32_t need_password) override;
  int32_t Close() override;
  int32_t SeekFirst() override;
  // The next packet of the reader's channel; the channel-0 reader also delivers every
  // channel's alarms. kRecReadEnd at the end, kRecReadFailed for a packet that cannot be
  // read before the head's data end.
  int32_t ReadFrame(FramePacket_t** out) override;
  // 0 in every case; positions at the channel's key frame at or before pts.
  int32_t SeekTime(int64_t pts, int32_t flag) override;
  // The channel's next key frame through the index; 1 at the end of the index.
  int32_t ReadNextIFrame(FramePacket_t** out) override;
  // This reader never steps backwards by key frames: 1.
  int32_t ReadPrevIFrame(FramePacket_t** out) override;
  // A packet from the pool holding the payload; side data gets the pts of the packet made
  // before it. 0, or 1 when no packet is free.
  virtual int32_t MakeFrame(FramePacket_t** out, const uint8_t* payload, int32_t length, int32_t kind,
                            int32_t reserved, int64_t pts);

 private:
  struct Packet {
    uint8_t chn;
    int32_t type;
    int32_t length;
    int64_t pts;
  };
  // The packet at the read position or of the next index entry, read into the buffer, which grows up to its cap for a longer payload. 0 or the container's
  // negative result.
  int32_t ReadPacket(Packet* p, bool from_index);
  // A pooled packet with the payload and its side-data record built.
  int32_t Deliver(const Packet& p, FramePacket_t** out);

  jy_wqk_hand_t* handle_ = nullptr;
  int32_t channel_;
  CPayloadBuffer buffer_;
  int64_t last_made_pts_ = 0;
};

// The channel of a ".264" file for channel index n: the bit number of the (n+1)-th set bit
// among bits 0-31 of the channel mask; -1 when the file cannot be read, has fewer set bits
// or n is negative. A file that was never closed is judged as its repaired copy.
int32_t ChooseBsdChannel(const char* path, int32_t n);
