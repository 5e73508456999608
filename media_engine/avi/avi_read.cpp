// The AVI reader: parses the header list, finds the movi list and builds the chunk tables
// from "idx1" or from a scan of the chunks. Every length and offset taken from the file is
// checked against the file's size in 64-bit arithmetic before it is used.
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "common/le_bytes.h"
#include "media_engine/avi/avi_internal.h"
#include "media_engine/avi/avi_out.h"

namespace {

// Chunk ids carry the stream number as two decimal digits, so StreamOf yields 0 to 99 and these
// arrays are always indexed in range; strl lists past the hundredth are still counted but not
// parsed.
constexpr int32_t kMaxStreams = 100;  // chunk ids carry the stream number in two digits

// Compares exactly four bytes, so `id` must have at least four characters.
bool IdIs(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// What the header list says about each stream number.
struct Streams {
  // Indexed by a strl list's position in the header list. An entry stays 0 for a stream that is
  // neither the first video stream nor an audio track that got a slot, so chunks of that stream
  // are dropped.
  int32_t kind[kMaxStreams] = {};  // 0 unknown, 1 video, 2 audio
  int32_t track[kMaxStreams] = {};  // audio: the track number
  int32_t video = -1;               // the first video stream's number
};

// State of the top-level walk; the have_ flags make only the first hdrl, movi and idx1 count.
struct Parser {
  avi_out_t* a = nullptr;
  Streams streams;
  bool have_hdrl = false;
  bool have_avih = false;
  bool have_movi = false;
  uint64_t idx_pos = 0;  // data of "idx1"
  uint64_t idx_len = 0;
  bool have_idx = false;
};

// Checks `off` before `len <= size - off`, so a huge offset or length cannot wrap around and pass
// the bounds test.
bool Read(const avi_out_t* a, void* buf, size_t len, uint64_t off) {
  return off <= a->file_size && len <= a->file_size - off && avi::ReadAt(a->fd, buf, len, off);
}

// strh must come before strf: its type sets `kind`, and its handler, scale and rate are kept in
// `strh` for the video strf. A strh of 48 to 55 bytes leaves the rest zero.
void ParseStrl(Parser* p, uint64_t off, uint64_t end, int32_t number) {
  int32_t kind = 0;
  uint8_t strh[56] = {};
  while (off + 8 <= end) {
    uint8_t head[8];
    if (!Read(p->a, head, 8, off)) return;
    const uint64_t len = le::U32(head + 4);
    const uint64_t data = off + 8;
    // The first sub-chunk that runs past the list ends the walk.
    if (len > end - data) return;
    if (IdIs(head, "strh") && len >= 48) {
      if (!Read(p->a, strh, len < 56 ? len : 56, data)) return;
      if (IdIs(strh, "vids")) kind = 1;
      if (IdIs(strh, "auds")) kind = 2;
    } else if (IdIs(head, "strf") && kind == 1 && len >= 40 && p->streams.video < 0) {
      uint8_t f[40];
      if (!Read(p->a, f, 40, data)) return;
      avi_out_t* a = p->a;
      std::memcpy(a->compressor, strh + 4, 4);
      const uint32_t scale = le::U32(strh + 20);
      const uint32_t rate = le::U32(strh + 24);
      a->fps = scale ? static_cast<double>(rate) / scale : 0;
      a->width = le::I32(f + 4);
      a->height = le::I32(f + 8);
      p->streams.video = number;
      p->streams.kind[number] = 1;
    } else if (IdIs(head, "strf") && kind == 2 && len >= 16 && p->a->anum < AVI_MAX_TRACKS) {
      uint8_t f[16];
      if (!Read(p->a, f, 16, data)) return;
      avi_track_t& t = p->a->track[p->a->anum];
      t.format = le::U16(f);
      t.channels = le::U16(f + 2);
      t.rate = le::I32(f + 4);
      // Bytes per second to kbit/s in 64 bits. The writer stores kbit/s × 125, so 1411 becomes
      // 176375 and reads back as 176375 × 8 / 1000 = 1411.
      t.bit_rate = static_cast<int32_t>(static_cast<int64_t>(le::U32(f + 8)) * 8 / 1000);
      t.bits = le::U16(f + 14);
      p->streams.kind[number] = 2;
      p->streams.track[number] = p->a->anum++;
    }
    // Chunks start at even offsets, so an odd length is followed by one pad byte.
    off = data + len + (len & 1);
  }
}

// `number` counts every strl list, so stream numbers match their order even when one is skipped.
// `head` has room for a list's four-byte type after the header.
void ParseHdrl(Parser* p, uint64_t off, uint64_t end) {
  p->have_hdrl = true;
  int32_t number = 0;
  while (off + 8 <= end) {
    uint8_t head[12];
    if (!Read(p->a, head, 8, off)) return;
    const uint64_t len = le::U32(head + 4);
    const uint64_t data = off + 8;
    if (len > end - data) return;
    // Width and height sit at 32 and 36 in avih's data; a video strf parsed later overrides them.
    if (IdIs(head, "avih") && len >= 56) {
      uint8_t h[56];
      if (!Read(p->a, h, 56, data)) return;
      p->a->width = le::I32(h + 32);
      p->a->height = le::I32(h + 36);
      p->have_avih = true;
    } else if (IdIs(head, "LIST") && len >= 4 && Read(p->a, head + 8, 4, data) && IdIs(head + 8, "strl")) {
      if (number < kMaxStreams) ParseStrl(p, data + 4, data + len, number);
      ++number;
    }
    off = data + len + (len & 1);
  }
}

// The stream a chunk id names, or -1.
int32_t StreamOf(const Streams& s, const uint8_t* id) {
  if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9') return -1;
  const int32_t n = (id[0] - '0') * 10 + (id[1] - '0');
  // Only chunks of the first video stream count as video, and they map to stream 0 of avi_entry_t.
  if (s.kind[n] == 1 && n == s.video && id[2] == 'd') return 0;  // "db" or "dc"
  // Audio track k is reported as stream k + 1.
  if (s.kind[n] == 2 && id[2] == 'w' && id[3] == 'b') return s.track[n] + 1;
  return -1;
}

// Every chunk goes into `order`, and also into the video table or its track's table. An audio
// chunk's `tot` is the track's byte count before it: chunks of 4000 and 4000 get tot 0 and 4000,
// and bytes ends at 8000. push_back may throw bad_alloc, which avi_in_open catches.
void AddChunk(avi_out_t* a, int32_t stream, uint64_t pos, uint32_t len, bool key) {
  a->order.push_back(avi_entry_t{pos, len, stream});
  if (stream == 0) {
    a->video.push_back(avi_chunk_t{pos, len, key ? 1u : 0u, 0});
    return;
  }
  avi_track_t& t = a->track[stream - 1];
  t.chunks.push_back(avi_chunk_t{pos, len, 0, static_cast<uint64_t>(t.bytes)});
  t.bytes += len;
}

// The index entries, offsets taken from the start of the file or from the "movi" id,
// whichever the first entry's chunk id confirms.
bool LoadIndex(Parser* p) {
  avi_out_t* a = p->a;
  const uint64_t count = p->idx_len / 16;
  // An empty idx1 counts as loaded, with empty tables, and no scan follows.
  if (count == 0) return true;
  uint8_t first[16];
  if (!Read(a, first, 16, p->idx_pos)) return false;
  uint64_t base = 0;
  uint8_t id[4];
  const uint64_t off0 = le::U32(first + 8);
  // An entry's offset points at the chunk id. The writer's first chunk is at 2048 with offset
  // 2048, so base is 0; a movi-relative file's offset 4 lands at movi_start + 4 = 2048. When
  // neither base matches, the index is refused and avi_in_open may scan instead.
  if (Read(a, id, 4, off0) && IdIs(id, reinterpret_cast<const char*>(first))) {
    base = 0;
  } else if (Read(a, id, 4, a->movi_start + off0) && IdIs(id, reinterpret_cast<const char*>(first))) {
    base = a->movi_start;
  } else {
    return false;
  }
  constexpr uint64_t kBatch = 4096;
  // 64 KiB on the stack, read 4096 entries at a time.
  uint8_t buf[16 * kBatch];
  for (uint64_t i = 0; i < count; i += kBatch) {
    const uint64_t n = count - i < kBatch ? count - i : kBatch;
    if (!Read(a, buf, 16 * n, p->idx_pos + 16 * i)) return false;
    for (uint64_t k = 0; k < n; ++k) {
      const uint8_t* e = buf + 16 * k;
      const int32_t stream = StreamOf(p->streams, e);
      // Offsets are 32-bit and the sum is 64-bit, so adding the base and the 8 header bytes cannot
      // overflow.
      const uint64_t pos = base + le::U32(e + 8) + 8;
      const uint32_t len = le::U32(e + 12);
      // Entries of unknown streams or pointing outside the file are skipped, not treated as
      // errors.
      if (stream < 0 || pos > a->file_size || len > a->file_size - pos) continue;
      AddChunk(a, stream, pos, len, (le::U32(e + 4) & 0x10) != 0);
    }
  }
  return true;
}

// Walks the chunks of the movi list (and of lists inside it) up to the first that does not
// fit.
void ScanChunks(Parser* p) {
  avi_out_t* a = p->a;
  // movi_start is the offset of the "movi" type, so the first chunk starts four bytes later.
  uint64_t off = a->movi_start + 4;
  while (off + 8 <= a->movi_end) {
    uint8_t head[8];
    if (!Read(a, head, 8, off)) return;
    const uint64_t len = le::U32(head + 4);
    // Lists inside movi are entered by stepping over their 12-byte header, not skipped.
    if (IdIs(head, "LIST")) {
      off += 12;
      continue;
    }
    const uint64_t data = off + 8;
    // In an unfinished file movi_end is the file's end, so a chunk cut off by the end of the file
    // is dropped along with everything after it.
    if (len > a->movi_end - data) return;
    const int32_t stream = StreamOf(p->streams, head);
    // A scan knows no key frames, so every video chunk is marked as not key.
    if (stream >= 0) AddChunk(a, stream, data, static_cast<uint32_t>(len), false);
    off = data + len + (len & 1);
  }
}

// Returns null so that callers can `return Fail(...)`; it takes ownership of `a` and frees it.
avi_out_t* Fail(avi_out_t* a, int32_t code) {
  avi::SetError(code);
  if (a->fd >= 0) ::close(a->fd);
  delete a;
  return nullptr;
}

// Used by every read that walks the chunk tables; it sets the error (7 or 13) itself.
bool NeedIndex(avi_out_t* a) {
  if (!a || a->mode != AVI_MODE_READ) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return false;
  }
  if (!a->has_index) {
    avi::SetError(AVI_ERR_NO_IDX);
    return false;
  }
  return true;
}

avi_track_t* CurrentTrack(avi_out_t* a) {
  // Null when no track is described or the selected track lies outside those read.
  if (a->anum == 0 || a->aptr < 0 || a->aptr >= a->anum) return nullptr;
  return &a->track[a->aptr];
}

}  // namespace

