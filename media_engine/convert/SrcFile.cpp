/*
 * Wraps one channel of a recording. Open creates the reader and a decoder chosen by the file's
 * HEVC flag, decodes the first picture so its size is known, and in stream copy allocates the copy
 * buffer. ReadNextVideo is the single read path: it passes sound to the callback and either
 * decodes a video frame or copies it with a start code, setting the end and failure flags. Seeks
 * reset state through StartSeek and may leave a copied frame pending, which the next ReadNext
 * hands out instead of reading.
 */
#include "media_engine/convert/SrcFile.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cctype>
#include <cstring>
#include <new>

#include "media_engine/RFile/qor_format.h"
#include "media_engine/decode/FFmpegVideoDecoder.h"
#include "common/BFrameRecord.h"

namespace {

// Compares the last four characters case-insensitively: "clip.QOR" matches ".qor" and "clip.qorx"
// matches "qorx". Paths shorter than four characters never match.
bool EndsWithQor(const char* path) {
  const size_t len = std::strlen(path);
  if (len < 4) return false;
  char tail[5] = {};
  for (size_t i = 0; i < 4; ++i) tail[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[len - 4 + i])));
  return std::strcmp(tail, ".qor") == 0 || std::strcmp(tail, "qorx") == 0;
}

// Copies row by row because the source and destination strides differ; width is in bytes.
void CopyPlane(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride, int32_t width,
               int32_t rows) {
  for (int32_t r = 0; r < rows; ++r)
    std::memcpy(dst + static_cast<int64_t>(r) * dst_stride, src + static_cast<int64_t>(r) * src_stride,
                static_cast<size_t>(width));
}

}  // namespace

CSrcFile::CSrcFile() = default;

CSrcFile::~CSrcFile() { Close(); }

void CSrcFile::Close() {
  delete reader_;
  reader_ = nullptr;
  // The decoder is closed before it is deleted.
  if (decoder_) decoder_->Close();
  delete decoder_;
  decoder_ = nullptr;
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  std::vector<uint8_t>().swap(copy_);
  copy_length_ = 0;
  pending_ = false;
}

int32_t CSrcFile::Open(int32_t channel, const char* path, int32_t decode, const PwdItem_t* passwords,
                       int32_t count) {
  Close();
  ended_ = 0;
  failed_ = 0;
  decode_ = decode;
  current_time_ = 0;
  end_limit_ = 0;
  if (!path) return kRecOpenFailed;
  int32_t result = kRecOpenFailed;
  reader_ = CreateRecFile(channel, path, passwords, count, 1, &result);
  // A success code with no reader is still reported as an open failure.
  if (!reader_) return result == kRecOpenOk ? kRecOpenFailed : result;

  // Every source reports kFrameRate, whatever its file holds.
  frame_rate_ = kFrameRate;
  // The QOR reader opens an unreadable file as an empty one; a conversion refuses it.
  if (EndsWithQor(path)) {
    qor_handle_t* h = nullptr;
    // Only probes the container; the handle is closed at once.
    if (qor_open(&h, path, kQorModeRead) != 0) return kRecOpenFailed;
    qor_close(h);
  }

  reader_->GetInfo(&info_);
  // An hevc value of exactly 1 selects CVDECHis265; any other value selects CVDECHis.
  if (info_.hevc == 1)
    decoder_ = new (std::nothrow) CVDECHis265();
  else
    decoder_ = new (std::nothrow) CVDECHis();
  if (!decoder_) return kRecOpenFailed;
  decoder_->Init();

  if (!decode_) {
    try {
      copy_.assign(kCopyBufferBytes, 0);
    } catch (const std::bad_alloc&) {
      return kRecOpenFailed;
    }
  }
  // The first picture is decoded whatever the mode, so that its size is known; in stream
  // copy it is not kept for writing.
  reader_->SeekFirst();
  ReadUntilVideo(1);
  // Cleared so that no frame counts as copied until a read in the source's own mode.
  copy_length_ = 0;
  return kRecOpenOk;
}

