// SPDX-License-Identifier: Apache-2.0
#include "crypto/Rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstring>
#include <vector>

#include "crypto/Random.h"
#include "crypto/Secure.h"
#include "crypto/Sha.h"

namespace ravo {
namespace {

// BN_clear_free wipes a number's digits before freeing it.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// Far beyond any real key; keeps the lengths within the library's int.
constexpr std::size_t kMaxKeyBytes = 2048;

// MGF1 with SHA-1: SHA-1(seed || counter) for counter 0, 1, ... XORed over `out`.
void XorMgf1(const std::uint8_t* seed, std::size_t seedSize, std::uint8_t* out,
             std::size_t outSize) {
  Sha1 sha;
  std::uint8_t digest[kSha1Size];
  // The counter is appended big-endian; Final restarts the Sha1 object, so one object serves every
  // counter. For outSize 107, six digests are made and only 7 bytes of the last one are used.
  for (std::uint32_t counter = 0, done = 0; done < outSize; ++counter) {
    const std::uint8_t c[4] = {
        static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
        static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
    sha.Update(seed, seedSize);
    sha.Update(c, sizeof c);
    sha.Final(digest);
    for (std::size_t i = 0; i < kSha1Size && done < outSize; ++i, ++done)
      out[done] ^= digest[i];
  }
  Cleanse(digest, sizeof digest);
}

}  // namespace

// Returns k, the modulus length in bytes, after writing k bytes of ciphertext to out, or -1 on bad
// input or any library failure; n and e are big-endian unsigned numbers.
int RsaOaepEncrypt(ByteView message, ByteView n, ByteView e, RandomSource& random,
                   std::uint8_t* out, std::size_t outCapacity) {
  if (out == nullptr || n.size() > kMaxKeyBytes || e.size() > kMaxKeyBytes)
    return -1;
  BnPtr bnN(BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr));
  BnPtr bnE(BN_bin2bn(e.data(), static_cast<int>(e.size()), nullptr));
  if (!bnN || !bnE)
    return -1;
  // An exponent of 0 turns every message into 1 and an exponent of 1 sends the encoded message
  // in the clear; neither is an encryption the server could undo or the nonce could survive.
  if (BN_is_zero(bnE.get()) || BN_is_one(bnE.get()))
    return -1;
  const std::size_t k = static_cast<std::size_t>(BN_num_bytes(bnN.get()));
  // OAEP with SHA-1 costs 2 * 20 + 2 = 42 bytes: a 128-byte modulus takes messages of at most 86
  // bytes.
  if (k < 42 || message.size() > k - 42 || outCapacity < k)
    return -1;

  // The encoded message is 0x00, a 20-byte seed, then db: the label hash, zeros, 0x01 and the
  // message. With k = 128 and an 86-byte message, dbSize is 107 and the 0x01 lands at db[20],
  // right after the hash.
  std::vector<std::uint8_t> em(k, 0);
  std::uint8_t* seed = em.data() + 1;
  std::uint8_t* db = em.data() + 1 + kSha1Size;
  const std::size_t dbSize = k - 1 - kSha1Size;
  Sha1Digest("", 0, db);  // hash of the empty label
  db[dbSize - message.size() - 1] = 0x01;
  if (!message.empty())
    std::memcpy(db + dbSize - message.size(), message.data(), message.size());
  RandomBytes(random, seed, kSha1Size);
  // Order matters: db is masked from the plain seed first, then the seed from the masked db, so
  // the receiver can undo both in reverse.
  XorMgf1(seed, kSha1Size, db, dbSize);
  XorMgf1(db, dbSize, seed, kSha1Size);