avi_out_t* avi_in_open(const char* path, int32_t getindex) {
  avi_out_t* a = new (std::nothrow) avi_out_t();
  if (!a) {
    avi::SetError(AVI_ERR_NO_MEM);
    return nullptr;
  }
  a->mode = AVI_MODE_READ;
  // A null path yields fd -1 and so error 2.
  a->fd = path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
  if (a->fd < 0) return Fail(a, AVI_ERR_OPEN);
  struct stat st;
  if (fstat(a->fd, &st) != 0) return Fail(a, AVI_ERR_READ);
  a->file_size = static_cast<uint64_t>(st.st_size);

  uint8_t riff[12];
  if (!Read(a, riff, 12, 0) || !IdIs(riff, "RIFF") || !IdIs(riff + 8, "AVI ")) return Fail(a, AVI_ERR_NO_AVI);

  Parser p;
  p.a = a;
  uint64_t off = 12;
  // The top-level walk starts behind the 12-byte RIFF header.
  while (off + 8 <= a->file_size) {
    uint8_t head[12];
    if (!Read(a, head, 8, off)) break;
    const uint64_t len = le::U32(head + 4);
    const uint64_t data = off + 8;
    // A list or chunk cut by the end of the file reaches only that far (an unfinished file
    // announces the largest lengths).
    const uint64_t end = len > a->file_size - data ? a->file_size : data + len;
    if (IdIs(head, "LIST") && end - data >= 4 && Read(a, head + 8, 4, data)) {
      if (IdIs(head + 8, "hdrl") && !p.have_hdrl) ParseHdrl(&p, data + 4, end);
      if (IdIs(head + 8, "movi") && !p.have_movi) {
        p.have_movi = true;
        a->movi_start = data;
        a->movi_end = end;
      }
    } else if (IdIs(head, "idx1") && !p.have_idx) {
      p.have_idx = true;
      p.idx_pos = data;
      p.idx_len = end - data;
    }
    // A clipped list ends at the file's end, which stops the loop.
    off = end + (len & 1);
  }
  // The checks run in this order, so a file lacking several parts reports the first missing one.
  if (!p.have_hdrl || !p.have_avih) return Fail(a, AVI_ERR_NO_HDRL);
  if (p.streams.video < 0) return Fail(a, AVI_ERR_NO_VIDS);
  if (!p.have_movi) return Fail(a, AVI_ERR_NO_MOVI);

  try {
    if (p.have_idx && LoadIndex(&p)) {
      a->has_index = 1;
    } else if (getindex) {
      // A LoadIndex that failed part way may already have filled the tables, so a scan starts from
      // empty ones.
      for (avi_track_t& t : a->track) {
        t.chunks.clear();
        t.bytes = 0;
      }
      a->video.clear();
      a->order.clear();
      ScanChunks(&p);
      a->has_index = 1;
    }
  } catch (const std::bad_alloc&) {
    return Fail(a, AVI_ERR_NO_MEM);
  }
  // Clamped to the largest int32.
  a->video_frames = static_cast<int32_t>(a->video.size() > 0x7FFFFFFF ? 0x7FFFFFFF : a->video.size());
  return a;
}

