// A small walk over an AVI file's header list, for what recorders keep there beside the
// stream descriptions: the 'avih' data and the first other chunk of the list (a
// recorder's own block with its IO names). Every chunk size is checked against its list.
#pragma once
#include <cstddef>
#include <cstdint>

namespace avi_header {

constexpr size_t kAreaSize = 472;
constexpr size_t kMainHeaderBytes = 56;  // 'avih' data at 0
constexpr size_t kExtraOffset = 184;     // the other chunk's first bytes
constexpr size_t kExtraBytes = 288;
// The 'avih' data's second reserved word: at least 288 when the extra chunk holds names.
constexpr size_t kNamesMarkerOffset = 44;
constexpr uint32_t kNamesMarkerMin = 288;
constexpr size_t kNamesOffset = 312;  // eight names of 16 bytes, 20 apart
constexpr size_t kNameStride = 20;
constexpr size_t kNameBytes = 16;
// Bytes of the file's start the walk looks at.
constexpr size_t kWalkBytes = 64 * 1024;

// Fills area (zeroed first): bytes 0-55 with the 'avih' data, 184-471 with the first 288
// bytes of the first chunk of the 'hdrl' list that is not 'avih', a list or 'JUNK'; zeros
// where a part is absent or short. False when the bytes do not begin a RIFF AVI file with
// a header list.
bool Walk(const uint8_t* bytes, size_t length, uint8_t area[kAreaSize]);

}  // namespace avi_header
