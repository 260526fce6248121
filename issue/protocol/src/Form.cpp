// SPDX-License-Identifier: Apache-2.0
#include "issue/Form.h"

#include "platform/Codepage.h"
#include "platform/Hex.h"

namespace ravo {
namespace {

// A key counts only where it starts a pair: at the very start of the reply, or right after '&' or
// a blank such as CR or LF. So "XKey=" never matches "Key".
template <typename Char>
bool IsKeyBoundary(Char c) {
  return c == Char('&') || c == Char(' ') || c == Char('\t') || c == Char('\r') ||
         c == Char('\n') || c == Char('\v') || c == Char('\f');
}

// Returns the offset just past the '=' of the first whole match, or npos. For "MyKey=1&Key=2" and
// "Key", the hit at 2 follows 'y' and is skipped; the hit at 8 follows '&' and has '=' at 11, so
// 12 is returned.
template <typename Char>
std::size_t FindKey(std::basic_string_view<Char> reply, std::basic_string_view<Char> key) {
  if (key.empty())
    return std::basic_string_view<Char>::npos;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = reply.find(key, from);
    if (at == std::basic_string_view<Char>::npos)
      return at;
    const std::size_t end = at + key.size();
    const bool startsPair = at == 0 || IsKeyBoundary(reply[at - 1]);
    if (startsPair && end < reply.size() && reply[end] == Char('='))
      return end + 1;
    // Searching resumes one past a rejected hit, so overlapping occurrences are still tried.
    from = at + 1;
  }
}

}  // namespace

// Keeps only ASCII letters and digits. Every other byte, including those above 127, becomes '%'
// plus uppercase hex, so '+' gives "%2B".
std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    } else {
      const auto b = static_cast<unsigned char>(c);
      out += '%';
      // "%X" of a byte below 16 is a single digit.
      if (b >= 16)
        out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Decodes in place: w never gets ahead of r, so each write lands on a byte already read, and the
// string is shortened once at the end.
std::string& UrlDecode(std::string& text) {
  std::size_t w = 0;
  std::size_t r = 0;
  const std::size_t n = text.size();
  while (r < n) {
    const char c = text[r];
    if (c == '+') {
      text[w++] = ' ';
      ++r;
    } else if (c == '%') {
      const int hi = r + 1 < n ? HexDigitValue(text[r + 1]) : -1;
      const int lo = r + 2 < n ? HexDigitValue(text[r + 2]) : -1;
      // An escape with a negative digit value, or one cut short by the end, becomes one space. A
      // trailing "%4" decodes to " " and consumes the rest of the text.
      text[w++] = hi >= 0 && lo >= 0 ? static_cast<char>(hi * 16 + lo) : ' ';
      r = r + 3 < n ? r + 3 : n;
    } else {
      text[w++] = c;
      ++r;
    }
  }
  text.resize(w);
  return text;
}

std::size_t FindKeyValueStart(std::string_view reply, std::string_view key) {
  return FindKey(reply, key);
}

std::size_t FindKeyValueStart(std::u16string_view reply, std::u16string_view key) {
  return FindKey(reply, key);
}

std::optional<std::string> FindFormValue(std::string_view reply, std::string_view key) {
  const std::size_t start = FindKey(reply, key);
  if (start == std::string_view::npos)
    return std::nullopt;
  std::size_t end = reply.find('&', start);
  if (end == std::string_view::npos)
    end = reply.size();
  // The raw value runs to the next '&' or the end of the reply and is cut to kMaxFormValue
  // characters before decoding. A decoded NUL, as from "%00", ends it.
  std::string value(reply.substr(start, std::min(end - start, kMaxFormValue)));
  UrlDecode(value);
  const std::size_t nul = value.find('\0');
  if (nul != std::string::npos)
    value.resize(nul);
  return value;
}

// Unlike FindFormValue, a value with no '&' after it counts as absent, which is why IssueToken
// appends '&' to each reply. Escapes are decoded on the CP949 bytes, so a multi-byte character
// sent as several escapes comes back as one wide character. Returns the value's length (0 for an
// empty value) or -1.
int FindReplyValue(std::u16string_view reply, std::u16string_view key, std::u16string& out) {
  const std::size_t start = FindKey(reply, key);
  if (start == std::u16string_view::npos)
    return -1;
  const std::size_t end = reply.find(u'&', start);
  if (end == std::u16string_view::npos)
    return -1;
  std::string narrow = Cp949FromWide(reply.substr(start, end - start));
  UrlDecode(narrow);
  out = WideFromCp949(narrow);
  return static_cast<int>(out.size());
}

// Joins base, the decimal digits of index and suffix: ("Name", 12, "Id") gives "Name12Id".
std::u16string IndexedKey(std::u16string_view base, int index, std::u16string_view suffix) {
  std::u16string key(base);
  for (const char c : std::to_string(index))
    key += static_cast<char16_t>(c);
  key += suffix;
  return key;
}

}  // namespace ravo
