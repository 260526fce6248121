// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

// The longest value FindFormValue hands back; a longer one is cut to this many characters.
inline constexpr std::size_t kMaxFormValue = 2047;

// Letters and digits stay, every other byte becomes "%XX" (upper-case hexadecimal).
std::string UrlEncode(std::string_view text);

// "+" becomes a space, "%XX" the byte it spells, "%" with anything but two hexadecimal digits a
// space (it and up to two characters after it are consumed, never more than the text holds).
// Decodes in place and returns the same text.
std::string& UrlDecode(std::string& text);

// Keys match whole: at the start of the reply or after "&" or white space, and followed by "=".
// The position of the first character of the value, or npos.
std::size_t FindKeyValueStart(std::string_view reply, std::string_view key);
std::size_t FindKeyValueStart(std::u16string_view reply, std::u16string_view key);

// The decoded value of `key` in a narrow reply, running to the next "&" or the end; at most
// kMaxFormValue characters before decoding, and cut at a decoded NUL. Nothing when absent.
std::optional<std::string> FindFormValue(std::string_view reply, std::string_view key);

// The decoded value of `key` in a wide reply, which must be followed by "&". Sets `out` and
// returns its length in characters; -1 (out untouched) when absent or unterminated.
int FindReplyValue(std::u16string_view reply, std::u16string_view key, std::u16string& out);

// "%s%d%s": Service1.ID, Service1.Name, ...
std::u16string IndexedKey(std::u16string_view base, int index, std::u16string_view suffix);

}  // namespace ravo
