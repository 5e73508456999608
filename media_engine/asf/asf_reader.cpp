// Reading ASF files: the header and data object are checked when the reader is created,
// packets are read in large positional reads and split into payloads, fragments are put
// back together per stream, and seeks go through the simple index when it is whole or
// else search the packets by their send times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "media_engine/asf/asf_header.h"
#include "media_engine/asf/asf_lib.h"
#include "media_engine/asf/asf_packet.h"

using namespace asf;

namespace {

// Bytes read per refill of the packet buffer (at least one packet). Small enough that the
// buffer is still in the core's cache when its frames are copied out of it: a 1 MiB
// buffer made reading a recording about 5% slower.
constexpr int64_t kReadChunkBytes = 256 << 10;
// Object buffers kept for reuse.
constexpr size_t kSpareBuffers = 4;
// Room an object's own block has beyond its bytes (readers give their packets that much).
constexpr uint32_t kBlockSlack = 128;

// A byte block that grows without clearing what it holds.
struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  bool Reserve(size_t n) {
    if (n <= capacity) return true;
    uint8_t* grown = new (std::nothrow) uint8_t[n];
    if (!grown) return false;
    bytes.reset(grown);
    capacity = n;
    return true;
  }
};

// An object whose fragments are being put together.
struct Partial {
  bool active = false;
  uint32_t object = 0, size = 0, filled = 0, time = 0;
  bool key = false;
  Block block;
};

// A whole frame waiting to be handed out: its bytes lie either in the packet buffer or in
// its own block.
struct Ready {
  int64_t timestamp = 0;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t stream = 0;
  bool key = false;
  Block own;
};

struct KeyPos {
  int64_t packet = 0;
  uint32_t object = 0;
  int64_t time = 0;
};

