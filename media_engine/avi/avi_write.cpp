// The AVI writer: header, chunks, index.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/uio.h>
#include <unistd.h>

#include "common/le_bytes.h"
#include "media_engine/avi/avi_internal.h"
#include "media_engine/avi/avi_out.h"

namespace {

// The first three are avih flags; kIndexKeyFrame is the flags value of an idx1 entry.
constexpr uint32_t kFlagHasIndex = 0x10;
constexpr uint32_t kFlagMustUseIndex = 0x20;
constexpr uint32_t kFlagInterleaved = 0x100;
constexpr uint32_t kIndexKeyFrame = 0x10;
// LIST is at 2036 and its length at 2040, so movi's length counts from here: a file with no chunks
// has movi_len 2048 - 2044 = 4.
constexpr uint64_t kMoviId = 2044;  // offset of "movi"

uint32_t Clamp32(int64_t v) {
  if (v < 0) return 0;
  return v > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// (integer) (x + 0.5), 0 for a frame rate below 0.001 (or not a number).
uint32_t Rounded(double x) {
  // NaN fails `x >= 0` and gives 0. 1000000 / 29.97 = 33366.7 rounds to 33367.
  if (!(x >= 0)) return 0;
  if (x >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(x + 0.5);
}

void PutId(uint8_t* p, const char* id) { std::memcpy(p, id, 4); }

uint64_t Padded(uint64_t len) { return len + (len & 1); }

// The audio length unit: the larger of 4 and the bytes of one sample of every channel.
int64_t SampleUnit(const avi_track_t& t) {
  // Bytes per sample are rounded up. 16-bit stereo gives 2 × 2 = 4, 24-bit stereo gives 6, and
  // 8-bit mono gives 1, which is raised to 4.
  const int64_t s = ((static_cast<int64_t>(t.bits) + 7) / 8) * t.channels;
  return s > 4 ? s : 4;
}

struct HeaderValues {
  bool final;
  uint64_t riff_len;  // file length - 8
  uint64_t movi_len;
  uint32_t flags;
};

// `l` is the end of the header list: 24 bytes of RIFF and hdrl headers, 64 of avih and 124 of the
// video strl make 212, and each audio strl adds 100. With one track l is 312, so hdrl's length is
// 292, counted from its type at 20.
void BuildHeader(const avi_out_t* a, const HeaderValues& v, uint8_t h[AVI_HEADER_BYTES]) {
  std::memset(h, 0, AVI_HEADER_BYTES);
  const int32_t tracks = a->anum;
  const uint32_t l = 212 + 100 * static_cast<uint32_t>(tracks);
  // A provisional header claims no video frames.
  const uint32_t frames = v.final ? static_cast<uint32_t>(a->video_frames) : 0;
  const bool has_rate = a->fps >= 0.001;

  PutId(h, "RIFF");
  le::Put32(h + 4, Clamp32(static_cast<int64_t>(v.riff_len)));
  PutId(h + 8, "AVI ");
  PutId(h + 12, "LIST");
  le::Put32(h + 16, l - 20);
  PutId(h + 20, "hdrl");
  PutId(h + 24, "avih");
  le::Put32(h + 28, 56);
  le::Put32(h + 32, has_rate ? Rounded(1000000.0 / a->fps) : 0);
  le::Put32(h + 44, v.flags);
  le::Put32(h + 48, frames);
  le::Put32(h + 56, static_cast<uint32_t>(tracks + 1));
  le::Put32(h + 64, static_cast<uint32_t>(a->width));
  le::Put32(h + 68, static_cast<uint32_t>(a->height));

  PutId(h + 88, "LIST");
  le::Put32(h + 92, 116);
  PutId(h + 96, "strl");
  PutId(h + 100, "strh");
  le::Put32(h + 104, 56);
  PutId(h + 108, "vids");
  std::memcpy(h + 112, a->compressor, 4);
  // Scale 1000000 and rate fps × 1000000, so 25 fps is stored as 25000000 / 1000000.
  le::Put32(h + 128, 1000000);
  le::Put32(h + 132, has_rate ? Rounded(a->fps * 1000000.0) : 0);
  le::Put32(h + 140, frames);
  le::Put32(h + 148, 0xFFFFFFFFu);
  PutId(h + 164, "strf");
  le::Put32(h + 168, 40);
  le::Put32(h + 172, 40);
  le::Put32(h + 176, static_cast<uint32_t>(a->width));
  le::Put32(h + 180, static_cast<uint32_t>(a->height));
  le::Put16(h + 184, 1);
  le::Put16(h + 186, 24);
  std::memcpy(h + 188, a->compressor, 4);
  // Image size at three bytes per pixel: 640 × 480 gives 921600.
  le::Put32(h + 192, static_cast<uint32_t>(static_cast<int64_t>(a->width) * a->height * 3));

  for (int32_t k = 0; k < tracks; ++k) {
    const avi_track_t& t = a->track[k];
    uint8_t* s = h + 212 + 100 * k;
    const int64_t unit = SampleUnit(t);
    // Back to bytes per second: 1411 kbit/s gives 176375.
    const uint32_t byte_rate = Clamp32(static_cast<int64_t>(t.bit_rate) * 125);
    PutId(s, "LIST");
    le::Put32(s + 4, 92);
    PutId(s + 8, "strl");
    PutId(s + 12, "strh");
    le::Put32(s + 16, 56);
    PutId(s + 20, "auds");
    // Scale and sample size are unit / 4, and the length is 4 × bytes / unit: 176400 bytes of
    // 16-bit stereo (unit 4) give a length of 176400.
    le::Put32(s + 40, static_cast<uint32_t>(unit / 4));
    le::Put32(s + 44, byte_rate);
    le::Put32(s + 52, Clamp32(4 * t.bytes / unit));
    le::Put32(s + 60, 0xFFFFFFFFu);
    le::Put32(s + 64, static_cast<uint32_t>(unit / 4));
    PutId(s + 76, "strf");
    le::Put32(s + 80, 16);
    le::Put16(s + 84, static_cast<uint16_t>(t.format));
    le::Put16(s + 86, static_cast<uint16_t>(t.channels));
    le::Put32(s + 88, static_cast<uint32_t>(t.rate));
    le::Put32(s + 92, byte_rate);
    le::Put16(s + 96, static_cast<uint16_t>(unit / 4));
    le::Put16(s + 98, static_cast<uint16_t>(t.bits));
  }

  // The final header inserts an 84-byte INFO list with an empty 64-byte ISFT. JUNK then fills up
  // to 2036: with one track it sits at 396 with length 1632. Eight tracks end at 1096, still below
  // 2036.
  uint32_t junk = l;
  if (v.final) {
    PutId(h + l, "LIST");
    le::Put32(h + l + 4, 76);
    PutId(h + l + 8, "INFO");
    PutId(h + l + 12, "ISFT");
    le::Put32(h + l + 16, 64);
    junk = l + 84;
  }
  PutId(h + junk, "JUNK");
  le::Put32(h + junk + 4, 2036 - junk - 8);
  PutId(h + 2036, "LIST");
  le::Put32(h + 2040, Clamp32(static_cast<int64_t>(v.movi_len)));
  PutId(h + 2044, "movi");
}

uint32_t IndexFlags(const avi_out_t* a) {
  return kFlagHasIndex | kFlagInterleaved | (a->must_use_index ? kFlagMustUseIndex : 0);
}

// The provisional header at offset 0.
int32_t avi_out_write_header(avi_out_t* a) {
  uint8_t h[AVI_HEADER_BYTES];
  // Both lengths claim the whole limit, and the reader clips them to the file's size.
  const uint64_t open_len = AVI_MAX_SIZE - kMoviId;
  BuildHeader(a, HeaderValues{false, open_len, open_len, IndexFlags(a)}, h);
  const avi::Piece piece{h, sizeof h};
  if (!avi::WriteAt(a->fd, &piece, 1, 0)) {
    avi::SetError(AVI_ERR_CLOSE);
    return -1;
  }
  return 0;
}

// True when one more index entry and `chunk` further bytes keep the finished file within
// the size limit.
bool Fits(const avi_out_t* a, uint64_t chunk) {
  // idx1 needs 8 bytes plus 16 per entry. At pos 2048 with no entries, a 100-byte chunk needs 2048
  // + 108 + 24 = 2180 bytes.
  const uint64_t index = 8 + 16 * static_cast<uint64_t>(a->n_idx + 1);
  return a->pos + chunk + index <= AVI_MAX_SIZE;
}

// Room for one more index entry.
bool ReserveIndex(avi_out_t* a) {
  if (a->n_idx < a->max_idx) return true;
  // Grows by 4096 entries; a failed realloc keeps the old block and entries.
  const int64_t cap = a->max_idx + AVI_INDEX_STEP;
  void* grown = std::realloc(a->idx, static_cast<size_t>(cap) * 16);
  if (!grown) {
    avi::SetError(AVI_ERR_NO_MEM);
    return false;
  }
  a->idx = static_cast<uint8_t*>(grown);
  a->max_idx = cap;
  return true;
}

// Appends an index entry, growing the index when it is full (error 8 when it cannot grow).
int32_t avi_out_add_index(avi_out_t* a, const char* id, uint32_t flags, uint64_t offset, uint32_t len) {
  if (!ReserveIndex(a)) return -1;
  uint8_t* e = a->idx + 16 * a->n_idx;
  PutId(e, id);
  le::Put32(e + 4, flags);
  // Offsets stay below AVI_MAX_SIZE, which is below 4 GiB, so 32 bits hold them.
  le::Put32(e + 8, static_cast<uint32_t>(offset));
  le::Put32(e + 12, len);
  ++a->n_idx;
  if (len > a->max_len) a->max_len = len;
  return 0;
}

// Writes id, length, data and the padding at the write position; the position moves on
// only when every byte was written.
int32_t avi_out_add_chunk(avi_out_t* a, const char* id, const void* data, uint64_t len) {
  uint8_t head[8];
  PutId(head, id);
  le::Put32(head + 4, static_cast<uint32_t>(len));
  static const uint8_t zero = 0;
  // WriteAt skips empty pieces, so the pad byte goes out only for an odd length: len 5 writes 8 +
  // 5 + 1 and moves the position by 14.
  const avi::Piece pieces[3] = {{head, 8}, {data, static_cast<size_t>(len)}, {&zero, static_cast<size_t>(len & 1)}};
  if (!avi::WriteAt(a->fd, pieces, 3, a->pos)) {
    avi::SetError(AVI_ERR_WRITE);
    return -1;
  }
  a->pos += 8 + Padded(len);
  return 0;
}

// A data chunk and its index entry. The index makes room first, so that a chunk is
// written only when its entry can follow; the entry is added only when the chunk was
// written.
int32_t avi_out_write_data(avi_out_t* a, const void* data, int64_t length, bool audio, bool keyframe) {
  if (length < 0 || (length > 0 && !data)) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  const uint64_t len = static_cast<uint64_t>(length);
  // The limit is checked before anything is written, so a refused chunk leaves the file as it was.
  if (!Fits(a, 8 + Padded(len))) {
    avi::SetError(AVI_ERR_SIZELIM);
    return -1;
  }
  if (!ReserveIndex(a)) return -1;
  char id[4];
  if (audio)
    avi::AudioId(a->aptr, id);
  else
    std::memcpy(id, "00db", 4);
  const uint64_t at = a->pos;
  if (avi_out_add_chunk(a, id, data, len) != 0) return -1;
  // Cannot fail for lack of room, because ReserveIndex already made it.
  return avi_out_add_index(a, id, !audio && keyframe ? kIndexKeyFrame : 0, at, static_cast<uint32_t>(len));
}

// Appends the index, writes the final header and cuts the file behind the index. A file
// whose index cannot be written still gets its final header, without the index flags
// (readers then walk its chunks), and is cut behind its last whole chunk: error 5.
int32_t avi_out_finish(avi_out_t* a) {
  // Taken before idx1 is appended, so the movi list ends where idx1 begins.
  const uint64_t movi_len = a->pos - kMoviId;
  uint32_t flags = IndexFlags(a);
  // A failed write leaves pos unchanged, so the truncation below cuts behind the last whole chunk.
  const bool indexed = avi_out_add_chunk(a, "idx1", a->idx, 16 * static_cast<uint64_t>(a->n_idx)) == 0;
  if (!indexed) {
    flags = kFlagInterleaved;
    avi::SetError(AVI_ERR_WRITE_INDEX);
  }
  uint8_t h[AVI_HEADER_BYTES];
  BuildHeader(a, HeaderValues{true, a->pos - 8, movi_len, flags}, h);
  const avi::Piece piece{h, sizeof h};
  // The truncation removes any tail of an older file at the path, since open does not truncate.
  if (!avi::WriteAt(a->fd, &piece, 1, 0) || ftruncate(a->fd, static_cast<off_t>(a->pos)) != 0) {
    avi::SetError(AVI_ERR_CLOSE);
    return -1;
  }
  return indexed ? 0 : -1;
}

// A null state is refused without setting an error.
bool Writable(const avi_out_t* a) {
  if (!a) return false;
  if (a->mode != AVI_MODE_WRITE) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return false;
  }
  return true;
}

}  // namespace

namespace avi {

bool WriteAt(int fd, const Piece* pieces, int count, uint64_t off) {
  struct iovec iov[4];
  int n = 0;
  uint64_t total = 0;
  // At most four pieces are used; zero-length ones take no slot.
  for (int i = 0; i < count && n < 4; ++i) {
    if (pieces[i].len == 0) continue;
    iov[n].iov_base = const_cast<void*>(pieces[i].data);
    iov[n].iov_len = pieces[i].len;
    total += pieces[i].len;
    ++n;
  }
  struct iovec* cur = iov;
  while (total > 0) {
    // pwritev may write less than asked. The loop drops fully written pieces and moves into a
    // partly written one: pieces of 8 and 100 with 50 written leave the second at +42 with 58
    // bytes. EINTR retries; a write of 0 bytes fails.
    const ssize_t w = pwritev(fd, cur, n, static_cast<off_t>(off));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    uint64_t done = static_cast<uint64_t>(w);
    total -= done;
    off += done;
    while (n > 0 && done >= cur->iov_len) {
      done -= cur->iov_len;
      ++cur;
      --n;
    }
    if (n > 0) {
      cur->iov_base = static_cast<uint8_t*>(cur->iov_base) + done;
      cur->iov_len -= done;
    }
  }
  return true;
}

void AudioId(int32_t track, char id[4]) {
  id[0] = '0';
  // Track k gets stream number k + 1, matching the reader, where strl 0 is the video stream: track
  // 0 is "01wb", track 7 "08wb".
  id[1] = static_cast<char>('1' + (track < 0 ? 0 : track % 9));
  id[2] = 'w';
  id[3] = 'b';
}

}  // namespace avi

avi_out_t* avi_out_open(const char* path) {
  if (!path) {
    avi::SetError(AVI_ERR_OPEN);
    return nullptr;
  }
  avi_out_t* a = new (std::nothrow) avi_out_t();
  if (!a) {
    avi::SetError(AVI_ERR_NO_MEM);
    return nullptr;
  }
  // O_CREAT without O_TRUNC, mode 0600.
  a->fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (a->fd < 0) {
    avi::SetError(AVI_ERR_OPEN);
    delete a;
    return nullptr;
  }
  // Reserves the header space with zeros until a header is written; the position starts behind it.
  static const uint8_t zeros[AVI_HEADER_BYTES] = {};
  const avi::Piece piece{zeros, sizeof zeros};
  if (!avi::WriteAt(a->fd, &piece, 1, 0)) {
    avi::SetError(AVI_ERR_WRITE);
    ::close(a->fd);
    delete a;
    return nullptr;
  }
  a->pos = AVI_HEADER_BYTES;
  a->mode = AVI_MODE_WRITE;
  return a;
}

int32_t avi_out_set_video(avi_out_t* a, int32_t width, int32_t height, double fps, const char* compressor) {
  if (!Writable(a)) return -1;
  a->width = width;
  a->height = height;
  a->fps = fps;
  std::memset(a->compressor, 0, sizeof a->compressor);
  // strncpy copies at most four characters and the buffer was zeroed, so compressor stays
  // terminated within its eight bytes.
  if (compressor && std::strncmp(compressor, "RGB", 3) != 0) std::strncpy(a->compressor, compressor, 4);
  return avi_out_write_header(a);
}

int32_t avi_out_add_audio(avi_out_t* a, int32_t channels, int32_t rate, int32_t bits, int32_t format,
                          int32_t bit_rate_kbps) {
  if (!Writable(a)) return -1;
  if (a->anum >= AVI_MAX_TRACKS) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  avi_track_t& t = a->track[a->anum];
  t.format = format;
  t.channels = channels;
  t.rate = rate;
  t.bits = bits;
  t.bit_rate = bit_rate_kbps;
  t.bytes = 0;
  // The new track becomes current, so audio that follows goes to it.
  a->aptr = a->anum;
  ++a->anum;
  return avi_out_write_header(a);
}

// Has no mode check and works for readers as well.
int32_t avi_out_set_audio_track(avi_out_t* a, int32_t track) {
  if (!a || track < 0 || track >= a->anum) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  a->aptr = track;
  return 0;
}

int32_t avi_out_write_frame(avi_out_t* a, const void* data, int64_t length, int32_t keyframe) {
  if (!Writable(a)) return -1;
  const uint64_t at = a->pos;
  if (avi_out_write_data(a, data, length, false, keyframe != 0) != 0) return -1;
  ++a->video_frames;
  // The chunk's offset (its id), recorded for avi_out_dup_frame.
  a->last_pos = static_cast<int64_t>(at);
  a->last_len = static_cast<uint32_t>(length);
  return 0;
}

int32_t avi_out_write_audio(avi_out_t* a, const void* data, int64_t length) {
  if (!Writable(a)) return -1;
  if (a->anum == 0) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  if (avi_out_write_data(a, data, length, true, false) != 0) return -1;
  // This count yields the audio strh length in the final header.
  a->track[a->aptr].bytes += length;
  return 0;
}

int32_t avi_out_dup_frame(avi_out_t* a) {
  if (!Writable(a)) return -1;
  if (a->last_pos < 0) return 0;
  // Only a new index entry has to fit; no data is written.
  if (!Fits(a, 0)) {
    avi::SetError(AVI_ERR_SIZELIM);
    return -1;
  }
  if (avi_out_add_index(a, "00db", kIndexKeyFrame, static_cast<uint64_t>(a->last_pos), a->last_len) != 0) return -1;
  ++a->video_frames;
  // The index now names one chunk twice, so readers must follow it.
  a->must_use_index = 1;
  return 0;
}

int32_t avi_out_append_audio(avi_out_t* a, const void* data, int64_t length) {
  if (!Writable(a)) return -1;
  if (length < 0 || (length > 0 && !data) || a->n_idx == 0 || a->anum == 0) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  // The last index entry must be an audio chunk of the current track that ends at the write
  // position; any later chunk or duplicated frame fails the check.
  uint8_t* e = a->idx + 16 * (a->n_idx - 1);
  char id[4];
  avi::AudioId(a->aptr, id);
  const uint64_t at = le::U32(e + 8);
  const uint64_t old_len = le::U32(e + 12);
  // Only the current track's audio chunk that ends the file can grow in place.
  if (std::memcmp(e, id, 4) != 0 || at + 8 + Padded(old_len) != a->pos) {
    avi::SetError(AVI_ERR_NOT_PERM);
    return -1;
  }
  const uint64_t new_len = old_len + static_cast<uint64_t>(length);
  // No new index entry is added, so idx1 still holds n_idx entries.
  if (new_len > 0xFFFFFFFFull || at + 8 + Padded(new_len) + 8 + 16 * static_cast<uint64_t>(a->n_idx) > AVI_MAX_SIZE) {
    avi::SetError(AVI_ERR_SIZELIM);
    return -1;
  }
  static const uint8_t zero = 0;
  uint8_t len_field[4];
  le::Put32(len_field, static_cast<uint32_t>(new_len));
  const avi::Piece tail[2] = {{data, static_cast<size_t>(length)}, {&zero, static_cast<size_t>(new_len & 1)}};
  const avi::Piece field{len_field, 4};
  // The data starts at the old end and overwrites an old pad byte. With old_len 5 and 4 bytes
  // more, the data fills at+13 to at+16, a pad goes at at+17 and pos becomes at+18. The length
  // field is written only after the data.
  if (!avi::WriteAt(a->fd, tail, 2, at + 8 + old_len) || !avi::WriteAt(a->fd, &field, 1, at + 4)) {
    avi::SetError(AVI_ERR_WRITE);
    return -1;
  }
  le::Put32(e + 12, static_cast<uint32_t>(new_len));
  if (new_len > a->max_len) a->max_len = static_cast<uint32_t>(new_len);
  a->track[a->aptr].bytes += length;
  a->pos = at + 8 + Padded(new_len);
  return 0;
}

int32_t avi_out_close(avi_out_t* a) {
  if (!a) return -1;
  int32_t r = 0;
  // Only write mode finishes the file; a reader just closes.
  if (a->mode == AVI_MODE_WRITE) r = avi_out_finish(a);
  if (a->fd >= 0 && ::close(a->fd) != 0 && r == 0) {
    avi::SetError(AVI_ERR_CLOSE);
    r = -1;
  }
  std::free(a->idx);
  delete a;
  return r;
}

int32_t avi_out_test_set_position(avi_out_t* a, uint64_t pos) {
  // The JUNK header needs 8 bytes, and chunks must start at even offsets.
  if (!a || a->mode != AVI_MODE_WRITE || pos < a->pos + 8 || pos > AVI_MAX_SIZE || (pos & 1)) return -1;
  // The hole is a JUNK chunk, so that readers walking the chunks step over it.
  uint8_t head[8];
  PutId(head, "JUNK");
  // The hole itself is never written, so the file stays sparse.
  le::Put32(head + 4, static_cast<uint32_t>(pos - a->pos - 8));
  const avi::Piece piece{head, 8};
  if (!avi::WriteAt(a->fd, &piece, 1, a->pos)) return -1;
  a->pos = pos;
  return 0;
}
