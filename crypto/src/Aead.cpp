// SPDX-License-Identifier: Apache-2.0
#include "crypto/Aead.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

#include "crypto/Secure.h"

namespace ravo {
namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Null when the library cannot allocate a context; both callers test for that before using it.
CipherCtx NewCtx() {
  return CipherCtx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

// Keeps every length below INT_MAX so that the casts to int for the EVP calls cannot wrap.
bool Fits(std::size_t size) {
  return size < static_cast<std::size_t>(INT_MAX) - 64;
}

}  // namespace

std::optional<Bytes> AeadSeal(ByteView key, ByteView plaintext, std::string_view context,
                              RandomSource& random) {
  if (key.size() != kAeadKeySize || !Fits(plaintext.size()) || !Fits(context.size()))
    return std::nullopt;
  // Laid out as nonce, then ciphertext of the same length as the plaintext (GCM does not pad),
  // then the tag.
  Bytes out(kAeadNonceSize + plaintext.size() + kAeadTagSize);
  random.Fill(out.data(), kAeadNonceSize);
  CipherCtx ctx = NewCtx();
  int n = 0;
  int total = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(context.data());
  // The nonce just drawn into out is the GCM IV, at the default 12-byte length; the update with a
  // null output feeds the context as associated data only.
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, aad, static_cast<int>(context.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kAeadNonceSize, &n, plaintext.data(),
                        static_cast<int>(plaintext.size())) != 1) {
    Cleanse(out);
    return std::nullopt;
  }
  total = n;
  // The tag goes right after the ciphertext, at nonce size plus plaintext size.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + kAeadNonceSize + total, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kAeadTagSize,
                          out.data() + kAeadNonceSize + plaintext.size()) != 1) {
    Cleanse(out);
    return std::nullopt;
  }
  return out;
}

std::optional<Bytes> AeadOpen(ByteView key, ByteView sealed, std::string_view context) {
  if (key.size() != kAeadKeySize || sealed.size() < kAeadNonceSize + kAeadTagSize ||
      !Fits(sealed.size()) || !Fits(context.size())) {
    return std::nullopt;
  }
  // Cannot underflow: sealed holds at least nonce plus tag, so an empty plaintext gives 0.
  const std::size_t size = sealed.size() - kAeadNonceSize - kAeadTagSize;
  Bytes out(size);
  Bytes tag(sealed.end() - kAeadTagSize, sealed.end());
  CipherCtx ctx = NewCtx();
  int n = 0;
  const auto* aad = reinterpret_cast<const unsigned char*>(context.data());
  // The expected tag must be set before DecryptFinal_ex, which checks it and fails on any
  // mismatch.
  const bool ok =
      ctx &&
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, aad, static_cast<int>(context.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), out.data(), &n, sealed.data() + kAeadNonceSize,
                        static_cast<int>(size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kAeadTagSize, tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &n) == 1;
  if (!ok) {
    // Plaintext decrypted before the tag check failed is wiped, not returned.
    Cleanse(out);
    return std::nullopt;
  }
  return out;
}

}  // namespace ravo
