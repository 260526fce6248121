// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace ravo {

// The value of one hexadecimal digit (either case), or -1 for anything else.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Two lower-case digits per byte.
inline std::string ToHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Exactly `size` bytes written as 2 * size hexadecimal digits, either case; nothing, with a
// one-line reason in *error, for anything else.
inline std::optional<Bytes> ParseHexBytes(std::string_view text, std::size_t size,
                                          std::string* error) {
  if (text.size() != 2 * size) {
    *error = "must be " + std::to_string(2 * size) + " hexadecimal digits, got " +
             std::to_string(text.size()) + " characters";
    return std::nullopt;
  }
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    const int hi = HexDigitValue(text[2 * i]);
    const int lo = HexDigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      *error = "is not hexadecimal (position " + std::to_string(2 * i + (hi < 0 ? 1 : 2)) + ")";
      return std::nullopt;
    }
    bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return bytes;
}

}  // namespace ravo