bool CSrcFile::CopyIn(const FramePacket_t* p) {
  // Rejects a negative length, or a non-empty packet without data.
  if (p->length < 0 || (p->length > 0 && !p->data)) return false;
  // The buffer only grows; a smaller frame reuses it.
  if (static_cast<size_t>(p->length) > copy_.size()) {
    try {
      copy_.resize(static_cast<size_t>(p->length));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  if (p->length > 0) std::memcpy(copy_.data(), p->data, static_cast<size_t>(p->length));
  // Recorders store a length or marker where the start code belongs.
  if (p->length >= 4) {
    copy_[0] = 0;
    copy_[1] = 0;
    copy_[2] = 0;
    copy_[3] = 1;
  }
  copy_length_ = p->length;
  copy_key_ = p->kind == kPacketKeyVideo;
  return true;
}

int32_t CSrcFile::ReadNextVideo(int32_t decode) {
  if (!reader_) {
    ended_ = 1;
    return kRecReadEnd;
  }
  for (;;) {
    FramePacket_t* p = nullptr;
    const int32_t r = reader_->ReadFrame(&p);
    if (r != kRecReadOk || !p) {
      ended_ = 1;
      if (r != kRecReadEnd) failed_ = 1;
      // A null packet with an OK code becomes a read failure, so success never comes without a
      // frame.
      return r != kRecReadOk ? r : kRecReadFailed;
    }
    // The 64-bit pts is split into halves for the decoder and the audio callback.
    const uint32_t pts_low = static_cast<uint32_t>(p->pts);
    const uint32_t pts_high = static_cast<uint32_t>(static_cast<uint64_t>(p->pts) >> 32);
    if (p->kind == kPacketKeyVideo || p->kind == kPacketVideo) {
      current_time_ = p->pts;
      int32_t result = 0;
      if (decode) {
        const uint32_t tag = p->kind == kPacketKeyVideo ? kKeyTag : kPictureTag;
        // Without a decoder, the frame counts as dropped.
        result = decoder_ ? decoder_->Decode(tag, p->data, p->length, p->capacity, pts_low, pts_high) : 0;
      } else if (CopyIn(p)) {
        result = 1;
      } else {
        // A frame that cannot be held cannot be written: the source fails here.
        ended_ = 1;
        failed_ = 1;
      }
      // The frame at or past the limit is still taken; the source ends after it.
      if (end_limit_ != 0 && static_cast<uint64_t>(current_time_) >= static_cast<uint64_t>(end_limit_)) ended_ = 1;
      reader_->FreeFrame(p);
      return result;
    }
    // Packets of other kinds are freed and skipped, and the loop reads on.
    if (p->kind == kPacketAudio && audio_callback_) audio_callback_(p->data, p->length, pts_low, pts_high, audio_user_);
    reader_->FreeFrame(p);
  }
}

void CSrcFile::ReadUntilVideo(int32_t decode) {
  // Stops when a frame is taken (1) or the source ends; a frame the decoder drops (0) keeps it
  // reading.
  while (!ended_ && ReadNextVideo(decode) == 0) {
  }
}

bool CSrcFile::NeedsRead(int64_t target) const {
  // Unsigned microsecond compare. Example with target 1,000,000: current 1,150,000 is 150 ms ahead
  // and still reads, while 1,250,000 is 250 ms ahead and waits.
  if (static_cast<uint64_t>(current_time_) <= static_cast<uint64_t>(target)) return true;
  return (static_cast<uint64_t>(current_time_) - static_cast<uint64_t>(target)) / 1000 <= kNearMs;
}

int32_t CSrcFile::ReadNext(int64_t target) {
  // Hands out the frame the seek copied, once, without reading.
  if (pending_) {
    pending_ = false;
    return ended_;
  }
  // A target of 0 always reads.
  if (target != 0 && !NeedsRead(target)) return ended_;
  ReadNextVideo(decode_);
  return ended_;
}

bool CSrcFile::StartSeek() {
  ended_ = reader_ ? 0 : 1;
  failed_ = 0;
  end_limit_ = 0;
  pending_ = false;
  copy_length_ = 0;
  // The key frame the seek lands on is taken even when the decoder took it last (the open
  // decodes the first picture): otherwise a run from the start would lose a picture that a
  // later run keeps.
  if (decoder_) decoder_->ForgetLastFrame();
  return reader_ != nullptr;
}

void CSrcFile::SeekTo(int64_t ms) {
  if (!StartSeek()) return;
  // Converts ms to microseconds past the first pts: 2000 ms seeks to first_pts + 2,000,000.
  reader_->SeekTime(info_.first_pts + ms * 1000, 0);
  ReadUntilVideo(decode_);
  // Only stream copy keeps a landed frame pending; a decoded picture already sits in the decoder.
  pending_ = !decode_ && !ended_ && copy_length_ > 0;
}

void CSrcFile::SetEnd(int64_t ms) {
  // Example: 60000 ms, when that is not the duration, gives first_pts + 60,500,000 us.
  end_limit_ = ms == info_.duration ? 0 : info_.first_pts + ms * 1000 + 500000;
}

void CSrcFile::SeekToPts(int64_t target) {
  if (!StartSeek()) return;
  // A target before the first pts seeks to the start; the offset is rounded down to whole ms.
  const int64_t ms = target >= info_.first_pts ? (target - info_.first_pts) / 1000 : 0;
  reader_->SeekTime(info_.first_pts + ms * 1000, 0);
  ReadUntilVideo(decode_);
  while (!ended_ && current_time_ < target && (target - current_time_) / 1000 >= kNearMs) ReadNextVideo(decode_);
  pending_ = !decode_ && !ended_ && copy_length_ > 0;
}

bool CSrcFile::CopyPicture(uint8_t* y, int32_t y_stride, uint8_t* u, uint8_t* v, int32_t uv_stride, int32_t width,
                           int32_t height) {
  // Without a decoder, or with an empty area, nothing is copied.
  if (!decoder_ || width <= 0 || height <= 0) return false;
  bool copied = false;
  decoder_->WithKeptPicture([&](const uint8_t* py, const uint8_t* pu, const uint8_t* pv, int32_t ys, int32_t uvs,
                                int32_t pw, int32_t ph) {
    if (pw <= 0 || ph <= 0) return;
    // Same size means a plain copy, with chroma planes of (width+1)/2 by (height+1)/2.
    if (pw == width && ph == height) {
      CopyPlane(y, y_stride, py, ys, width, height);
      CopyPlane(u, uv_stride, pu, uvs, (width + 1) / 2, (height + 1) / 2);
      CopyPlane(v, uv_stride, pv, uvs, (width + 1) / 2, (height + 1) / 2);
      copied = true;
      return;
    }
    // A picture whose size changed since the start is scaled into its place.
    scaler_ = sws_getCachedContext(scaler_, pw, ph, AV_PIX_FMT_YUV420P, width, height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    // The cached context is reused while the sizes stay the same. When none can be made, the area
    // is left as it was.
    if (!scaler_) return;
    const uint8_t* const src[3] = {py, pu, pv};
    const int src_stride[3] = {ys, uvs, uvs};
    uint8_t* const dst[3] = {y, u, v};
    const int dst_stride[3] = {y_stride, uv_stride, uv_stride};
    copied = sws_scale(scaler_, src, src_stride, 0, ph, dst, dst_stride) > 0;
  });
  return copied;
}

const uint8_t* CSrcFile::CopyFrame(int32_t* length, bool* key) const {
  if (length) *length = copy_length_;
  if (key) *key = copy_key_;
  // Null only when no copy buffer exists, as in decode mode; the length may be 0.
  return copy_.empty() ? nullptr : copy_.data();
}

void CSrcFile::GetInfo(RecFileInfo_t* out) const {
  if (out) *out = info_;
}

void CSrcFile::GetPictureSize(int32_t* width, int32_t* height) const {
  int32_t w = 0, h = 0;
  // Both sizes are 0 without a decoder.
  if (decoder_) decoder_->GetSize(&w, &h);
  if (width) *width = w;
  if (height) *height = h;
}

void CSrcFile::SetAudioCallBack(SrcAudioCallBack callback, void* user) {
  audio_callback_ = callback;
  audio_user_ = user;
}

int32_t CSrcFile::CaptureBMP(const char* path) { return decoder_ ? decoder_->Snapshot(path) : 1; }

int32_t CSrcFile::ReadFirstGPSInfo(int32_t packets, GpsInfo_t* out) {
  if (!reader_ || !out) return 1;
  // Each frame read here advances the reader, so the call consumes up to `packets` frames.
  for (int32_t i = 0; i < packets; ++i) {
    FramePacket_t* p = nullptr;
    if (reader_->ReadFrame(&p) != kRecReadOk || !p) return 1;
    const bool found = p->kind == kPacketSideData && p->length > 0 &&
                       BFrameGetGps(p->data, static_cast<size_t>(p->length), out);
    reader_->FreeFrame(p);
    if (found) return 0;
  }
  return 1;
}
