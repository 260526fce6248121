// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Bytes.h"
#include "platform/Random.h"

namespace ravo {

// RSAES-OAEP with SHA-1, MGF1-SHA-1 and an empty label, built over the raw public operation with
// its seed drawn from `random`. n and e are unsigned big-endian. Writes exactly k bytes (the
// modulus length) into out, left-padded with zeros, and returns k; -1 on any failure (message
// longer than k - 42, modulus under 42 bytes, even modulus, output too small).
int RsaOaepEncrypt(ByteView message, ByteView n, ByteView e, RandomSource& random,
                   std::uint8_t* out, std::size_t outCapacity);

// The issuing server's side of the exchange.
class RsaPrivateKey {
 public:
  ~RsaPrivateKey();
  RsaPrivateKey(RsaPrivateKey&&) noexcept;
  RsaPrivateKey& operator=(RsaPrivateKey&&) noexcept;

  // A fresh key from the library's generator (exponent 65537); nothing on failure.
  static std::optional<RsaPrivateKey> Generate(int bits);
  // The key in PKCS#1 DER form, for sealing at rest; nothing when the bytes are not an RSA key.
  static std::optional<RsaPrivateKey> FromDer(ByteView der);
  Bytes ToDer() const;  // a secret: cleanse it after use

  Bytes Modulus() const;         // big-endian, no leading zeros
  Bytes PublicExponent() const;  // big-endian, no leading zeros
  // Standard OAEP (SHA-1, MGF1-SHA-1, empty label) decryption; nothing when it does not decode.
  std::optional<Bytes> OaepDecrypt(ByteView ciphertext) const;

 private:
  struct Impl;
  explicit RsaPrivateKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ravo
