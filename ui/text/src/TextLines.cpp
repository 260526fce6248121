// SPDX-License-Identifier: Apache-2.0
#include "TextLines.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/Codepage.h"

namespace ravo {

std::string Utf8(std::u16string_view text) {
  return Utf8FromWide(text);
}

void AppendLines(std::vector<std::string>& out, std::u16string_view text) {
  std::size_t start = 0;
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
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos)
    return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

std::string Lower(std::string s) {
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

}  // namespace ravo
