// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Random.h"

namespace ravo {

// Fills `count` bytes from the source and returns 1 (there is no failure result).
int RandomBytes(RandomSource& source, std::uint8_t* out, std::size_t count);

// 28 characters: the Base64 text of 20 random bytes.
std::string NonceText(RandomSource& source);

// The handset's generator: seeded from the tick count at every call, then drawn byte by byte.
// Predictable by design, so only tests use it, to make encryption reproducible.
// The library's cryptographic generator, for the issuing server's own nonces. Aborts rather than
// hand out bytes the library could not make unpredictable.
std::unique_ptr<RandomSource> MakeOpenSslRandom();

class TickSeededRandom : public RandomSource {
 public:
  explicit TickSeededRandom(std::function<std::uint32_t()> tickCount);
  void Fill(std::uint8_t* out, std::size_t count) override;

 private:
  std::function<std::uint32_t()> tickCount_;
};

}  // namespace ravo