int64_t avi_in_read_frame(avi_out_t* a, void* buf, int64_t capacity, int32_t* keyframe) {
  if (!NeedIndex(a)) return -1;
  // At the end this returns -1 without setting an error.
  if (a->video_pos < 0 || a->video_pos >= static_cast<int64_t>(a->video.size())) return -1;
  const avi_chunk_t& c = a->video[static_cast<size_t>(a->video_pos)];
  // `c.len` is widened to int64 for the comparison. The position stays, so a caller can retry with
  // a larger buffer.
  if (!buf || capacity < c.len) {
    avi::SetError(AVI_ERR_READ);
    return -1;
  }
  if (!Read(a, buf, c.len, c.pos)) {
    avi::SetError(AVI_ERR_READ);
    return -1;
  }
  if (keyframe) *keyframe = static_cast<int32_t>(c.key);
  ++a->video_pos;
  return c.len;
}

int64_t avi_in_read_audio(avi_out_t* a, void* buf, int64_t bytes) {
  if (!NeedIndex(a)) return -1;
  avi_track_t* t = CurrentTrack(a);
  if (!t || bytes < 0 || (bytes > 0 && !buf)) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  int64_t done = 0;
  // A read spans chunks. For chunks of 4000 and 4000, with read_offset 3000 and bytes 2000, it
  // takes 1000 from the first and 1000 from the second and leaves read_offset at 1000. A
  // zero-length chunk gives take 0 and is stepped over.
  while (done < bytes && t->read_chunk < static_cast<int64_t>(t->chunks.size())) {
    const avi_chunk_t& c = t->chunks[static_cast<size_t>(t->read_chunk)];
    const int64_t left = static_cast<int64_t>(c.len) - t->read_offset;
    const int64_t take = left < bytes - done ? left : bytes - done;
    if (take > 0 && !Read(a, static_cast<uint8_t*>(buf) + done, static_cast<size_t>(take),
                          c.pos + static_cast<uint64_t>(t->read_offset))) {
      avi::SetError(AVI_ERR_READ);
      return -1;
    }
    done += take;
    t->read_offset += take;
    if (t->read_offset >= static_cast<int64_t>(c.len)) {
      ++t->read_chunk;
      t->read_offset = 0;
    }
  }
  return done;
}

