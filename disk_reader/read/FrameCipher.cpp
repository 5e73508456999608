#include "disk_reader/read/FrameCipher.h"

#include <climits>
#include <openssl/evp.h>

namespace trevask {

FrameCipher::~FrameCipher() { EVP_CIPHER_CTX_free(ctx_); }

bool FrameCipher::Init(const uint8_t key[kKeySize]) {
  EVP_CIPHER_CTX_free(ctx_);
  ctx_ = EVP_CIPHER_CTX_new();
  if (!ctx_) return false;
  if (EVP_DecryptInit_ex(ctx_, EVP_aes_256_ecb(), nullptr, key, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1) {
    EVP_CIPHER_CTX_free(ctx_);
    ctx_ = nullptr;
    return false;
  }
  return true;
}

bool FrameCipher::DecryptInPlace(uint8_t* data, size_t len) {
  if (!ctx_) return false;
  size_t whole = len / 16 * 16;
  // ECB keeps no state between blocks, so the payload can be fed in slices that fit an int.
  constexpr size_t kSlice = size_t(INT_MAX) / 16 * 16;
  while (whole > 0) {
    const size_t n = whole < kSlice ? whole : kSlice;
    int out_len = 0;
    if (EVP_DecryptUpdate(ctx_, data, &out_len, data, int(n)) != 1 || size_t(out_len) != n) return false;
    data += n;
    whole -= n;
  }
  return true;
}

}  // namespace trevask