ssize_t ReadAt(int fd, uint8_t* buf, size_t len, int64_t offset) {
  size_t done = 0;
  while (done < len) {
    const ssize_t n = ::pread(fd, buf + done, len - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

struct AsfReader {
  int fd = -1;
  int64_t file_size = 0;
  HeaderInfo header;
  int64_t preroll = 0;
  int64_t packets_offset = 0;
  int64_t packet_count = 0;
  uint32_t packet_size = 0;
  SimpleIndex index;
  bool index_whole = false;
  int64_t duration_ms = 0;
  int64_t first_time = kTimeOffsetMs;
  int64_t max_object = 0;

  std::vector<uint8_t> buffer;
  // The packet being split, kept here so that its payload table is not set up anew for
  // every packet.
  Packet parsed;
  int64_t buffer_first = 0, buffer_packets = 0;
  int64_t next_packet = 0;
  Partial partial[kMaxStreams];
  std::deque<Ready> ready;
  Ready current;
  std::vector<Block> spare;
  bool skipping = false;
  uint8_t skip_stream = 0;
  uint32_t skip_object = 0;
  bool io_error = false;

  ~AsfReader() {
    if (fd >= 0) ::close(fd);
  }

  int64_t Timestamp(int64_t presentation) const { return presentation - preroll + kTimeOffsetMs; }

  Block TakeSpare() {
    if (spare.empty()) return Block();
    Block b = std::move(spare.back());
    spare.pop_back();
    return b;
  }
  void GiveSpare(Block* b) {
    if (b->bytes && spare.size() < kSpareBuffers) spare.push_back(std::move(*b));
    *b = Block();
  }

  // Forgets everything read ahead: the next frame comes from next_packet.
  void Reset() {
    GiveSpare(&current.own);
    current = Ready();
    for (Ready& r : ready) GiveSpare(&r.own);
    ready.clear();
    for (Partial& p : partial) p.active = false;
    skipping = false;
    io_error = false;
  }

  // Makes packet n available in the buffer. False at an I/O error (io_error set) or when
  // the file has become shorter than packet n (the end moves there).
  bool Load(int64_t n) {
    if (n >= buffer_first && n < buffer_first + buffer_packets) return true;
    const int64_t per_read = std::max<int64_t>(1, kReadChunkBytes / packet_size);
    const int64_t want = std::min(per_read, packet_count - n);
    if (want <= 0) return false;
    const size_t bytes = static_cast<size_t>(want) * packet_size;
    if (buffer.size() < bytes) buffer.resize(bytes);
    buffer_packets = 0;
    const ssize_t got = ReadAt(fd, buffer.data(), bytes, packets_offset + n * static_cast<int64_t>(packet_size));
    if (got < 0) {
      io_error = true;
      return false;
    }
    const int64_t whole = got / static_cast<int64_t>(packet_size);
    if (whole < want) packet_count = n + whole;
    if (whole == 0) return false;
    buffer_first = n;
    buffer_packets = whole;
    return true;
  }
  const uint8_t* PacketBytes(int64_t n) const {
    return buffer.data() + (n - buffer_first) * static_cast<int64_t>(packet_size);
  }

  void Emit(uint8_t stream, uint32_t object, bool key, int64_t presentation, const uint8_t* data, uint32_t length,
            Block* own) {
    if (skipping) {
      if (stream != skip_stream || object != skip_object) return;
      skipping = false;
    }
    Ready r;
    r.timestamp = Timestamp(presentation);
    r.length = static_cast<int32_t>(length);
    r.stream = stream;
    r.key = key;
    if (own) {
      r.own = std::move(*own);
      *own = TakeSpare();
      r.data = r.own.bytes.get();
    } else {
      r.data = data;
    }
    ready.push_back(std::move(r));
  }

  bool PlausibleStart(const Payload& p) const {
    return p.object_size > 0 && p.object_size <= max_object && p.length <= p.object_size;
  }

  void Fragment(const Payload& p) {
    Partial& s = partial[p.stream];
    if (p.offset == 0) {
      s.active = false;
      if (!PlausibleStart(p)) return;
      if (p.length == p.object_size) {
        Emit(p.stream, p.object, p.key, p.time, p.data, p.length, nullptr);
        return;
      }
      if (!s.block.Reserve(size_t{p.object_size} + kBlockSlack)) return;
      s.active = true;
      s.object = p.object;
      s.size = p.object_size;
      s.time = p.time;
      s.key = p.key;
      std::memcpy(s.block.bytes.get(), p.data, p.length);
      s.filled = p.length;
      return;
    }
    // A continuation must carry on exactly where the object's last fragment ended.
    if (!s.active || s.object != p.object || s.size != p.object_size || p.offset != s.filled ||
        p.length > s.size - s.filled) {
      s.active = false;
      return;
    }
    std::memcpy(s.block.bytes.get() + s.filled, p.data, p.length);
    s.filled += p.length;
    if (s.filled == s.size) {
      s.active = false;
      Emit(p.stream, s.object, s.key, s.time, nullptr, s.size, &s.block);
    }
  }

  void Process(const uint8_t* bytes) {
    Packet& packet = parsed;
    if (!ParsePacket(bytes, packet_size, &packet)) return;
    for (int i = 0; i < packet.count; ++i) {
      const Payload& p = packet.payloads[i];
      if (header.streams[p.stream].kind == kStreamNone) continue;
      if (p.compressed) {
        SubPayloads subs(p);
        const uint8_t* data;
        uint32_t length;
        for (uint32_t k = 0; subs.Next(&data, &length); ++k)
          Emit(p.stream, p.object + k, p.key, static_cast<int64_t>(p.time) + static_cast<int64_t>(k) * p.delta, data,
               length, nullptr);
        continue;
      }
      Fragment(p);
    }
  }

  int32_t Next(AsfFrame_t* out) {
    GiveSpare(&current.own);
    current = Ready();
    for (;;) {
      if (!ready.empty()) {
        current = std::move(ready.front());
        ready.pop_front();
        out->timestamp = current.timestamp;
        out->data = current.data;
        out->length = current.length;
        out->stream = current.stream;
        out->key = current.key ? 1 : 0;
        out->reader = this;
        return 0;
      }
      if (io_error) return 2;
      if (next_packet >= packet_count) return 1;
      if (!Load(next_packet)) return io_error ? 2 : 1;
      Process(PacketBytes(next_packet));
      ++next_packet;
    }
  }

  // Scans packets from `from` for starts of video key frames: `best` the last at or before
  // target, `after` the first after it (where the scan stops).
  void ScanKeys(int64_t from, int64_t target, KeyPos* best, bool* have_best, KeyPos* after, bool* have_after) {
    *have_best = *have_after = false;
    const uint8_t video = static_cast<uint8_t>(header.video_stream);
    for (int64_t n = from; n < packet_count; ++n) {
      if (!Load(n)) return;
      Packet& packet = parsed;
      if (!ParsePacket(PacketBytes(n), packet_size, &packet)) continue;
      for (int i = 0; i < packet.count; ++i) {
        const Payload& p = packet.payloads[i];
        if (p.stream != video || !p.key) continue;
        if (!p.compressed && (p.offset != 0 || !PlausibleStart(p))) continue;
        const KeyPos k{n, p.object, Timestamp(p.time)};
        if (k.time > target) {
          *after = k;
          *have_after = true;
          return;
        }
        *best = k;
        *have_best = true;
      }
    }
  }

  // The send time of packet n, 0 when it cannot be read.
  int64_t SendTime(int64_t n, std::vector<uint8_t>* scratch) {
    scratch->resize(packet_size);
    uint32_t t = 0;
    if (ReadAt(fd, scratch->data(), packet_size, packets_offset + n * static_cast<int64_t>(packet_size)) !=
            static_cast<ssize_t>(packet_size) ||
        !PacketSendTime(scratch->data(), packet_size, &t))
      return 0;
    return t;
  }

  // The last packet sent at or before presentation time `when`; 0 when none.
  int64_t LastPacketSentBy(int64_t when) {
    std::vector<uint8_t> scratch;
    int64_t lo = 0, hi = packet_count - 1, found = 0;
    while (lo <= hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (SendTime(mid, &scratch) <= when) {
        found = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    return found;
  }

  bool FindKey(int64_t target, KeyPos* out) {
    KeyPos best, after;
    bool have_best = false, have_after = false;
    const int64_t presentation = target - kTimeOffsetMs + preroll;
    if (index_whole) {
      const uint64_t at = presentation > 0 ? static_cast<uint64_t>(presentation) * 10000u / index.interval : 0;
      size_t i = static_cast<size_t>(std::min<uint64_t>(at, index.packets.size() - 1));
      for (;;) {
        const int64_t from = index.packets[i];
        ScanKeys(from, target, &best, &have_best, &after, &have_after);
        if (have_best) break;
        // The entry led past the target: try the entry of an earlier packet.
        while (i > 0 && index.packets[i] >= static_cast<uint32_t>(from)) --i;
        if (index.packets[i] >= static_cast<uint32_t>(from)) break;
      }
    } else {
      // Key frames lie at most a group of pictures before the target: look back from the
      // packet sent then, widening the window until a key frame or the file's start.
      for (int64_t window = 2000;; window *= 4) {
        const int64_t from = LastPacketSentBy(presentation - window);
        ScanKeys(from, target, &best, &have_best, &after, &have_after);
        if (have_best || from == 0) break;
      }
    }
    // Nothing at or before the target from there: the earliest key frame, if any.
    if (!have_best) ScanKeys(0, target, &best, &have_best, &after, &have_after);
    if (have_best) {
      *out = best;
      return true;
    }
    if (have_after) {
      *out = after;
      return true;
    }
    return false;
  }
};

int32_t ASF_LibInit(int32_t) { return 0; }

namespace {

// The header and data object, the packet count and the simple index. False when the file
// is not a sound ASF file.
bool OpenFile(AsfReader* r) {
  struct stat st;
  if (::fstat(r->fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  r->file_size = st.st_size;
  uint8_t head[kHeaderObjectSize];
  if (ReadAt(r->fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) || !SameGuid(head, kHeaderObject))
    return false;
  uint64_t header_size = 0;
  for (int i = 7; i >= 0; --i) header_size = (header_size << 8) | head[16 + i];
  if (header_size < static_cast<uint64_t>(kHeaderObjectSize) ||
      header_size > static_cast<uint64_t>(std::min<int64_t>(r->file_size, kMaxHeaderBytes)))
    return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(header_size));
  if (ReadAt(r->fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return false;
  if (!ParseHeader(bytes.data(), static_cast<int64_t>(bytes.size()), &r->header)) return false;
  const HeaderInfo& h = r->header;

  uint8_t data_head[kDataObjectHeaderSize];
  DataObjectInfo data;
  if (ReadAt(r->fd, data_head, sizeof data_head, h.header_size) != static_cast<ssize_t>(sizeof data_head) ||
      !ParseDataObject(data_head, sizeof data_head, &data))
    return false;
  r->packet_size = h.packet_size;
  r->preroll = static_cast<int64_t>(std::min<uint64_t>(h.preroll_ms, 1ull << 33));
  r->packets_offset = h.header_size + kDataObjectHeaderSize;
  r->packet_count = std::max<int64_t>(0, (r->file_size - r->packets_offset) / r->packet_size);
  r->max_object = std::min<int64_t>(kMaxObjectBytes, r->file_size);

  // A finished file's counts hold; an unfinished one (broadcast flag, or a data object
  // without a size) is read to its last whole packet.
  const bool finished = !(h.flags & kFlagBroadcast) && data.size >= static_cast<uint64_t>(kDataObjectHeaderSize) &&
                        data.size <= static_cast<uint64_t>(r->file_size - h.header_size);
  if (finished) {
    r->packet_count = std::min<int64_t>(
        r->packet_count, static_cast<int64_t>((data.size - kDataObjectHeaderSize) / r->packet_size));
    if (data.packets > 0) r->packet_count = std::min<int64_t>(r->packet_count, static_cast<int64_t>(data.packets));
    // Top-level objects after the data: the first simple index is used when it is whole.
    int64_t pos = h.header_size + static_cast<int64_t>(data.size);
    for (int objects = 0; objects < 64 && r->file_size - pos >= kObjectHeaderSize; ++objects) {
      uint8_t object_head[kObjectHeaderSize];
      if (ReadAt(r->fd, object_head, sizeof object_head, pos) != static_cast<ssize_t>(sizeof object_head)) break;
      uint64_t size = 0;
      for (int i = 7; i >= 0; --i) size = (size << 8) | object_head[16 + i];
      if (size < static_cast<uint64_t>(kObjectHeaderSize) || size > static_cast<uint64_t>(r->file_size - pos)) break;
      if (SameGuid(object_head, kSimpleIndexObject)) {
        if (size <= static_cast<uint64_t>(kMaxObjectBytes)) {
          std::vector<uint8_t> index_bytes(static_cast<size_t>(size));
          if (ReadAt(r->fd, index_bytes.data(), index_bytes.size(), pos) == static_cast<ssize_t>(index_bytes.size()) &&
              ParseSimpleIndex(index_bytes.data(), static_cast<int64_t>(index_bytes.size()), &r->index)) {
            bool whole = true;
            for (size_t i = 0; i < r->index.packets.size() && whole; ++i)
              whole = r->index.packets[i] < r->packet_count && (i == 0 || r->index.packets[i] >= r->index.packets[i - 1]);
            r->index_whole = whole;
          }
        }
        break;
      }
      pos += static_cast<int64_t>(size);
    }
  }

  // Duration on the timestamp scale: the content's, from the file properties when they
  // hold, else up to the send time of the last whole packet.
  int64_t content = 0;
  if (finished && h.play_duration > 0) {
    content = static_cast<int64_t>(std::min<uint64_t>(h.play_duration / 10000u, 1ull << 40)) - r->preroll;
  } else if (r->packet_count > 0) {
    std::vector<uint8_t> scratch;
    content = r->SendTime(r->packet_count - 1, &scratch) - r->preroll;
  }
  r->duration_ms = std::max<int64_t>(0, content) + kTimeOffsetMs;

  // The first frame's timestamp anchors seeks.
  AsfFrame_t first;
  if (r->Next(&first) == 0) r->first_time = first.timestamp;
  r->Reset();
  r->next_packet = 0;
  return true;
}

}  // namespace

int32_t ASF_CreateReader(AsfReader** out, const char* path) {
  if (!out) return 1;
  *out = nullptr;
  if (!path) return 1;
  AsfReader* r = new (std::nothrow) AsfReader();
  if (!r) return 1;
  r->fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (r->fd < 0 || !OpenFile(r)) {
    delete r;
    return 1;
  }
  *out = r;
  return 0;
}

int32_t ASF_ReadFileInfo(AsfReader* r, AsfFileInfo_t* info) {
  if (!r || !info) return 1;
  *info = AsfFileInfo_t();
  const int64_t seconds = r->duration_ms / 1000;
  const int64_t hours = seconds / 3600;
  info->hours = static_cast<int32_t>(std::min<int64_t>(hours, INT32_MAX));
  info->minutes = static_cast<int32_t>(seconds / 60 % 60);
  info->seconds = static_cast<int32_t>(seconds % 60);
  info->duration_ms = r->duration_ms;
  info->video_stream = r->header.video_stream;
  info->audio_stream = r->header.audio_stream;
  info->binary_stream = r->header.binary_stream;
  info->user_data = r->header.user_data.empty() ? nullptr : r->header.user_data.data();
  info->user_data_length = static_cast<int32_t>(r->header.user_data.size());
  if (r->header.video_stream) {
    const StreamDesc& v = r->header.streams[r->header.video_stream];
    info->video_fourcc = v.fourcc;
    info->width = v.width;
    info->height = v.height;
  }
  if (r->header.audio_stream) info->audio_format_tag = r->header.streams[r->header.audio_stream].format_tag;
  info->packets = r->packet_count;
  info->index_whole = r->index_whole ? 1 : 0;
  return 0;
}

int32_t ASF_ReadFrame(AsfReader* r, AsfFrame_t* frame) {
  if (!r || !frame) return 1;
  *frame = AsfFrame_t();
  return r->Next(frame);
}

int32_t ASF_FreeFrame(AsfFrame_t* frame) {
  if (frame) *frame = AsfFrame_t();
  return 0;
}

int32_t ASF_ExchangeFrameBuffer(AsfFrame_t* frame, uint8_t** buffer, int32_t* capacity) {
  if (!frame || !frame->reader || !buffer || !capacity) return 1;
  AsfReader* r = frame->reader;
  Block& own = r->current.own;
  if (!own.bytes || own.bytes.get() != frame->data || own.capacity > static_cast<size_t>(INT32_MAX)) return 1;
  uint8_t* theirs = *buffer;
  const int32_t their_capacity = theirs ? std::max(0, *capacity) : 0;
  *buffer = own.bytes.release();
  *capacity = static_cast<int32_t>(own.capacity);
  own.bytes.reset(theirs);
  own.capacity = static_cast<size_t>(their_capacity);
  frame->data = *buffer;
  return 0;
}

int32_t ASF_SeekFrame(AsfReader* r, int32_t, uint32_t ts_low, uint32_t ts_high, int32_t) {
  if (!r) return 1;
  const int64_t ts = static_cast<int64_t>((static_cast<uint64_t>(ts_high) << 32) | ts_low);
  r->Reset();
  r->next_packet = 0;
  if (ts == 0 || r->header.video_stream == 0) return 0;
  // ts - offset + first_time, kept within what 32-bit presentation times can reach.
  constexpr int64_t kLimit = int64_t{1} << 40;
  const int64_t target = std::clamp<int64_t>(ts, -kLimit, kLimit) + (r->first_time - kTimeOffsetMs);
  KeyPos key;
  const bool found = r->FindKey(target, &key);
  r->Reset();
  if (!found) return 0;
  r->next_packet = key.packet;
  r->skipping = true;
  r->skip_stream = static_cast<uint8_t>(r->header.video_stream);
  r->skip_object = key.object;
  return 0;
}

int32_t ASF_BackwardIFrame(AsfReader* r, AsfFrame_t* frame) {
  if (!r || !frame) return 1;
  for (;;) {
    const int32_t result = r->Next(frame);
    if (result != 0) return result;
    if (frame->key && frame->stream == r->header.video_stream) return 0;
  }
}

int32_t ASF_DestroyReader(AsfReader* r) {
  delete r;
  return 0;
}