int32_t avi_in_read_data(avi_out_t* a, void* vbuf, int64_t vmax, void* abuf, int64_t amax, int64_t* len) {
  if (!NeedIndex(a)) return -1;
  if (a->order_pos >= static_cast<int64_t>(a->order.size())) return 0;
  const avi_entry_t& e = a->order[static_cast<size_t>(a->order_pos)];
  // Set before the buffer check, so a -1 or -2 for a small buffer still reports the size needed.
  if (len) *len = e.len;
  const bool video = e.stream == 0;
  void* buf = video ? vbuf : abuf;
  if (!buf || (video ? vmax : amax) < e.len) return video ? -1 : -2;
  if (!Read(a, buf, e.len, e.pos)) {
    avi::SetError(AVI_ERR_READ);
    return -1;
  }
  ++a->order_pos;
  return video ? 1 : 2;
}

// Needs no index. It rewinds every track, not just the current one.
int32_t avi_in_seek_start(avi_out_t* a) {
  if (!a || a->mode != AVI_MODE_READ) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  a->video_pos = 0;
  a->order_pos = 0;
  for (avi_track_t& t : a->track) {
    t.read_chunk = 0;
    t.read_offset = 0;
  }
  return 0;
}

int32_t avi_in_set_video_position(avi_out_t* a, int64_t frame) {
  if (!NeedIndex(a)) return -1;
  // `frame == size` is allowed; it places the position at the end, where the next read returns -1.
  if (frame < 0 || frame > static_cast<int64_t>(a->video.size())) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  a->video_pos = frame;
  return 0;
}

