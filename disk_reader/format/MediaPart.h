// The recorder's block format on a partition: the partition head, the ring of blocks and,
// inside each block, its head, frames, index area and tail. Decoding only; every value that
// later sizes or indexes memory is validated here or by the reader that uses it.
#pragma once
#include <cstdint>

namespace trevask {

// Partition kind of every part this library opens, and the head flags.
constexpr uint32_t kPartKindMedia = 19;
constexpr uint32_t kMediaPartFlag = 0xAA55AA50u;
constexpr uint32_t kOtherPartFlag = 0xAA55AA55u;
uint32_t ExpectedFormatFlag(uint32_t part_kind);

constexpr uint32_t kValidFlag = 0xAA55AA55u;
constexpr uint32_t kFrameMagic = 0xAA55AA55u;
constexpr uint64_t kFirstBlockOffset = 0x800000;
// Block indices live in 16 bits of a UnitId.
constexpr uint64_t kMaxBlockCount = 65536;
constexpr uint32_t kChannelCount = 32;

constexpr uint32_t kPartHeadSize = 200;
constexpr uint32_t kCipherCodeSize = 128;
constexpr uint32_t kBlockHeadSize = 840;
constexpr uint32_t kBlockTailSize = 20;
constexpr uint32_t kExTailSize = 12;
constexpr uint32_t kFrameHeadSize = 24;
constexpr uint32_t kIndexCountCount = 65;
constexpr uint32_t kIndexCountsSize = kIndexCountCount * 4;
constexpr uint32_t kIFrameEntrySize = 16;
constexpr uint32_t kRecSegEntrySize = 20;
constexpr uint32_t kEventEntrySize = 24;

// Frame types; 0 to 2 are video.
enum FrameType : uint32_t {
  kFrameVideo = 0,
  kFrameVideoKey = 1,
  kFrameVideoOther = 2,
  kFrameAudio = 3,
  kFrameEvent = 4,
  kFrameInfo = 5,
};
inline bool IsVideoFrame(uint32_t type) { return type < kFrameAudio; }

// Protection codes.
constexpr uint32_t kEncryptNone = 0;
constexpr uint32_t kEncryptLock = 1;
constexpr uint32_t kEncryptAes = 2;

struct PartHead {
  uint32_t FormatFlag;
  uint32_t FmtVersion;
  uint32_t BlkCount;
  uint32_t BlkSize;
  uint32_t BBTabOffs;
  uint32_t BBCounterOffs;
  uint32_t BBTabBakOffs;
  uint32_t BBCounterBakOffs;
  char Description[33];  // 32 bytes on disk, always terminated here
  uint32_t Encrypt;
  uint32_t EncryptMap;
  uint8_t CipherCode[kCipherCodeSize];  // raw bytes; the first 32 are the AES-256 key
};
void DecodePartHead(const uint8_t* raw /* kPartHeadSize bytes */, PartHead* out);

// Sizes of a block's head and tail areas for a format version.
struct BlockGeometry {
  uint32_t blk_size;
  uint32_t head_area;   // 2048 (version 1) or 840
  uint32_t tail_area;   // 512 (version 1) or 20
  uint64_t index_offset;  // X: where the index area begins, relative to the block
  bool large;           // version 1 layout: head extension and extended tail
  // Bytes of the frame area (from head_area up to X).
  uint64_t FrameAreaSize() const { return index_offset - head_area; }
};
// False when the geometry leaves no frame area (the block size is too small for its areas).
bool MakeBlockGeometry(uint32_t blk_size, uint32_t fmt_version, BlockGeometry* out);

// True when the head's values can be used to read the partition of the given length: a
// usable block geometry, 1 to 65,536 blocks lying inside the partition, both bad-block tables
// inside it. A head that fails counts as foreign.
bool IsPartHeadUsable(const PartHead& head, uint64_t part_length);

// One prop entry of a block head: the recording parameters of one channel.
struct ChannelProp {
  int32_t Bitrate;
  uint8_t VType;
  uint8_t FrameRate;
  uint8_t Resolution;
  uint8_t gop;
  uint32_t Sample;
  uint32_t BitWidth;
  uint32_t audio_frame_len;
  uint8_t AType;
  uint8_t reserved;  // byte 21, handed on in ChannelInfo_t without a meaning here
};

struct BlockHead {
  uint32_t ValidFlag;
  uint32_t RecTime;
  uint32_t RecSeq;
  uint32_t pre_RecTime;
  uint32_t AlmDelayTime;
  char VehicleNum[16];  // as stored (not necessarily terminated)
  char VehicleID[32];
  uint32_t media_chn_bitmap;
  ChannelProp prop[kChannelCount];
};
void DecodeBlockHead(const uint8_t* raw /* kBlockHeadSize bytes */, BlockHead* out);

// The head extension of the large layout, right behind the block head (64 bytes, of which
// only the first 8 carry values): the channels whose recording outside event periods the
// merged search reports.
constexpr uint32_t kHeadExtSize = 64;
constexpr uint32_t kHeadExtUsedSize = 8;
struct BlockHeadExt {
  uint32_t ChnStoreMode;  // 0: every channel counts as named
  uint32_t ChnStoreMap;   // channel bit map, used when ChnStoreMode is not 0
};
void DecodeBlockHeadExt(const uint8_t* raw /* kHeadExtUsedSize bytes */, BlockHeadExt* out);

struct BlockTail {
  uint32_t word0;
  uint32_t continuation;  // word 1
  uint32_t RecSeq;
  uint32_t StartTime;
  uint32_t EndTime;
};
void DecodeBlockTail(const uint8_t* raw /* kBlockTailSize bytes */, BlockTail* out);

// The extended tail of the large layout, right behind the tail.
struct ExTail {
  uint32_t ExRecSeq;
  uint32_t ExStartTime;
  uint32_t ExEndTime;
};
void DecodeExTail(const uint8_t* raw /* kExTailSize bytes */, ExTail* out);

struct FrameHead {
  int64_t pts;
  uint32_t magic;
  uint32_t type;
  uint32_t channel;
  uint32_t size;
};
void DecodeFrameHead(const uint8_t* raw /* kFrameHeadSize bytes */, FrameHead* out);
bool IsEndMarker(const FrameHead& head);

struct IFrameEntry {
  int64_t pts;
  uint32_t pos;  // frame-area offset of the frame's head
};
struct RecSegEntry {
  uint32_t s;
  uint32_t e;
  uint32_t spos;
  uint32_t epos;
  uint32_t totalsize;
};
struct EventEntry {
  uint64_t type;
  int64_t pts;
  uint32_t pos;
};
void DecodeIFrameEntry(const uint8_t* raw, IFrameEntry* out);
void DecodeRecSegEntry(const uint8_t* raw, RecSegEntry* out);
void DecodeEventEntry(const uint8_t* raw, EventEntry* out);

// The counts at the start of a block's index area (BlockGeometry::index_offset): per
// channel the number of its IFrameEntry and RecSegEntry entries, then the number of
// EventEntry entries. The arrays follow the counts, packed, first every channel's I-frame
// array, then every channel's segment array, then the events; a channel whose
// media_chn_bitmap bit is clear has no arrays, whatever its counts say.
struct BlockIndex {
  uint32_t iframe_count[kChannelCount];
  uint32_t seg_count[kChannelCount];
  uint32_t event_count;
};
void DecodeBlockIndex(const uint8_t* raw /* kIndexCountsSize bytes */, BlockIndex* out);

// What this library reads of an event frame's payload (frame type 4); the media engine
// reads the rest.
constexpr uint32_t kEventFramePayloadRead = 10;
struct EventFramePayload {
  uint64_t type;  // event-type mask, bytes 0 to 7
  bool indexed;   // byte 9 is 1: an index lists the frame as an event
};
void DecodeEventFramePayload(const uint8_t* raw /* kEventFramePayloadRead bytes */, EventFramePayload* out);

inline bool ChannelBit(uint32_t map, uint32_t channel) {
  return channel < kChannelCount && ((map >> channel) & 1u) != 0;
}

// UnitId: block in bits 16-31, channel in bits 9-15, segment index in bits 0-8.
inline uint32_t UnitBlock(uint32_t unit_id) { return unit_id >> 16; }
inline uint32_t UnitChannel(uint32_t unit_id) { return (unit_id >> 9) & 0x7F; }
inline uint32_t UnitSegment(uint32_t unit_id) { return unit_id & 0x1FF; }
inline uint32_t MakeUnitId(uint32_t block, uint32_t channel, uint32_t segment) {
  return ((block * 128u + channel) * 512u) + (segment % 512u);
}

// Seconds of a pts (signed division, as the recorder does).
inline int64_t PtsSeconds(int64_t pts) { return pts / 1000000; }

}  // namespace trevask
