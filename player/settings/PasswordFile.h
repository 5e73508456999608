// The password file: a 16-byte header (kind 0x99776655, 0, text length, 0, little-endian)
// and, when a password is stored, one 40-byte record whose first `length` bytes are
// scrambled by adding the key's byte at the same position, modulo 256.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media_engine/api/Vorpex.h"

// One stored password (PwdItem_t, the engine's record): NUL-terminated text of at most 36
// bytes, zero-filled.
static_assert(sizeof(PwdItem_t) == 40, "PwdItem_t is 40 bytes");

constexpr uint32_t kPasswordFileKind = 0x99776655u;
constexpr size_t kPasswordHeaderSize = 16;
constexpr size_t kPasswordFileSize = kPasswordHeaderSize + sizeof(PwdItem_t);
constexpr size_t kScrambleKeySize = 40;

// The scrambling key every build uses unless the settings name another.
extern const char kDefaultScrambleKey[kScrambleKeySize + 1];

// True when the text is a usable key: exactly 40 decimal digits.
bool IsValidScrambleKey(const std::string& key);

// The file's bytes: the header alone without a record, else header and scrambled record.
std::vector<uint8_t> EncodePasswordFile(const PwdItem_t* record, const char* key);
// True when the bytes hold a record of our kind; *out then holds the plain record, its
// last byte forced to 0 so it always ends as a text.
bool DecodePasswordFile(const uint8_t* data, size_t size, const char* key, PwdItem_t* out);

// Writes the file through a temporary file renamed over it, readable by the owner only;
// creates the file's folder when missing. False when nothing could be written.
bool WritePasswordFile(const std::string& path, const PwdItem_t* record, const char* key);
// True when the file holds a record (see DecodePasswordFile).
bool ReadPasswordFile(const std::string& path, const char* key, PwdItem_t* out);

// Longest password text a record keeps, in bytes.
constexpr size_t kPasswordTextMax = 36;
// A zeroed record holding the UTF-8 text, cut to at most 36 bytes without splitting a
// character.
PwdItem_t MakePasswordItem(const std::string& text);