int32_t avi_in_set_audio_position(avi_out_t* a, int64_t byte) {
  if (!NeedIndex(a)) return -1;
  avi_track_t* t = CurrentTrack(a);
  if (!t || byte < 0) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  // The last chunk that starts at or before the byte.
  size_t lo = 0, hi = t->chunks.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (t->chunks[mid].tot <= static_cast<uint64_t>(byte))
      lo = mid + 1;
    else
      hi = mid;
  }
  // The first chunk's tot is 0 and `byte` is not negative, so lo is 0 only for a track without
  // chunks.
  if (lo == 0) {
    t->read_chunk = 0;
    t->read_offset = 0;
    return 0;
  }
  const avi_chunk_t& c = t->chunks[lo - 1];
  const uint64_t into = static_cast<uint64_t>(byte) - c.tot;
  if (into >= c.len) {
    t->read_chunk = static_cast<int64_t>(lo);
    t->read_offset = 0;
  } else {
    t->read_chunk = static_cast<int64_t>(lo - 1);
    t->read_offset = static_cast<int64_t>(into);
  }
  return 0;
}

// Like avi_in_video_chunk, this needs neither read mode nor an index.
int64_t avi_in_video_chunk_count(const avi_out_t* a) { return a ? static_cast<int64_t>(a->video.size()) : 0; }

bool avi_in_video_chunk(const avi_out_t* a, int64_t i, uint64_t* pos, uint32_t* len, uint32_t* key) {
  if (!a || i < 0 || i >= static_cast<int64_t>(a->video.size())) return false;
  const avi_chunk_t& c = a->video[static_cast<size_t>(i)];
  if (pos) *pos = c.pos;
  if (len) *len = c.len;
  if (key) *key = c.key;
  return true;
}
