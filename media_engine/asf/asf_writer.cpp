// Writing the engine's ASF recordings: a header with up to one video, audio and binary
// stream, fixed-size packets of multiple payloads filled frame after frame, and at the end
// a simple index and the final header. Until ASF_EndWriting the header carries the
// broadcast flag, so a file whose writer was killed reads to its last whole packet.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <random>
#include <vector>

#include "common/le_bytes.h"
#include "media_engine/asf/asf_format.h"
#include "media_engine/asf/asf_lib.h"

using namespace asf;

namespace {

// The video stream object stores one of these as its compression code, chosen by ASF_CreateWriter
// from the caller's video code.
constexpr uint32_t kVideoFourccH264 = 0x34363248;  // "H264"
constexpr uint32_t kVideoFourccHevc = 0x43564548;  // "HEVC"
// Audio format tags by the recording's audio type.
constexpr uint16_t kTagG726 = 0x45;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;

// Packet layout: error correction data (3 bytes), length type flags, property flags,
// padding length (16 bits), send time, duration, payload flags.
constexpr uint32_t kPacketHeaderBytes = 14;
// The 6-bit payload count in the payload flags byte (the reader masks it with 0x3F) can hold at
// most 63, so a packet is flushed once it holds this many payloads.
constexpr uint8_t kLengthTypeFlags = kMultiplePayloads | (2 << 3);  // padding length: 16 bits
// Replicated data length 8 bits, offset 32 bits, object number 8 bits, stream number 8 bits.
constexpr uint8_t kPropertyFlags = 0x5D;
// Stream number, object number, offset, replicated data length, replicated data (object
// size and presentation time), payload length.
constexpr uint32_t kPayloadHeaderBytes = 1 + 1 + 4 + 1 + 8 + 2;
constexpr int kMaxPacketPayloads = 63;
constexpr uint64_t kIndexInterval = 10000000;  // one entry per second
constexpr int64_t kMaxUserData = 1 << 20;

// The largest timestamp whose stored time fits 32 bits.
constexpr int64_t kMaxTimestamp = 0xFFFFFFFFll - kWriterPrerollMs;

// Loops until every byte is written because pwrite may write fewer bytes than asked. An
// interrupted call is retried, and a zero-byte write counts as failure so the loop cannot spin
// forever.
bool WriteAll(int fd, const uint8_t* data, size_t len, int64_t offset) {
  size_t done = 0;
  while (done < len) {
    const ssize_t n =
        ::pwrite(fd, data + done, len - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void PutGuid(std::vector<uint8_t>* out, const uint8_t* guid) { out->insert(out->end(), guid, guid + 16); }
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  uint8_t b[2];
  le::Put16(b, v);
  out->insert(out->end(), b, b + 2);
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  le::Put32(b, v);
  out->insert(out->end(), b, b + 4);
}
void Put64(std::vector<uint8_t>* out, uint64_t v) {
  uint8_t b[8];
  le::Put64(b, v);
  out->insert(out->end(), b, b + 8);
}

// 100 ns units since 1601-01-01.
uint64_t NowFileTime() {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  // Adds the seconds between 1601 and the Unix epoch, then scales seconds and microseconds to 100
  // ns units.
  return (static_cast<uint64_t>(tv.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(tv.tv_usec) * 10u;
}

// One entry per video key frame written, collected in write order and turned into the simple index
// by SimpleIndex.
struct KeyFrame {
  uint32_t presentation;  // ms, preroll included
  uint32_t packet;
  uint16_t packets;  // packets the frame spans
};

}  // namespace

// Holds both the stream setup and the packet being filled. The setup is fixed once
// ASF_BeginWriting writes the first header, because the final header must have the same length to
// overwrite it in place.
struct AsfWriter {
  int fd = -1;
  uint32_t video_fourcc = kVideoFourccH264;
  bool has_video = false, has_audio = false, has_binary = false;
  AsfVideoParam_t video{};
  AsfAudioParam_t audio{};
  std::vector<uint8_t> user_data;
  int32_t stream_count = 0;
  StreamKind kinds[4] = {};
  bool begun = false, failed = false, ended = false;
  uint8_t file_id[16] = {};
  uint64_t created = 0;
  int64_t header_size = 0;

  std::vector<uint8_t> packet;
  // Doubles as the open-packet flag: FlushPacket does nothing at 0, and Write opens a packet
  // whenever it finds 0.
  uint32_t used = 0;  // bytes of the open packet; 0 when none is open
  int payloads = 0;
  uint32_t send_time = 0, last_send_time = 0;
  uint32_t packets_written = 0;
  // Per-stream object counters indexed by stream number 1-3. They are 8 bits wide to match the
  // 8-bit object number field in kPropertyFlags, so they wrap after 256 frames.
  uint8_t object_number[4] = {};
  std::vector<KeyFrame> keys;
  uint32_t last_presentation = 0;  // the latest presentation time written
  // video_gap is the last non-negative step between consecutive video presentation times, capped
  // at 10000 ms. ContentDuration uses it as the length of the final video frame.
  uint32_t last_video = 0, video_gap = 0;
  bool any_video = false;
  uint64_t media_bytes = 0;

  ~AsfWriter() {
    if (fd >= 0) ::close(fd);
  }

  int64_t DataStart() const { return header_size; }
  // Packets sit back to back after the data object's header. This holds only because the header
  // written at the end has exactly the length measured in ASF_BeginWriting.
  int64_t PacketOffset(uint32_t n) const {
    return header_size + kDataObjectHeaderSize + static_cast<int64_t>(n) * kWriterPacketSize;
  }
  uint32_t ContentDuration() const {
    // Up to the end of the latest frame: the last video frame lasts as long as the gap
    // before it.
    return last_presentation + video_gap;
  }

  // `number` indexes kinds, so it must be 1..stream_count. Streams that are neither video nor
  // audio are written as command media and carry the binary stream's user data as their
  // type-specific data.
  std::vector<uint8_t> StreamObject(int32_t number) const {
    std::vector<uint8_t> specific;
    const uint8_t* type = kCommandMedia;
    switch (kinds[number]) {
      case kStreamVideo: {
        type = kVideoMedia;
        Put32(&specific, static_cast<uint32_t>(video.width));
        Put32(&specific, static_cast<uint32_t>(video.height));
        specific.push_back(2);  // reserved flags
        // The 40-byte bitmap header that follows is size, width, height, planes, bits, compression
        // code, image size and four zero 32-bit fields: 4+4+4+2+2+4+4+16 = 40.
        Put16(&specific, 40);   // format data size: the bitmap header
        Put32(&specific, 40);
        Put32(&specific, static_cast<uint32_t>(video.width));
        Put32(&specific, static_cast<uint32_t>(video.height));
        Put16(&specific, 1);   // planes
        Put16(&specific, 24);  // bits per pixel
        Put32(&specific, video_fourcc);
        Put32(&specific, static_cast<uint32_t>(std::max(0, video.width)) * static_cast<uint32_t>(std::max(0, video.height)) * 3u);
        for (int i = 0; i < 4; ++i) Put32(&specific, 0);
        break;
      }
      case kStreamAudio: {
        type = kAudioMedia;
        // The audio type code picks the format: 1 and 2 (and codes below) G.726, 3 A-law,
        // 4 (and codes above) mu-law.
        const int32_t code = audio.audio_type;
        const uint16_t tag = code <= 2 ? kTagG726 : code == 3 ? kTagALaw : kTagMuLaw;
        const uint32_t rate = audio.sample_rate > 0 ? static_cast<uint32_t>(audio.sample_rate) : 8000u;
        uint32_t bytes_per_second = rate;
        uint16_t bits = 8;
        if (tag == kTagG726) {
          // Without a given byte rate, G.726 assumes a quarter of the sample rate. Bits per sample
          // is then byte rate × 8 / rate, kept within 2..5. For example, 8000 Hz and 2000 bytes/s
          // give 16000/8000 = 2.
          bytes_per_second = audio.byte_rate > 0 ? static_cast<uint32_t>(audio.byte_rate) : rate / 4;
          bits = static_cast<uint16_t>(std::clamp<uint64_t>(uint64_t{bytes_per_second} * 8 / rate, 2, 5));
        }
        Put16(&specific, tag);
        Put16(&specific, 1);  // mono
        Put32(&specific, rate);
        Put32(&specific, bytes_per_second);
        Put16(&specific, 1);  // block alignment
        Put16(&specific, bits);
        Put16(&specific, 0);
        break;
      }
      default:
        specific = user_data;
        break;
    }
    std::vector<uint8_t> o;
    PutGuid(&o, kStreamPropertiesObject);
    Put64(&o, static_cast<uint64_t>(kStreamPropertiesMinSize) + specific.size());
    PutGuid(&o, type);
    PutGuid(&o, kNoErrorCorrection);
    Put64(&o, 0);  // time offset
    Put32(&o, static_cast<uint32_t>(specific.size()));
    Put32(&o, 0);
    Put16(&o, static_cast<uint16_t>(number));
    Put32(&o, 0);
    o.insert(o.end(), specific.begin(), specific.end());
    return o;
  }

  // The header object and the data object's header; `final` when the file is finished.
  std::vector<uint8_t> Header(bool final, uint64_t file_size, bool indexed) const {
    // Only field values change with `final`, `file_size` and `indexed`. Every field keeps its
    // width, so the unfinished and final headers are the same length.
    std::vector<uint8_t> children;
    // File properties.
    const uint64_t duration = final ? static_cast<uint64_t>(ContentDuration()) * 10000u : 0;
    const uint64_t data_bytes = static_cast<uint64_t>(packets_written) * kWriterPacketSize;
    PutGuid(&children, kFilePropertiesObject);
    Put64(&children, kFilePropertiesSize);
    children.insert(children.end(), file_id, file_id + 16);
    Put64(&children, final ? file_size : 0);
    Put64(&children, created);
    Put64(&children, final ? packets_written : 0);
    Put64(&children, duration);  // play duration
    Put64(&children, duration);  // send duration
    Put64(&children, kWriterPrerollMs);
    Put32(&children, final ? (indexed ? kFlagSeekable : 0) : kFlagBroadcast);
    Put32(&children, kWriterPacketSize);
    Put32(&children, kWriterPacketSize);
    const uint64_t content_ms = final && ContentDuration() > kWriterPrerollMs ? ContentDuration() - kWriterPrerollMs : 0;
    // Bit rate is data bytes × 8000 / content ms. For example, 1,000,000 bytes over 2000 ms of
    // content gives 4,000,000 bits/s. It is left 0 when the content is no longer than the preroll.
    Put32(&children, content_ms > 0 ? static_cast<uint32_t>(std::min<uint64_t>(data_bytes * 8000u / content_ms, 0xFFFFFFFFu)) : 0);
    for (int32_t n = 1; n <= stream_count; ++n) {
      const std::vector<uint8_t> s = StreamObject(n);
      children.insert(children.end(), s.begin(), s.end());
    }
    // An empty header extension.
    PutGuid(&children, kHeaderExtensionObject);
    Put64(&children, kHeaderExtensionSize);
    PutGuid(&children, kHeaderExtensionReserved);
    Put16(&children, 6);
    Put32(&children, 0);

    std::vector<uint8_t> h;
    PutGuid(&h, kHeaderObject);
    Put64(&h, static_cast<uint64_t>(kHeaderObjectSize) + children.size());
    // The child count is one file properties object, one header extension and one stream
    // properties object per stream.
    Put32(&h, static_cast<uint32_t>(stream_count + 2));
    h.push_back(1);
    h.push_back(2);
    h.insert(h.end(), children.begin(), children.end());
    // The data object's header.
    PutGuid(&h, kDataObject);
    Put64(&h, final ? static_cast<uint64_t>(kDataObjectHeaderSize) + data_bytes : 0);
    h.insert(h.end(), file_id, file_id + 16);
    Put64(&h, final ? packets_written : 0);
    h.push_back(1);
    h.push_back(1);
    return h;
  }

  bool Fail() {
    failed = true;
    return false;
  }

  void OpenPacket(uint32_t presentation) {
    used = kPacketHeaderBytes;
    payloads = 0;
    // Send times never go backwards even when a frame's presentation time does. The reader's
    // binary search over packet send times depends on that order.
    send_time = std::max(presentation, last_send_time);
  }

  // Pads and writes the open packet.
  bool FlushPacket() {
    if (used == 0) return true;
    uint8_t* p = packet.data();
    // Bytes 1-2 are the two error correction data bytes, left zero.
    p[0] = 0x82;  // error correction data: 2 bytes
    p[1] = 0;
    p[2] = 0;
    p[3] = kLengthTypeFlags;
    p[4] = kPropertyFlags;
    // Everything after the payloads is padding. The reader moves its end back by this length, so
    // the zeroed tail is never read as a payload.
    le::Put16(p + 5, static_cast<uint16_t>(kWriterPacketSize - used));
    le::Put32(p + 7, send_time);
    le::Put16(p + 11, 0);
    // Bits 6-7 = 2 make each payload length a 16-bit field, which matches the two length bytes
    // Write stores at offset 15.
    p[13] = static_cast<uint8_t>(0x80 | payloads);  // payload lengths: 16 bits
    std::memset(p + used, 0, kWriterPacketSize - used);
    used = 0;
    if (!WriteAll(fd, p, kWriterPacketSize, PacketOffset(packets_written))) return Fail();
    // last_send_time and the packet count advance only after a successful write. A failed write
    // leaves the file described up to its last good packet.
    last_send_time = send_time;
    ++packets_written;
    return true;
  }

  bool Write(int32_t stream, uint32_t presentation, const uint8_t* payload, uint32_t length, bool key) {
    // Every fragment of a frame carries the same object number. The reader joins fragments by
    // stream, object number, object size and offset.
    const uint8_t number = object_number[stream]++;
    uint32_t first_packet = 0;
    bool first = true;
    for (uint32_t offset = 0; offset < length;) {
      if (used == 0) OpenPacket(presentation);
      // Flushing whenever the header plus a single byte no longer fits means n below is at least
      // 1, so no zero-length payload is written. The continue reopens a fresh packet at the top of
      // the loop.
      if (used + kPayloadHeaderBytes >= kWriterPacketSize || payloads == kMaxPacketPayloads) {
        if (!FlushPacket()) return false;
        continue;
      }
      if (first) {
        // This is the index of the still-open packet, since packets_written counts only flushed
        // ones.
        first_packet = packets_written;
        first = false;
      }
      // A frame larger than the room left is split. Each fragment records its offset within the
      // frame and the whole frame's length as the object size.
      const uint32_t n = std::min(length - offset, kWriterPacketSize - used - kPayloadHeaderBytes);
      uint8_t* p = packet.data() + used;
      p[0] = static_cast<uint8_t>(stream | (key ? kKeyFrameBit : 0));
      p[1] = number;
      le::Put32(p + 2, offset);
      p[6] = 8;
      le::Put32(p + 7, length);
      le::Put32(p + 11, presentation);
      le::Put16(p + 15, static_cast<uint16_t>(n));
      std::memcpy(p + kPayloadHeaderBytes, payload + offset, n);
      used += kPayloadHeaderBytes + n;
      ++payloads;
      offset += n;
    }
    if (key && kinds[stream] == kStreamVideo) {
      // The frame's last fragment sits in the still-open packet numbered packets_written. For
      // example, a frame starting in packet 5 and ending in packet 7 spans 7 - 5 + 1 = 3 packets.
      const uint32_t span = packets_written - first_packet + 1;
      keys.push_back(KeyFrame{presentation, first_packet, static_cast<uint16_t>(std::min<uint32_t>(span, 0xFFFF))});
    }
    if (kinds[stream] == kStreamVideo) {
      if (any_video && presentation >= last_video) video_gap = std::min<uint32_t>(presentation - last_video, 10000);
      last_video = presentation;
      any_video = true;
    }
    last_presentation = std::max(last_presentation, presentation);
    media_bytes += length;
    return true;
  }

  // Returns nothing when no video key frame was written. ASF_EndWriting then skips the index and
  // does not set the seekable flag.
  std::vector<uint8_t> SimpleIndex() const {
    std::vector<uint8_t> o;
    if (keys.empty()) return o;
    // There is one entry for each whole second of presentation time, preroll included, plus one.
    // For example, 4500 ms gives entries for 0..4 s, which is 5 entries.
    const uint32_t entries = ContentDuration() / 1000u + 1u;
    PutGuid(&o, kSimpleIndexObject);
    Put64(&o, static_cast<uint64_t>(kSimpleIndexHeaderSize) + uint64_t{entries} * kSimpleIndexEntrySize);
    o.insert(o.end(), file_id, file_id + 16);
    Put64(&o, kIndexInterval);
    uint16_t most = 0;
    for (const KeyFrame& k : keys) most = std::max(most, k.packets);
    Put32(&o, most);
    Put32(&o, entries);
    // Entry i: the last key frame presented at or before i seconds, else the first.
    size_t k = 0;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint64_t at = uint64_t{i} * 1000u;
      while (k + 1 < keys.size() && keys[k + 1].presentation <= at) ++k;
      Put32(&o, keys[k].packet);
      Put16(&o, keys[k].packets);
    }
    return o;
  }
};

int32_t ASF_CreateWriter(AsfWriter** out, const char* path, int32_t video_code) {
  if (!out) return 1;
  *out = nullptr;
  if (!path || (video_code != kAsfVideoH264 && video_code != kAsfVideoHevc)) return 1;
  AsfWriter* w = new (std::nothrow) AsfWriter();
  if (!w) return 1;
  w->fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (w->fd < 0) {
    delete w;
    return 1;
  }
  w->video_fourcc = video_code == kAsfVideoHevc ? kVideoFourccHevc : kVideoFourccH264;
  std::random_device random;
  // The 16-byte file id is four random 32-bit words. It is written into the file properties, the
  // data object and the index.
  for (int i = 0; i < 16; i += 4) le::Put32(w->file_id + i, random());
  w->created = NowFileTime();
  *out = w;
  return 0;
}

namespace {

// Each kind may be added once and only before ASF_BeginWriting. Streams are numbered 1, 2, 3 in
// the order added, and kinds[0] stays unused.
int32_t AddStream(AsfWriter* w, int32_t* stream, StreamKind kind, bool* has) {
  if (stream) *stream = 0;
  if (!w || w->begun || *has || w->stream_count >= 3) return 1;
  *has = true;
  w->kinds[++w->stream_count] = kind;
  if (stream) *stream = w->stream_count;
  return 0;
}

}  // namespace

int32_t ASF_SetVideoStreamParams(AsfWriter* w, int32_t* stream, const AsfVideoParam_t* params) {
  if (!w || !params) return 1;
  if (AddStream(w, stream, kStreamVideo, &w->has_video) != 0) return 1;
  w->video = *params;
  return 0;
}

int32_t ASF_SetAudioStreamParams(AsfWriter* w, int32_t* stream, const AsfAudioParam_t* params) {
  if (!w || !params) return 1;
  if (AddStream(w, stream, kStreamAudio, &w->has_audio) != 0) return 1;
  w->audio = *params;
  return 0;
}

int32_t ASF_SetBinaryStreamParams(AsfWriter* w, int32_t* stream, const void* user_data, int32_t length) {
  if (!w || length < 0 || length > kMaxUserData || (length > 0 && !user_data)) return 1;
  if (AddStream(w, stream, kStreamBinary, &w->has_binary) != 0) return 1;
  const uint8_t* bytes = static_cast<const uint8_t*>(user_data);
  w->user_data.assign(bytes, bytes + length);
  return 0;
}

int32_t ASF_BeginWriting(AsfWriter* w) {
  if (!w || w->begun) return 1;
  w->begun = true;
  const std::vector<uint8_t> header = w->Header(false, 0, false);
  // Without the data object's header, the first header's size is where the data object starts, and
  // PacketOffset counts from there.
  w->header_size = static_cast<int64_t>(header.size()) - kDataObjectHeaderSize;
  w->packet.assign(kWriterPacketSize, 0);
  if (!WriteAll(w->fd, header.data(), header.size(), 0)) {
    w->Fail();
    return 1;
  }
  return 0;
}

int32_t ASF_WriteFrame(AsfWriter* w, int32_t stream, uint32_t ms_low, uint32_t ms_high, const uint8_t* payload,
                       int32_t length, int32_t key) {
  if (!w || !w->begun || w->ended || w->failed) return 1;
  if (stream < 1 || stream > w->stream_count || !payload || length <= 0) return 1;
  const int64_t t = static_cast<int64_t>((static_cast<uint64_t>(ms_high) << 32) | ms_low);
  // t is negative when ms_high has its top bit set. Above kMaxTimestamp, the time plus preroll
  // would not fit the 32-bit presentation field.
  if (t < 0 || t > kMaxTimestamp) return 1;
  const uint32_t presentation = static_cast<uint32_t>(t + kWriterPrerollMs);
  return w->Write(stream, presentation, payload, static_cast<uint32_t>(length), key != 0) ? 0 : 1;
}

int32_t ASF_EndWriting(AsfWriter* w) {
  if (!w || !w->begun || w->ended) return 1;
  w->ended = true;
  if (!w->failed) w->FlushPacket();
  // What reached the file is described even after a failed write; the result still says
  // the file is not whole.
  const int64_t data_end = w->PacketOffset(w->packets_written);
  std::vector<uint8_t> index;
  if (!w->failed) index = w->SimpleIndex();
  if (!index.empty() && !WriteAll(w->fd, index.data(), index.size(), data_end)) {
    w->Fail();
    index.clear();
  }
  const uint64_t file_size = static_cast<uint64_t>(data_end) + index.size();
  const std::vector<uint8_t> header = w->Header(true, file_size, !index.empty());
  if (!WriteAll(w->fd, header.data(), header.size(), 0)) w->Fail();
  // Cuts the file at the end of the data or index, dropping any bytes written beyond it.
  if (::ftruncate(w->fd, static_cast<off_t>(file_size)) != 0) w->Fail();
  return w->failed ? 1 : 0;
}

int32_t ASF_DestroyWriter(AsfWriter* w) {
  if (!w) return 1;
  int32_t result = 0;
  if (w->fd >= 0 && ::close(w->fd) != 0) result = 1;
  // The descriptor is cleared so the destructor does not close it a second time.
  w->fd = -1;
  delete w;
  return result;
}
