// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Random.h"

namespace ravo {

// Reproducible bytes: a counter that starts at `seed` and steps by one per byte.
class FakeRandom : public RandomSource {
 public:
  explicit FakeRandom(std::uint8_t seed = 0) : next_(seed) {}
  void Fill(std::uint8_t* out, std::size_t count) override {
    for (std::size_t i = 0; i < count; ++i)
      out[i] = next_++;
    filled_ += count;
  }
  std::size_t Filled() const { return filled_; }

 private:
  std::uint8_t next_;
  std::size_t filled_ = 0;
};

}  // namespace ravo
