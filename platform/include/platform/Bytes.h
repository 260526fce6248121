// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Length of a NUL-terminated text held in a fixed field (the whole field when it has no NUL).
inline std::size_t FieldTextLength(ByteView field) {
  if (field.empty())
    return 0;
  const void* end = std::memchr(field.data(), 0, field.size());
  return end == nullptr ? field.size()
                        : static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) -
                                                   field.data());
}

inline std::string FieldText(ByteView field) {
  return std::string(AsText(field.first(FieldTextLength(field))));
}

}  // namespace ravo
