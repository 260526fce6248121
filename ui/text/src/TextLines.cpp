// SPDX-License-Identifier: Apache-2.0
#include "TextLines.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/Codepage.h"

namespace ravo {

// Small string helpers the text screens share: they turn UTF-16 texts into printable UTF-8 lines
// and help match typed input. Visible replaces control characters and bytes that are not UTF-8
// with "?", and every printed line passes through it last.
std::string Utf8(std::u16string_view text) {
  return Utf8FromWide(text);
}

void AppendLines(std::vector<std::string>& out, std::u16string_view text) {
  std::size_t start = 0;
  // Each "\n" ends a line, and the part after the last one is a line too, even when empty: "a\n"
  // gives "a" and "".
  while (start <= text.size()) {
    const auto nl = text.find(u'\n', start);
    const auto part = text.substr(start, nl == std::u16string_view::npos ? nl : nl - start);
    out.push_back(Utf8(part));
    if (nl == std::u16string_view::npos)
      break;
    start = nl + 1;
  }
}

std::string Trim(const std::string& s) {
  // Carriage returns are stripped along with blanks, so input with CRLF line ends still matches.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::string Lower(std::string s) {
  // Each byte goes through unsigned char, as std::tolower requires for UTF-8 bytes above 0x7F.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string LabelWithId(std::u16string_view label, int id) {
  std::string text = Utf8(label);
  if (id != 0)
    text.append(" (").append(std::to_string(id)).append(")");
  return text;
}

namespace {

// The length of the UTF-8 sequence starting at `at` and its code point; 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view s, std::size_t at, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  // The lead byte gives the length and its payload bits. C3 A9 decodes to (0x03 << 6) | 0x29 =
  // 0xE9, with length 2.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    // A stray continuation byte or a lead of 0xF8 or above is not UTF-8.
    return 0;
  }
  if (at + length > s.size())
    return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80)
      return 0;
    cp = cp << 6 | (byte(at + i) & 0x3F);
  }
  // C0 80 would decode to 0, which is below the 0x80 minimum, so it is rejected as overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

std::string Visible(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(line, at, cp);
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
    // When length is 0, cp may hold part of a value, but the length test alone sends the byte to
    // "?".
    if (length == 0 || (control && cp != U'\t')) {
      out += '?';
      // A bad byte is skipped alone, so the byte after it can still start a valid sequence.
      at += length == 0 ? 1 : length;
      continue;
    }
    out.append(line.substr(at, length));
    at += length;
  }
  return out;
}

std::string Complaint(const std::string* typed, std::string_view offers) {
  std::string text = "? ";
  if (typed != nullptr)
    text.append("\"").append(*typed).append("\": ");
  return text.append(offers);
}

}  // namespace ravo
