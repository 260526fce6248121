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
  encrypt_.SetEncryptKey(key.data(), 128);
  decrypt_.SetDecryptKey(key.data(), 128);
}

RecordCipher::~RecordCipher() {
  Cleanse(iv_.data(), iv_.size());
}

void RecordCipher::EncryptRecord(const std::uint8_t* in, std::size_t size,
                                 std::uint8_t* out) const {
  std::array<std::uint8_t, kAesBlockSize> chain = iv_;
  AesCbcCrypt(in, out, size, encrypt_, chain.data(), AesDirection::kEncrypt);
}

void RecordCipher::DecryptRecord(const std::uint8_t* in, std::size_t size,
                                 std::uint8_t* out) const {
  std::array<std::uint8_t, kAesBlockSize> chain = iv_;
  AesCbcCrypt(in, out, size, decrypt_, chain.data(), AesDirection::kDecrypt);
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
