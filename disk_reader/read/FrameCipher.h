// AES-256-ECB decryption of enciphered video payloads: whole 16-byte blocks are deciphered
// in place, a trailing partial block stays as stored.
#pragma once
#include <cstddef>
#include <cstdint>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace trevask {

class FrameCipher {
 public:
  static constexpr size_t kKeySize = 32;

  FrameCipher() = default;
  ~FrameCipher();
  FrameCipher(const FrameCipher&) = delete;
  FrameCipher& operator=(const FrameCipher&) = delete;

  // Sets up decryption with a 256-bit key; false when the cipher is unavailable.
  bool Init(const uint8_t key[kKeySize]);
  // Deciphers the first (len / 16) * 16 bytes in place; false when the cipher fails (the
  // bytes are then left as they were).
  bool DecryptInPlace(uint8_t* data, size_t len);

 private:
  EVP_CIPHER_CTX* ctx_ = nullptr;
};

}  // namespace trevask
