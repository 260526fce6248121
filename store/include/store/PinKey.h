// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ravo {

inline constexpr std::size_t kPinKeySize = 20;

// The PIN's ASCII digits in a zero-filled 20-byte buffer, always NUL-terminated; cleared when it
// goes away. Built fresh from the current PIN for every store call.
class PinKey {
 public:
  explicit PinKey(std::u16string_view pin);
  explicit PinKey(std::string_view pinDigits);
  ~PinKey();
  PinKey(const PinKey& other);
  PinKey& operator=(const PinKey& other);

  const std::uint8_t* data() const { return bytes_.data(); }
  // The digits up to the terminator.
  std::string_view Digits() const;

 private:
  std::array<std::uint8_t, kPinKeySize> bytes_{};
};

}  // namespace ravo
