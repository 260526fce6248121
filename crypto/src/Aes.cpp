// SPDX-License-Identifier: Apache-2.0
#include "crypto/Aes.h"

#include <openssl/evp.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace ravo {

// One EVP context in ECB mode without padding does exactly one block per update; chaining is
// done here because the store format's partial-block rules are not those of any standard mode.
struct AesCipher::Schedule {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  bool encrypt = true;
  ~Schedule() { EVP_CIPHER_CTX_free(ctx); }
};

AesCipher::AesCipher() = default;
AesCipher::~AesCipher() = default;

namespace {

// ECB for the block operations, CBC for the whole-record ones.
const EVP_CIPHER* AesFor(int bits, bool cbc) {
  switch (bits) {
    case 128:
      return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 192:
      return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 256:
      return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

}  // namespace

int AesCipher::SetEncryptKey(const std::uint8_t* key, int bits) {
  return SetKey(key, bits, true);
}

int AesCipher::SetDecryptKey(const std::uint8_t* key, int bits) {
  return SetKey(key, bits, false);
}

int AesCipher::SetKey(const std::uint8_t* key, int bits, bool encrypt) {
  if (key == nullptr)
    return -1;
  const EVP_CIPHER* cipher = AesFor(bits, false);
  if (cipher == nullptr)
    return -2;
  auto fresh = std::make_unique<Schedule>();
  if (fresh->ctx == nullptr ||
      EVP_CipherInit_ex(fresh->ctx, cipher, nullptr, key, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(fresh->ctx, 0) != 1) {
    std::abort();
  }
  fresh->encrypt = encrypt;
  schedule_ = std::move(fresh);
  return 0;
}

namespace {

void RunBlock(EVP_CIPHER_CTX* ctx, const std::uint8_t* in, std::uint8_t* out) {
  std::uint8_t block[kAesBlockSize];
  int written = 0;
  if (EVP_CipherUpdate(ctx, block, &written, in, static_cast<int>(kAesBlockSize)) != 1 ||
      written != static_cast<int>(kAesBlockSize)) {
    std::abort();
  }
  std::memcpy(out, block, kAesBlockSize);
}

}  // namespace

void AesCipher::EncryptBlock(const std::uint8_t in[kAesBlockSize],
                             std::uint8_t out[kAesBlockSize]) const {
  if (!schedule_ || !schedule_->encrypt)
    std::abort();
  RunBlock(schedule_->ctx, in, out);
}

void AesCipher::DecryptBlock(const std::uint8_t in[kAesBlockSize],
                             std::uint8_t out[kAesBlockSize]) const {
  if (!schedule_ || schedule_->encrypt)
    std::abort();
  RunBlock(schedule_->ctx, in, out);
}

void AesCbcCrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size, const AesCipher& key,
                 std::uint8_t iv[kAesBlockSize], AesDirection direction) {
  std::uint8_t block[kAesBlockSize];
  std::size_t pos = 0;
  if (direction == AesDirection::kEncrypt) {
    for (; pos < size; pos += kAesBlockSize) {
      const std::size_t r = size - pos < kAesBlockSize ? size - pos : kAesBlockSize;
      // A short tail is XORed over the chaining value, which is zero padding of the plaintext.
      std::memcpy(block, iv, kAesBlockSize);
      for (std::size_t i = 0; i < r; ++i)
        block[i] ^= in[pos + i];
      key.EncryptBlock(block, out + pos);
      std::memcpy(iv, out + pos, kAesBlockSize);
    }
    return;
  }
  std::uint8_t cipherBlock[kAesBlockSize];
  for (; pos < size; pos += kAesBlockSize) {
    const std::size_t r = size - pos < kAesBlockSize ? size - pos : kAesBlockSize;
    // Saved first: in and out may be the same buffer.
    std::memcpy(cipherBlock, in + pos, kAesBlockSize);
    key.DecryptBlock(cipherBlock, block);
    for (std::size_t i = 0; i < kAesBlockSize; ++i)
      block[i] ^= iv[i];
    if (r == kAesBlockSize || in != out) {
      std::memcpy(out + pos, block, r);
    } else {
      // Same buffer, partial tail: the plaintext bytes, then the rest of the ciphertext block.
      std::memcpy(out + pos, block, r);
      std::memcpy(out + pos + r, cipherBlock + r, kAesBlockSize - r);
    }
    std::memcpy(iv, cipherBlock, kAesBlockSize);
  }
}

struct AesCbcCipher::Context {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

AesCbcCipher::AesCbcCipher() = default;
AesCbcCipher::~AesCbcCipher() = default;

int AesCbcCipher::SetKey(const std::uint8_t* key, int bits, AesDirection direction) {
  if (key == nullptr)
    return -1;
  const EVP_CIPHER* cipher = AesFor(bits, true);
  if (cipher == nullptr)
    return -2;
  auto fresh = std::make_unique<Context>();
  const int encrypt = direction == AesDirection::kEncrypt ? 1 : 0;
  if (fresh->ctx == nullptr ||
      EVP_CipherInit_ex(fresh->ctx, cipher, nullptr, key, nullptr, encrypt) != 1 ||
      EVP_CIPHER_CTX_set_padding(fresh->ctx, 0) != 1) {
    std::abort();
  }
  context_ = std::move(fresh);
  return 0;
}

void AesCbcCipher::Crypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size,
                         const std::uint8_t iv[kAesBlockSize]) const {
  if (!context_ || size % kAesBlockSize != 0 || size > static_cast<std::size_t>(INT_MAX))
    std::abort();
  // Only the IV is set again: the key schedule stays as SetKey made it.
  int written = 0;
  if (EVP_CipherInit_ex(context_->ctx, nullptr, nullptr, nullptr, iv, -1) != 1 ||
      EVP_CipherUpdate(context_->ctx, out, &written, in, static_cast<int>(size)) != 1 ||
      written != static_cast<int>(size)) {
    std::abort();
  }
}

}  // namespace ravo
