// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Bytes.h"
#include "platform/Hex.h"

namespace ravo::test {

// Test data is written in hex; a typo in a table must fail loudly rather than decode to other
// bytes, so anything but pairs of hex digits (spaces between pairs allowed) throws.
inline Bytes FromHex(std::string_view hex) {
  auto nibble = [](char c) { return HexDigitValue(c); };
  Bytes out;
  std::size_t i = 0;
  while (i < hex.size()) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= hex.size() || nibble(hex[i]) < 0 || nibble(hex[i + 1]) < 0) {
      throw std::invalid_argument("bad hex in test data: " + std::string(hex));
    }
    out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    i += 2;
  }
  return out;
}

inline std::string ToHex(ByteView bytes) {
  return ravo::ToHex(bytes);
}

}  // namespace ravo::test
