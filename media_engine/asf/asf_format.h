// ASF objects as this library reads and writes them: the GUIDs it knows, the fixed sizes of
// the objects it parses and the bit fields of a data packet's parsing information. All
// numbers in an ASF file are little-endian.
#pragma once
#include <cstdint>
#include <cstring>

namespace asf {

using Guid = uint8_t[16];

// GUIDs as they lie in the file (the first three groups little-endian).
extern const Guid kHeaderObject;
extern const Guid kDataObject;
extern const Guid kSimpleIndexObject;
extern const Guid kFilePropertiesObject;
extern const Guid kStreamPropertiesObject;
extern const Guid kHeaderExtensionObject;
extern const Guid kHeaderExtensionReserved;
extern const Guid kVideoMedia;
extern const Guid kAudioMedia;
extern const Guid kCommandMedia;
extern const Guid kBinaryMedia;
extern const Guid kNoErrorCorrection;

inline bool SameGuid(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

constexpr int64_t kObjectHeaderSize = 24;       // GUID and 64-bit size
constexpr int64_t kHeaderObjectSize = 30;       // plus count and two reserved bytes
constexpr int64_t kFilePropertiesSize = 104;
constexpr int64_t kStreamPropertiesMinSize = 78;
constexpr int64_t kHeaderExtensionSize = 46;    // with no extension data
constexpr int64_t kDataObjectHeaderSize = 50;
constexpr int64_t kSimpleIndexHeaderSize = 56;
constexpr int64_t kSimpleIndexEntrySize = 6;

// File Properties flags.
constexpr uint32_t kFlagBroadcast = 0x1;  // sizes, counts and durations are not valid yet
constexpr uint32_t kFlagSeekable = 0x2;

// Stream kinds this library tells apart.
enum StreamKind : uint8_t { kStreamNone = 0, kStreamVideo, kStreamAudio, kStreamBinary, kStreamOther };

constexpr int kMaxStreams = 128;  // stream numbers are 7 bits; 0 is not a stream

// Payload parsing information.
constexpr uint8_t kErrorCorrectionPresent = 0x80;
constexpr uint8_t kMultiplePayloads = 0x01;
constexpr uint8_t kKeyFrameBit = 0x80;

// A field of "length type" n takes 0, 1, 2 or 4 bytes.
inline int FieldBytes(unsigned type) { return type == 3 ? 4 : static_cast<int>(type); }

// Timestamps the library hands out lie this far above the file's presentation times less
// its preroll: the first frame of a file written from time 0 reads as 10,000 ms.
constexpr int64_t kTimeOffsetMs = 10000;
// The preroll the writer gives its files; stored times are the writer's timestamp plus it.
constexpr int64_t kWriterPrerollMs = 10000;
// The writer's fixed data packet size.
constexpr uint32_t kWriterPacketSize = 32768;
// Largest packet size a reader accepts, and the largest object it assembles.
constexpr uint32_t kMaxPacketSize = 4u << 20;
constexpr int64_t kMaxObjectBytes = 64 << 20;
// Largest header object a reader loads.
constexpr int64_t kMaxHeaderBytes = 16 << 20;

}  // namespace asf
