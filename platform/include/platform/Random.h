// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>

namespace ravo {

// Where random bytes come from. The program uses the operating system's CSPRNG; tests inject a
// reproducible source.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual void Fill(std::uint8_t* out, std::size_t count) = 0;
};

}  // namespace ravo
