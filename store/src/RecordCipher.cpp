// SPDX-License-Identifier: Apache-2.0
#include "store/RecordCipher.h"

#include <cstring>

#include "crypto/Secure.h"
#include "crypto/Sha.h"

namespace ravo {

RecordCipher::RecordCipher(const PinKey& ivSource, const PinKey& key) {
  const std::string_view digits = ivSource.Digits();
  std::uint8_t digest[kSha1Size];
  Sha1Digest(digits.data(), digits.size(), digest);
  std::memcpy(iv_.data(), digest, iv_.size());
  Cleanse(digest, sizeof digest);
  // Key bytes beyond the digits are the buffer's zero fill, so a 6-digit PIN and a longer one
  // that starts with the same digits get different keys.
  encrypt_.SetKey(key.data(), 128, AesDirection::kEncrypt);
  decrypt_.SetKey(key.data(), 128, AesDirection::kDecrypt);
}

RecordCipher::~RecordCipher() {
  Cleanse(iv_.data(), iv_.size());
}

void RecordCipher::EncryptRecord(const std::uint8_t* in, std::size_t size,
                                 std::uint8_t* out) const {
  // Zero padding of the last partial block is what chaining a short tail over the previous
  // block gives, so one CBC operation over the padded record writes the same bytes.
  const std::size_t padded = EncryptedSize(size);
  std::memmove(out, in, size);
  std::memset(out + size, 0, padded - size);
  encrypt_.Crypt(out, out, padded, iv_.data());
}

void RecordCipher::DecryptRecord(const std::uint8_t* in, std::size_t size,
                                 std::uint8_t* out) const {
  decrypt_.Crypt(in, out, size, iv_.data());
}

void EncryptRecord(const PinKey& ivSource, const PinKey& key, const std::uint8_t* in,
                   std::size_t size, std::uint8_t* out) {
  RecordCipher(ivSource, key).EncryptRecord(in, size, out);
}

void DecryptRecord(const PinKey& ivSource, const PinKey& key, const std::uint8_t* in,
                   std::size_t size, std::uint8_t* out) {
  RecordCipher(ivSource, key).DecryptRecord(in, size, out);
}

}  // namespace ravo
