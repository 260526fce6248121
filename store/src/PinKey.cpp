// SPDX-License-Identifier: Apache-2.0
#include "store/PinKey.h"

#include "crypto/Secure.h"

namespace ravo {
namespace {

// At most kPinKeySize - 1 characters, so that the buffer always ends in a NUL.
template <typename Char>
void CopyDigits(std::array<std::uint8_t, kPinKeySize>& bytes, std::basic_string_view<Char> pin) {
  for (std::size_t i = 0; i < pin.size() && i + 1 < kPinKeySize; ++i) {
    const auto c = static_cast<std::uint32_t>(pin[i]);
    if (c == 0)
      break;
    // Only ASCII reaches the key; anything else cannot be a digit of a valid PIN.
    bytes[i] = c < 0x80 ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?');
  }
}

}  // namespace

PinKey::PinKey(std::u16string_view pin) {
  CopyDigits(bytes_, pin);
}

PinKey::PinKey(std::string_view pinDigits) {
  CopyDigits(bytes_, pinDigits);
}

PinKey::~PinKey() {
  Cleanse(bytes_.data(), bytes_.size());
}

PinKey::PinKey(const PinKey& other) : bytes_(other.bytes_) {}

PinKey& PinKey::operator=(const PinKey& other) {
  bytes_ = other.bytes_;
  return *this;
}

std::string_view PinKey::Digits() const {
  std::size_t n = 0;
  while (n < bytes_.size() && bytes_[n] != 0)
    ++n;
  return {reinterpret_cast<const char*>(bytes_.data()), n};
}

}  // namespace ravo
