/*
 * Builds, parses and stores the password file laid out in PasswordFile.h. EncodePasswordFile and
 * DecodePasswordFile turn a record into bytes and back by adding, then subtracting, the key byte
 * by byte. WritePasswordFile writes the encoded bytes to a temporary file and renames it over the
 * target. ReadPasswordFile reads at most one file's worth of bytes and hands them to the decoder.
 * MakePasswordItem builds a record from UTF-8 text before it is encoded.
 */
#include "player/settings/PasswordFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/le_bytes.h"

const char kDefaultScrambleKey[kScrambleKeySize + 1] = "7305918264031758296401857392064815729364";

namespace {

// Loops because write may store fewer bytes than asked; an interrupted call (EINTR) is retried,
// and any other error returns false with part of the data possibly written.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool IsValidScrambleKey(const std::string& key) {
  if (key.size() != kScrambleKeySize) return false;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::vector<uint8_t> EncodePasswordFile(const PwdItem_t* record, const char* key) {
  // Without a record the output is only the 16-byte header; with one it is header plus 40-byte
  // record, 56 bytes. Bytes 4 and 12 stay 0.
  std::vector<uint8_t> out(record ? kPasswordFileSize : kPasswordHeaderSize, 0);
  uint32_t length = 0;
  // length counts text bytes up to the first NUL, capped at the size of the text array when there
  // is no NUL.
  if (record) {
    while (length < sizeof(record->text) && record->text[length] != '\0') ++length;
  }
  le::Put32(&out[0], kPasswordFileKind);
  le::Put32(&out[8], length);
  if (record) {
    std::memcpy(&out[kPasswordHeaderSize], record->text, sizeof(record->text));
    // Only the first length bytes are scrambled, so the zero padding is copied as it is. Example:
    // text byte 0xF0 plus key byte 0x35 gives 0x125, stored as 0x25 in the uint8_t.
    for (uint32_t i = 0; i < length; ++i) {
      out[kPasswordHeaderSize + i] = static_cast<uint8_t>(out[kPasswordHeaderSize + i] + static_cast<uint8_t>(key[i]));
    }
  }
  return out;
}

bool DecodePasswordFile(const uint8_t* data, size_t size, const char* key, PwdItem_t* out) {
  // Input shorter than 56 bytes is rejected, and that includes a header-only file written without
  // a record, so a cleared password reads as no record.
  if (!data || size < kPasswordFileSize || le::U32(data) != kPasswordFileKind) return false;
  uint32_t length = le::U32(data + 8);
  // A stored length beyond the text array is clamped, so unscrambling never runs past it.
  if (length > sizeof(out->text)) length = sizeof(out->text);
  std::memcpy(out->text, data + kPasswordHeaderSize, sizeof(out->text));
  for (uint32_t i = 0; i < length; ++i) {
    out->text[i] = static_cast<char>(static_cast<uint8_t>(out->text[i]) - static_cast<uint8_t>(key[i]));
  }
  // A tampered file must not hand an unterminated text to the libraries.
  out->text[sizeof(out->text) - 1] = '\0';
  return true;
}

bool WritePasswordFile(const std::string& path, const PwdItem_t* record, const char* key) {
  // Only a folder that is not the root is made. For "/a/b/pw" it is "/a/b"; for "/pw" slash is 0
  // and nothing is made.
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = path.substr(0, slash);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) ::mkdir(folder.c_str(), 0700);
  }
  std::string tmp = path + ".XXXXXX";
  // mkostemp replaces the XXXXXX in tmp in place, so tmp then names the created file.
  const int fd = ::mkostemp(&tmp[0], O_CLOEXEC);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  const std::vector<uint8_t> bytes = EncodePasswordFile(record, key);
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  // Every step runs even after an earlier failure, so the descriptor is always closed; ok stays
  // true only if write, fsync and close all succeeded.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // On any failure the temporary file is removed and the old file at path is left as it was.
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool ReadPasswordFile(const std::string& path, const char* key, PwdItem_t* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buf[kPasswordFileSize];
  size_t got = 0;
  // Stops at end of file or on error; a short file leaves got below 56, and the decoder then
  // rejects it.
  while (got < sizeof(buf)) {
    const ssize_t n = ::read(fd, buf + got, sizeof(buf) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return DecodePasswordFile(buf, got, key, out);
}

PwdItem_t MakePasswordItem(const std::string& text) {
  PwdItem_t item{};
  // When the cut lands on a continuation byte (10xxxxxx), n steps back to that character's lead
  // byte, so the character is dropped whole. Example: 35 ASCII bytes then a 2-byte character gives
  // n=36 on its second byte, and n becomes 35.
  size_t n = std::min(text.size(), kPasswordTextMax);
  // Back to the start of a character when the cut falls inside one.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  // item is zero-initialised, so every byte after the n copied ones stays 0 and ends the text.
  std::memcpy(item.text, text.data(), n);
  return item;
}
