/*
 * Parses an ASF header object, a data object header and a simple index from bytes already in
 * memory, checking each size before reading through it. ParseHeader walks the child objects after
 * the 30-byte header object. It keeps the first file properties object and passes each stream
 * properties object to ParseStreamProperties, which fills the stream table by stream number and
 * records the first video, audio and binary stream.
 */
#include "media_engine/asf/asf_header.h"

#include "common/le_bytes.h"

namespace asf {

namespace {

// Stream properties: kind, number and what the reader needs of the type-specific data.
void ParseStreamProperties(const uint8_t* bytes, int64_t object_start, int64_t object_size, HeaderInfo* out) {
  if (object_size < kStreamPropertiesMinSize) return;
  const uint8_t* o = bytes + object_start;
  const uint32_t specific_length = le::U32(o + 64);
  const uint32_t correction_length = le::U32(o + 68);
  const int32_t number = le::U16(o + 72) & 0x7F;
  if (number == 0) return;
  // The type-specific and error-correction data must fit after the 78 fixed bytes: an object of
  // 100 bytes allows at most 22 bytes for the two together.
  if (static_cast<int64_t>(specific_length) + correction_length > object_size - kStreamPropertiesMinSize) return;
  StreamDesc& s = out->streams[number];
  if (s.kind != kStreamNone) return;  // the first description of a number holds
  const uint8_t* specific = o + kStreamPropertiesMinSize;
  s.specific_offset = static_cast<uint32_t>(object_start + kStreamPropertiesMinSize);
  s.specific_length = specific_length;
  const uint8_t* type = o + 24;
  if (SameGuid(type, kVideoMedia)) {
    s.kind = kStreamVideo;
    // Encoded width and height, flags, format size, then a bitmap header.
    if (specific_length >= 11 + 20) {
      s.width = le::I32(specific);
      s.height = le::I32(specific + 4);
      // The bitmap header starts 11 bytes into the type-specific data, and its compression code is
      // 16 bytes into that header.
      s.fourcc = le::U32(specific + 11 + 16);
    }
    if (out->video_stream == 0) out->video_stream = number;
  } else if (SameGuid(type, kAudioMedia)) {
    s.kind = kStreamAudio;
    if (specific_length >= 2) s.format_tag = le::U16(specific);
    if (out->audio_stream == 0) out->audio_stream = number;
  } else if (SameGuid(type, kCommandMedia) || SameGuid(type, kBinaryMedia)) {
    s.kind = kStreamBinary;
    if (out->binary_stream == 0) {
      out->binary_stream = number;
      // Only the first binary stream supplies the user data; later binary streams are still
      // described but leave it unchanged.
      out->user_data.assign(specific, specific + specific_length);
    }
  } else {
    s.kind = kStreamOther;
  }
}

}  // namespace

bool ParseHeader(const uint8_t* bytes, int64_t length, HeaderInfo* out) {
  *out = HeaderInfo();
  if (!bytes || length < kHeaderObjectSize || !SameGuid(bytes, kHeaderObject)) return false;
  const uint64_t declared = le::U64(bytes + 16);
  // The declared size must lie within the bytes supplied, so every later read stays inside the
  // buffer.
  if (declared < static_cast<uint64_t>(kHeaderObjectSize) || declared > static_cast<uint64_t>(length)) return false;
  const int64_t end = static_cast<int64_t>(declared);
  bool have_properties = false;
  for (int64_t pos = kHeaderObjectSize; pos < end;) {
    // Each child needs room for its 24-byte GUID and size before its size is read.
    if (end - pos < kObjectHeaderSize) return false;
    const uint64_t size = le::U64(bytes + pos + 16);
    // A size of at least 24 always moves pos forward, so the loop ends. A size within end - pos
    // keeps the child inside the header.
    if (size < static_cast<uint64_t>(kObjectHeaderSize) || size > static_cast<uint64_t>(end - pos)) return false;
    const uint8_t* o = bytes + pos;
    if (SameGuid(o, kFilePropertiesObject) && !have_properties) {
      if (size < static_cast<uint64_t>(kFilePropertiesSize)) return false;
      out->file_size = le::U64(o + 40);
      out->packets = le::U64(o + 56);
      out->play_duration = le::U64(o + 64);
      out->preroll_ms = le::U64(o + 80);
      out->flags = le::U32(o + 88);
      const uint32_t min_packet = le::U32(o + 92), max_packet = le::U32(o + 96);
      // Packets must have one fixed size: a minimum and maximum of 32768 pass, while 0 or unequal
      // values reject the header.
      if (min_packet != max_packet || min_packet == 0 || min_packet > kMaxPacketSize) return false;
      out->packet_size = min_packet;
      have_properties = true;
    } else if (SameGuid(o, kStreamPropertiesObject)) {
      ParseStreamProperties(bytes, pos, static_cast<int64_t>(size), out);
    }
    pos += static_cast<int64_t>(size);
  }
  if (!have_properties) return false;
  out->header_size = end;
  return true;
}

bool ParseDataObject(const uint8_t* bytes, int64_t length, DataObjectInfo* out) {
  *out = DataObjectInfo();
  if (!bytes || length < kDataObjectHeaderSize || !SameGuid(bytes, kDataObject)) return false;
  out->size = le::U64(bytes + 16);
  out->packets = le::U64(bytes + 40);
  return true;
}

bool ParseSimpleIndex(const uint8_t* bytes, int64_t length, SimpleIndex* out) {
  *out = SimpleIndex();
  if (!bytes || length < kSimpleIndexHeaderSize || !SameGuid(bytes, kSimpleIndexObject)) return false;
  const uint64_t size = le::U64(bytes + 16);
  const uint64_t interval = le::U64(bytes + 40);
  const uint32_t count = le::U32(bytes + 52);
  if (interval == 0 || count == 0) return false;
  // The product is computed in 64 bits, so a 32-bit count cannot overflow it; 10 entries need 56 +
  // 60 = 116 bytes.
  const uint64_t needed = static_cast<uint64_t>(kSimpleIndexHeaderSize) + static_cast<uint64_t>(count) * 6u;
  if (size < needed || needed > static_cast<uint64_t>(length)) return false;
  out->interval = interval;
  out->packets.resize(count);
  // Only the first four bytes of each six-byte entry, the packet number, are read.
  for (uint32_t i = 0; i < count; ++i) out->packets[i] = le::U32(bytes + kSimpleIndexHeaderSize + 6 * i);
  return true;
}

}  // namespace asf
