// SPDX-License-Identifier: Apache-2.0
#include "crypto/Base64.h"

#include <array>

namespace ravo {
namespace {

// Index i of this 64-character table is the character for the 6-bit value i; the encoder reads it
// directly and MakeReverse inverts it.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Builds, at compile time, a 256-entry map from a byte value to its 6-bit value, with
// kNotInAlphabet for every byte outside the alphabet, '=' and NUL included.
constexpr std::array<std::uint8_t, 256> MakeReverse() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table)
    v = kNotInAlphabet;
  for (std::uint8_t i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}

constexpr auto kReverse = MakeReverse();

}  // namespace

std::string Base64Encode(ByteView data) {
  std::string text;
  // Four characters per started group of three bytes: 20 bytes give (20 + 2) / 3 * 4 = 28
  // characters.
  text.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint8_t b0 = data[i], b1 = data[i + 1], b2 = data[i + 2];
    text += kAlphabet[b0 >> 2];
    text += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    text += kAlphabet[((b1 & 15) << 2) | (b2 >> 6)];
    text += kAlphabet[b2 & 63];
  }
  // A tail of one byte gives two characters and "==", a tail of two gives three and "="; e.g.
  // bytes 0x4D 0x61 give the values 19, 22, 4 and so "TWE=".
  if (data.size() - i == 1) {
    const std::uint8_t b0 = data[i];
    text += kAlphabet[b0 >> 2];
    text += kAlphabet[(b0 & 3) << 4];
    text += "==";
  } else if (data.size() - i == 2) {
    const std::uint8_t b0 = data[i], b1 = data[i + 1];
    text += kAlphabet[b0 >> 2];
    text += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    text += kAlphabet[(b1 & 15) << 2];
    text += '=';
  }
  return text;
}

// Four 6-bit values make three bytes: g counts accepted characters, m the completed bytes, and the
// next byte's high bits are written ahead into out[m + 1]. Returns the whole buffer with count set
// to m, or nullopt when '=' follows 0 or 1 characters of a group.
std::optional<Bytes> Base64DecodeBuffer(std::string_view text, std::size_t* count) {
  // Two spare bytes let the padding steps write past a short text; the result is cut back to
  // text.size() + 1 bytes, zero wherever nothing was decoded.
  Bytes out(text.size() + 3, 0);
  std::size_t g = 0;
  std::size_t m = 0;
  bool stoppedAtPad = false;
  for (const char c : text) {
    if (c == '\0')
      break;
    if (c == '=') {
      stoppedAtPad = true;
      break;
    }
    // A space decodes as 62, the same value as '+'; any other byte outside the alphabet is skipped
    // without being counted.
    std::uint8_t v = c == ' ' ? 62 : kReverse[static_cast<unsigned char>(c)];
    if (v == kNotInAlphabet)
      continue;
    switch (g % 4) {
      case 0:
        out[m] = static_cast<std::uint8_t>(v << 2);
        break;
      case 1:
        out[m] |= v >> 4;
        out[m + 1] = static_cast<std::uint8_t>(v << 4);
        ++m;
        break;
      case 2:
        out[m] |= v >> 2;
        out[m + 1] = static_cast<std::uint8_t>(v << 6);
        ++m;
        break;
      case 3:
        out[m] |= v;
        ++m;
        break;
    }
    ++g;
  }
  if (stoppedAtPad) {
    // Tracing "TWE=": T, W and E leave out[0] = 77, out[1] = 97, m = 2 and g = 3, so case 3 clears
    // the partial byte out[2] and the count is 2.
    switch (g % 4) {
      case 0:
      case 1:
        return std::nullopt;
      case 2:
        out[m + 1] = 0;
        out[m + 2] = 0;
        break;
      case 3:
        out[m] = 0;
        out[m + 1] = 0;
        break;
    }
  } else {
    out[m] = 0;
  }
  out.resize(text.size() + 1);
  if (count != nullptr)
    *count = m;
  return out;
}

// Cuts the buffer to the decoded count, dropping the trailing zero bytes Base64DecodeBuffer keeps.
std::optional<Bytes> Base64Decode(std::string_view text) {
  std::size_t count = 0;
  auto buffer = Base64DecodeBuffer(text, &count);
  if (!buffer)
    return std::nullopt;
  buffer->resize(count);
  return buffer;
}

}  // namespace ravo
