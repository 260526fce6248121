// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ravo {

inline constexpr std::size_t kSha1Size = 20;
inline constexpr std::size_t kSha512Size = 64;

// One-shot digests of exactly `size` bytes; the output receives exactly 20 or 64 bytes.
void Sha1Digest(const void* data, std::size_t size, std::uint8_t out[kSha1Size]);
void Sha512Digest(const void* data, std::size_t size, std::uint8_t out[kSha512Size]);

// Incremental SHA-1 (the OAEP mask generation feeds it in pieces).
class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void Update(const void* data, std::size_t size);
  // Writes the digest; the object is then ready for a new message.
  void Final(std::uint8_t out[kSha1Size]);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ravo
