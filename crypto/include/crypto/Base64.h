// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace ravo {

// Standard alphabet with "=" padding and no line breaks.
std::string Base64Encode(ByteView data);

// The lenient decoder: stops at a NUL or the first "=", reads a space as "+", skips characters
// outside the alphabet, accepts missing padding. Nothing when "=" stands at position 0 or 1 of a
// group. The result holds exactly the decoded bytes.
std::optional<Bytes> Base64Decode(std::string_view text);

// The same decoding into a zero-filled buffer of text.size() + 1 bytes, as the key exchange uses
// it: the bytes past the decoded ones are zero, except that a non-canonical last character may
// leave its low bits in the byte right after them. *count receives the decoded length.
std::optional<Bytes> Base64DecodeBuffer(std::string_view text, std::size_t* count);

}  // namespace ravo
