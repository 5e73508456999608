// The AVI module's error code and texts, its transfers, and the getters of a state.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "media_engine/avi/avi_internal.h"
#include "media_engine/avi/avi_out.h"

// The module's last error code, shared by all threads; Code() reads values outside
// 0..AVI_ERR_UNKNOWN as unknown.
std::atomic<int32_t> avi_out_error{AVI_ERR_NONE};

namespace {

// errno as it stood when the last error was set.
std::atomic<int> g_system_error{0};

// Indexed by error code; Code() keeps the index within 0..AVI_ERR_UNKNOWN.
const char* const kTexts[] = {
    "avilib - No Error",
    "avilib - AVI file size limit reached",
    "avilib - Error opening AVI file",
    "avilib - Error reading from AVI file",
    "avilib - Error writing to AVI file",
    "avilib - Error writing index (file may still be useable)",
    "avilib - Error closing AVI file",
    "avilib - Operation (read/write) not permitted",
    "avilib - Out of memory (malloc failed)",
    "avilib - Not an AVI file",
    "avilib - AVI file has no header list (corrupted?)",
    "avilib - AVI file has no MOVI list (corrupted?)",
    "avilib - AVI file has no video data",
    "avilib - operation needs an index",
    "avilib - Unkown Error",
};

int32_t Code() {
  const int32_t code = avi_out_error.load();
  return code < 0 || code > AVI_ERR_UNKNOWN ? AVI_ERR_UNKNOWN : code;
}

// Only codes from AVI_ERR_OPEN to AVI_ERR_CLOSE add a system reason to their text.
bool HasSystemReason(int32_t code) { return code >= AVI_ERR_OPEN && code <= AVI_ERR_CLOSE; }

const avi_track_t* Current(const avi_out_t* a) {
  // No tracks, or a selected index out of range, gives no track.
  if (!a || a->anum == 0 || a->aptr < 0 || a->aptr >= a->anum) return nullptr;
  return &a->track[a->aptr];
}

}  // namespace

namespace avi {

void SetError(int32_t code) {
  // errno is saved before anything else can change it, so the text later reports this failure's
  // reason.
  g_system_error.store(errno);
  avi_out_error.store(code);
}

int SystemError() { return g_system_error.load(); }

// Reads exactly len bytes at off without moving the file offset. EINTR retries and short reads
// continue; an error or end of file returns false.
bool ReadAt(int fd, void* buf, size_t len, uint64_t off) {
  size_t done = 0;
  while (done < len) {
    const ssize_t r = pread(fd, static_cast<uint8_t*>(buf) + done, len - done, static_cast<off_t>(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace avi

const char* avi_out_strerror() {
  // One buffer per thread: a text handed out is not rewritten by another thread's call.
  thread_local char text[256];
  const int32_t code = Code();
  if (!HasSystemReason(code)) return kTexts[code];
  char reason[128];
  const int err = avi::SystemError();
  // The returned pointer is used, since the GNU form of strerror_r may return a fixed text instead
  // of filling reason.
  const char* why = strerror_r(err, reason, sizeof reason);
  // For example, the open error with ENOENT reads "avilib - Error opening AVI file - No such file
  // or directory".
  std::snprintf(text, sizeof text, "%s - %s", kTexts[code], why);
  return text;
}

void avi_out_print_error(const char* text) {
  const int32_t code = Code();
  // A null text prints an empty prefix; a system reason follows on its own line.
  std::fprintf(stderr, "%s: %s\n", text ? text : "", kTexts[code]);
  if (HasSystemReason(code)) {
    char reason[128];
    std::fprintf(stderr, "REASON: %s\n", strerror_r(avi::SystemError(), reason, sizeof reason));
  }
}

// Each getter gives 0, or an empty name, for a null handle.
int32_t avi_out_video_width(const avi_out_t* a) { return a ? a->width : 0; }
int32_t avi_out_video_height(const avi_out_t* a) { return a ? a->height : 0; }
double avi_out_frame_rate(const avi_out_t* a) { return a ? a->fps : 0; }
const char* avi_out_video_compressor(const avi_out_t* a) { return a ? a->compressor : ""; }
int32_t avi_out_video_frames(const avi_out_t* a) { return a ? a->video_frames : 0; }
int32_t avi_out_audio_tracks(const avi_out_t* a) { return a ? a->anum : 0; }
int32_t avi_out_get_audio_track(const avi_out_t* a) { return a ? a->aptr : 0; }
// Audio getters read the track chosen by aptr and give 0 when there is none.
int32_t avi_out_audio_channels(const avi_out_t* a) { return Current(a) ? Current(a)->channels : 0; }
int32_t avi_out_audio_bits(const avi_out_t* a) { return Current(a) ? Current(a)->bits : 0; }
int32_t avi_out_audio_format(const avi_out_t* a) { return Current(a) ? Current(a)->format : 0; }
int32_t avi_out_audio_rate(const avi_out_t* a) { return Current(a) ? Current(a)->rate : 0; }
int32_t avi_out_audio_bit_rate(const avi_out_t* a) { return Current(a) ? Current(a)->bit_rate : 0; }
int64_t avi_out_audio_bytes(const avi_out_t* a) { return Current(a) ? Current(a)->bytes : 0; }
uint32_t avi_out_max_video_chunk(const avi_out_t* a) { return a ? a->max_len : 0; }
uint64_t avi_out_bytes_written(const avi_out_t* a) { return a ? a->pos : 0; }

uint64_t avi_out_bytes_remain(const avi_out_t* a) {
  if (!a) return 0;
  // Counts the room the index still needs: an 8-byte header and 16 bytes per entry. Example: pos
  // 1000 with 10 entries uses 1168.
  const uint64_t used = a->pos + 8 + 16 * static_cast<uint64_t>(a->n_idx);
  return used >= AVI_MAX_SIZE ? 0 : AVI_MAX_SIZE - used;
}