  int result = -1;
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
  BnPtr m(BN_bin2bn(em.data(), static_cast<int>(k), nullptr));
  // c receives m^e mod n; BN_bn2binpad then left-pads it with zeros to exactly k bytes, and any
  // other length counts as failure.
  BnPtr c(BN_new());
  // Montgomery exponentiation refuses an even modulus, as a valid RSA modulus never is.
  if (ctx && m && c &&
      BN_mod_exp_mont(c.get(), m.get(), bnE.get(), bnN.get(), ctx.get(), nullptr) == 1 &&
      BN_bn2binpad(c.get(), out, static_cast<int>(k)) == static_cast<int>(k)) {
    result = static_cast<int>(k);
  } else {
    // Nobody reads the library's error queue; leave it empty for the next caller.
    ERR_clear_error();
  }
  // The encoded message holds the seed and the plain message, so it is wiped on success and
  // failure alike.
  Cleanse(em.data(), em.size());
  return result;
}

// Owns one EVP_PKEY and frees it on destruction; EVP_PKEY_free accepts a null key.
struct RsaPrivateKey::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

RsaPrivateKey::RsaPrivateKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RsaPrivateKey::~RsaPrivateKey() = default;
// A moved-from key holds no Impl, and every accessor reads impl_->key, so none may be called on
// it.
RsaPrivateKey::RsaPrivateKey(RsaPrivateKey&&) noexcept = default;
RsaPrivateKey& RsaPrivateKey::operator=(RsaPrivateKey&&) noexcept = default;

std::optional<RsaPrivateKey> RsaPrivateKey::Generate(int bits) {
  auto impl = std::make_unique<Impl>();
  // bits sets the modulus size; the public exponent is the library's default.
  impl->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
  if (impl->key == nullptr)
    return std::nullopt;
  return RsaPrivateKey(std::move(impl));
}

std::optional<RsaPrivateKey> RsaPrivateKey::FromDer(ByteView der) {
  // Caps the input at 4 * 2048 = 8192 bytes before parsing.
  if (der.size() > 4 * kMaxKeyBytes)
    return std::nullopt;
  const unsigned char* p = der.data();
  auto impl = std::make_unique<Impl>();
  // d2i_PrivateKey moves p past the bytes it read; anything after the key is left unread and
  // unchecked.
  impl->key = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size()));
  if (impl->key == nullptr) {
    ERR_clear_error();
    return std::nullopt;
  }
  return RsaPrivateKey(std::move(impl));
}

Bytes RsaPrivateKey::ToDer() const {
  // With a null output pointer i2d_PrivateKey only measures; the second call writes, advances p,
  // and must give the same length.
  const int size = i2d_PrivateKey(impl_->key, nullptr);
  if (size <= 0)
    return {};
  Bytes out(static_cast<std::size_t>(size));
  unsigned char* p = out.data();
  if (i2d_PrivateKey(impl_->key, &p) != size) {
    // Wipes the partly written key bytes before returning an empty result.
    Cleanse(out);
    return {};
  }
  return out;
}

namespace {

// One named number of the key as minimal big-endian bytes, with no leading zero; empty when the
// key lacks it. The library allocates bn and this function frees it.
Bytes GetBn(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1)
    return {};
  Bytes out(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  BN_free(bn);
  return out;
}

}  // namespace

Bytes RsaPrivateKey::Modulus() const {
  return GetBn(impl_->key, OSSL_PKEY_PARAM_RSA_N);
}

Bytes RsaPrivateKey::PublicExponent() const {
  return GetBn(impl_->key, OSSL_PKEY_PARAM_RSA_E);
}

std::optional<Bytes> RsaPrivateKey::OaepDecrypt(ByteView ciphertext) const {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key, nullptr), &EVP_PKEY_CTX_free);
  // SHA-1 for both the OAEP hash and MGF1, with the default empty label: the same choices
  // RsaOaepEncrypt makes.
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) != 1) {
    return std::nullopt;
  }
  std::size_t size = 0;
  // The first call, with a null buffer, reports an upper bound on the size; the second reports the
  // real length, which the resize keeps.
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, ciphertext.data(), ciphertext.size()) != 1) {
    return std::nullopt;
  }
  Bytes out(size);
  if (EVP_PKEY_decrypt(ctx.get(), out.data(), &size, ciphertext.data(), ciphertext.size()) != 1) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

}  // namespace ravo
