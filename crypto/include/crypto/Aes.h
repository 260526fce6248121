// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ravo {

inline constexpr std::size_t kAesBlockSize = 16;

// An AES key schedule for one direction.
class AesCipher {
 public:
  AesCipher();
  ~AesCipher();
  AesCipher(const AesCipher&) = delete;
  AesCipher& operator=(const AesCipher&) = delete;

  // 0 on success, -1 when the key is missing, -2 for a bit length other than 128, 192 or 256.
  int SetEncryptKey(const std::uint8_t* key, int bits);
  int SetDecryptKey(const std::uint8_t* key, int bits);

  // One block; in and out may be the same buffer. Requires a key of the matching direction.
  void EncryptBlock(const std::uint8_t in[kAesBlockSize], std::uint8_t out[kAesBlockSize]) const;
  void DecryptBlock(const std::uint8_t in[kAesBlockSize], std::uint8_t out[kAesBlockSize]) const;

 private:
  int SetKey(const std::uint8_t* key, int bits, bool encrypt);

  struct Schedule;
  std::unique_ptr<Schedule> schedule_;
};

enum class AesDirection { kEncrypt, kDecrypt };

// CBC over `size` bytes with the partial-block rules of the store format: encryption completes a
// last partial block with the chaining value (zero padding) and writes a whole block; decryption
// of a partial tail reads a whole block. The IV buffer holds the last ciphertext block afterwards.
// So the buffer on the ciphertext side (out when encrypting, in when decrypting) must hold `size`
// rounded up to whole blocks.
void AesCbcCrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size, const AesCipher& key,
                 std::uint8_t iv[kAesBlockSize], AesDirection direction);

// CBC over whole blocks with a key schedule set once and an IV given per call: each call is one
// library CBC operation, as the store's records need (every record starts again from its IV).
class AesCbcCipher {
 public:
  AesCbcCipher();
  ~AesCbcCipher();
  AesCbcCipher(const AesCbcCipher&) = delete;
  AesCbcCipher& operator=(const AesCbcCipher&) = delete;

  // The same results as AesCipher's.
  int SetKey(const std::uint8_t* key, int bits, AesDirection direction);

  // `size` whole blocks from `iv`; in and out may be the same buffer. Requires a key.
  void Crypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size,
             const std::uint8_t iv[kAesBlockSize]) const;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace ravo
