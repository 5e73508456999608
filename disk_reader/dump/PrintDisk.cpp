// The dump shows a damaged partition as it is, so it validates little; what it does bound
// is its own work: text fields are printed only within their stored length, the key of
// the partition is never printed, and a head with absurd counts cannot make it allocate
// or loop beyond what the partition can hold.
#include "disk_reader/dump/PrintDisk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "disk_reader/format/MediaPart.h"
#include "disk_reader/search/PartIo.h"
#include "platform/time_convert.h"

namespace trevask {
namespace {

constexpr uint64_t kEntriesPerRead = 4096;

class Dump {
 public:
  Dump(PartIo* io, DiskDetailCallback cb, void* user) : io_(io), cb_(cb), user_(user) {}

  template <typename... Args>
  void Line(const char* format, Args... args) {
    cb_(user_, format, args...);
  }

  // "[yyyy.mm.dd hh:mm:ss]\n" of UNIX seconds, passed as a format without arguments.
  void Time(uint32_t seconds) {
    FILETIME ft = plat::U64ToFileTime(uint64_t(seconds) * 10000000ull + plat::kFileTimeUnixEpoch);
    SYSTEMTIME st{};
    plat::FileTimeToSystemTime(&ft, &st);
    char text[48];
    std::snprintf(text, sizeof(text), "[%04d.%02d.%02d %02d:%02d:%02d]\n", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    cb_(user_, text);
  }

  bool Read(uint64_t pos, void* dst, size_t count) { return io_->Read(pos, dst, count); }

 private:
  PartIo* io_;
  DiskDetailCallback cb_;
  void* user_;
};

// A stored text of `size` bytes, cut at its first NUL and never read beyond its size.
template <size_t N>
struct FieldText {
  char text[N + 1];
  explicit FieldText(const void* raw) {
    std::memcpy(text, raw, N);
    text[N] = '\0';
  }
};

void PrintHead(Dump* d, const PartHead& h) {
  d->Line("*******************************HEAD********************************** \n");
  d->Line("Description : %s\n", h.Description);
  d->Line("FormatFlag : 0x%08x\n", h.FormatFlag);
  d->Line("FmtVersion : %d\n", int(h.FmtVersion));
  d->Line("BlkCount : %d\n", int(h.BlkCount));
  d->Line("BlkSize : 0x%08x\n", h.BlkSize);
  d->Line("BBTabOffs : 0x%08x\n", h.BBTabOffs);
  d->Line("BBTabBakOffs : 0x%08x\n", h.BBTabBakOffs);
  d->Line("BBCounterOffs : 0x%08x\n", h.BBCounterOffs);
  d->Line("BBCounterBakOffs : 0x%08x\n", h.BBCounterBakOffs);
  d->Line("Encrypt : %d\n", int(h.Encrypt));
  d->Line("EncryptMap : 0x%08x\n", h.EncryptMap);
  // The code is the partition's password and key: show only whether one is set.
  d->Line("CipherCode : %s\n", h.CipherCode[0] ? "********" : "");
  d->Line(" \n");
}

void PrintBadTables(Dump* d, const PartHead& h, uint32_t blocks) {
  d->Line("*******************************BAD TAB********************************** \n");
  std::vector<uint8_t> table((uint64_t(blocks) + 7) / 8);
  d->Line("BadBlockTab:");
  if (d->Read(h.BBTabOffs, table.data(), table.size())) {
    for (size_t i = 0; i < table.size(); ++i) {
      if (i % 16 == 0) d->Line("\n");
      d->Line(" %02x", unsigned(table[i]));
    }
  }
  d->Line("\n");
  table.assign(blocks, 0);
  d->Line("PossibleBBTab:");
  if (d->Read(h.BBCounterOffs, table.data(), table.size())) {
    for (size_t i = 0; i < table.size(); ++i) {
      if (i % 20 == 0) d->Line("\n");
      d->Line(" %d", int(table[i]));
    }
  }
  d->Line("\n");
}

// The block's details; false when a read fails or the index does not fit, which skips
// the rest of the block, its tail included.
bool PrintBlockDetail(Dump* d, const BlockGeometry& geo, uint64_t block_pos, const uint8_t* raw_head,
                      const BlockHead& bh) {
  d->Line("*********************BLOCK DETAIL********************** \n");
  d->Line("pre_RecTime : %d\n", int(bh.pre_RecTime));
  d->Line("AlmDelayTime : %d\n", int(bh.AlmDelayTime));
  d->Line("VehicleID : %s\n", FieldText<32>(raw_head + 36).text);
  d->Line("VehicleNum : %s\n", FieldText<16>(raw_head + 20).text);
  d->Line("media_chn_bitmap : 0x%08x\n", bh.media_chn_bitmap);
  for (uint32_t c = 0; c < kChannelCount; ++c) {
    if (!ChannelBit(bh.media_chn_bitmap, c)) continue;
    const ChannelProp& p = bh.prop[c];
    const int ch = int(c);
    d->Line("prop[%d] : VType = %d\n", ch, int(p.VType));
    d->Line("prop[%d] : FrameRate = %d\n", ch, int(p.FrameRate));
    d->Line("prop[%d] : Resolution = %d\n", ch, int(p.Resolution));
    d->Line("prop[%d] : AType = %d\n", ch, int(p.AType));
    d->Line("prop[%d] : Bitrate = %d\n", ch, int(p.Bitrate));
    d->Line("prop[%d] : gop = %d\n", ch, int(p.gop));
    d->Line("prop[%d] : Sample = %d\n", ch, int(p.Sample));
    d->Line("prop[%d] : BitWidth = %d\n", ch, int(p.BitWidth));
    d->Line("prop[%d] : audio_frame_len = %d\n", ch, int(p.audio_frame_len));
  }
  if (geo.large) {
    uint8_t raw_ext[kHeadExtSize];
    if (!d->Read(block_pos + kBlockHeadSize, raw_ext, sizeof(raw_ext))) return false;
    BlockHeadExt ext;
    DecodeBlockHeadExt(raw_ext, &ext);
    d->Line("ChnStoreMode : %d\n", int(ext.ChnStoreMode));
    d->Line("ChnStoreMap : 0x%08x\n", ext.ChnStoreMap);
  }
  uint8_t raw_counts[kIndexCountsSize];
  if (!d->Read(block_pos + geo.index_offset, raw_counts, sizeof(raw_counts))) return false;
  BlockIndex index;
  DecodeBlockIndex(raw_counts, &index);
  // Every channel's counts are added up here, present in the bitmap or not.
  uint64_t iframes = 0;
  uint64_t segs = 0;
  for (uint32_t c = 0; c < kChannelCount; ++c) {
    iframes += index.iframe_count[c];
    segs += index.seg_count[c];
  }
  const uint64_t events = index.event_count;
  const uint64_t segs_at = geo.index_offset + kIndexCountsSize + iframes * kIFrameEntrySize;
  const uint64_t events_at = segs_at + segs * kRecSegEntrySize;
  if (events_at + events * kEventEntrySize > geo.blk_size) return false;

  std::vector<uint8_t> raw;
  if (segs != 0) {
    d->Line("Rec Seg : count = %d\n", int(segs));
    for (uint64_t first = 0; first < segs; first += kEntriesPerRead) {
      const uint64_t n = std::min(kEntriesPerRead, segs - first);
      raw.resize(n * kRecSegEntrySize);
      if (!d->Read(block_pos + segs_at + first * kRecSegEntrySize, raw.data(), raw.size())) return false;
      for (uint64_t i = 0; i < n; ++i) {
        RecSegEntry e;
        DecodeRecSegEntry(&raw[i * kRecSegEntrySize], &e);
        d->Line("  s = %d, e = %d, spos = %d, epos = %d, totalsize = %d\n", int(e.s), int(e.e), int(e.spos),
                int(e.epos), int(e.totalsize));
      }
    }
  }
  if (events != 0) {
    d->Line("Event : count = %d\n", int(events));
    for (uint64_t first = 0; first < events; first += kEntriesPerRead) {
      const uint64_t n = std::min(kEntriesPerRead, events - first);
      raw.resize(n * kEventEntrySize);
      if (!d->Read(block_pos + events_at + first * kEventEntrySize, raw.data(), raw.size())) return false;
      for (uint64_t i = 0; i < n; ++i) {
        EventEntry e;
        DecodeEventEntry(&raw[i * kEventEntrySize], &e);
        d->Line("  info : pts = %lld, pos = %d, type = %lld\n", (long long)e.pts, int(e.pos), (long long)e.type);
      }
    }
  }
  return true;
}

void PrintBlockTail(Dump* d, const BlockGeometry& geo, uint64_t block_pos) {
  d->Line("*******************BLOCK TAIL******************* \n");
  const uint64_t tail_pos = block_pos + geo.blk_size - geo.tail_area;
  uint8_t raw[kBlockTailSize];
  if (!d->Read(tail_pos, raw, sizeof(raw))) return;
  BlockTail t;
  DecodeBlockTail(raw, &t);
  d->Line("RecSeq : %d\n", int(t.RecSeq));
  d->Line("StartTime : %d, ", int(t.StartTime));
  d->Time(t.StartTime);
  d->Line("EndTime : %d, ", int(t.EndTime));
  d->Time(t.EndTime);
  // With the small layout these 12 bytes lie behind the block's end; they are shown as found.
  uint8_t raw_ex[kExTailSize];
  if (!d->Read(tail_pos + kBlockTailSize, raw_ex, sizeof(raw_ex))) return;
  ExTail ex;
  DecodeExTail(raw_ex, &ex);
  d->Line("Ex RecSeq : %d\n", int(ex.ExRecSeq));
  d->Line("Ex StartTime : %d, ", int(ex.ExStartTime));
  d->Time(ex.ExStartTime);
  d->Line("Ex EndTime : %d, ", int(ex.ExEndTime));
  d->Time(ex.ExEndTime);
}

}  // namespace

int32_t CPrintDisk::Print(const PartOpenParam* param, int32_t level, DiskDetailCallback callback, void* user) const {
  if (!param || !callback) return -1;
  PartIo io;
  if (!io.Open(param->path, param->part_offset, param->part_length)) return -1;
  uint8_t raw[kPartHeadSize];
  if (!io.Read(0, raw, sizeof(raw))) return -1;
  PartHead head;
  DecodePartHead(raw, &head);
  Dump d(&io, callback, user);
  PrintHead(&d, head);

  // A block index beyond what a UnitId can name is not a block of this format.
  const uint32_t blocks = uint32_t(std::min<uint64_t>(head.BlkCount, kMaxBlockCount));
  if (level == 0) {
    PrintBadTables(&d, head, blocks);
    return 0;
  }
  if (level < 2) return 0;

  BlockGeometry geo;
  const bool geometry_ok = MakeBlockGeometry(head.BlkSize, head.FmtVersion, &geo);
  d.Line("*******************************BODY********************************** \n");
  for (uint32_t i = 0; geometry_ok && i < blocks; ++i) {
    const uint64_t o = uint64_t(i) * head.BlkSize + kFirstBlockOffset;
    uint8_t raw_head[kBlockHeadSize];
    // Blocks past the partition's end hold nothing to show.
    if (!io.Read(o, raw_head, sizeof(raw_head))) break;
    BlockHead bh;
    DecodeBlockHead(raw_head, &bh);
    d.Line("\n\n");
    d.Line("[NUM] : %d, %lld\n", int(i), (long long)o);
    d.Line("*********************BLOCK HEAD********************** \n");
    d.Line("ValidFlag : 0x%08x\n", bh.ValidFlag);
    d.Line("RecSeq : %d\n", int(bh.RecSeq));
    d.Line("RecTime : %d, ", int(bh.RecTime));
    d.Time(bh.RecTime);
    if (bh.RecSeq == 0) continue;
    if (level >= 3 && !PrintBlockDetail(&d, geo, o, raw_head, bh)) continue;
    PrintBlockTail(&d, geo, o);
  }
  d.Line("*****************************BODY END******************************** \n");
  return 0;
}

}  // namespace trevask
