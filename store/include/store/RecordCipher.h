// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "crypto/Aes.h"
#include "store/PinKey.h"

namespace ravo {

// The size a record takes once encrypted: whole AES blocks.
constexpr std::size_t EncryptedSize(std::size_t recordSize) {
  return (recordSize + kAesBlockSize - 1) / kAesBlockSize * kAesBlockSize;
}

// The per-record cipher of the key and service files: AES-128-CBC whose key is the first 16 bytes
// of the key buffer (the PIN digits, then zeros) and whose IV is the first 16 bytes of the SHA-1
// of the IV source's digits. Every record starts again from that IV; a last partial block is
// completed with zeros. The store passes the same PinKey as both.
class RecordCipher {
 public:
  RecordCipher(const PinKey& ivSource, const PinKey& key);
  explicit RecordCipher(const PinKey& pin) : RecordCipher(pin, pin) {}
  ~RecordCipher();
  RecordCipher(const RecordCipher&) = delete;
  RecordCipher& operator=(const RecordCipher&) = delete;

  // Writes EncryptedSize(size) bytes.
  void EncryptRecord(const std::uint8_t* in, std::size_t size, std::uint8_t* out) const;
  // `size` is the encrypted size (whole blocks); writes `size` bytes, the record first.
  void DecryptRecord(const std::uint8_t* in, std::size_t size, std::uint8_t* out) const;

 private:
  std::array<std::uint8_t, kAesBlockSize> iv_{};
  AesCbcCipher encrypt_;
  AesCbcCipher decrypt_;
};

// One-shot forms for a single record.
void EncryptRecord(const PinKey& ivSource, const PinKey& key, const std::uint8_t* in,
                   std::size_t size, std::uint8_t* out);
void DecryptRecord(const PinKey& ivSource, const PinKey& key, const std::uint8_t* in,
                   std::size_t size, std::uint8_t* out);

}  // namespace ravo
