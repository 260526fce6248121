// SPDX-License-Identifier: Apache-2.0
#include "app/TextTable.h"

namespace ravo {

// Scans the pattern once, copying characters. Only '{', one digit 1 to 9 and '}' form a
// placeholder, so {10} or {x} are copied as they are. A placeholder without a matching argument
// vanishes: Format(kWrongPinMessage, {}) ends in "attempts ()".
std::u16string TextTable::Format(TextId id, std::initializer_list<std::u16string_view> args) const {
  const std::u16string_view pattern = Get(id);
  std::u16string text;
  text.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == u'{' && i + 2 < pattern.size() && pattern[i + 1] >= u'1' &&
        pattern[i + 1] <= u'9' && pattern[i + 2] == u'}') {
      const auto n = static_cast<std::size_t>(pattern[i + 1] - u'1');
      if (n < args.size())
        text.append(args.begin()[n]);
      i += 2;
      continue;
    }
    text.push_back(pattern[i]);
  }
  return text;
}

// to_string yields only ASCII, which widens to char16_t unchanged: -5 gives u"-5".
std::u16string NumberText(long long n) {
  std::u16string text;
  for (const char c : std::to_string(n))
    text.push_back(static_cast<char16_t>(c));
  return text;
}

const TextTable& TextsFor(Language language) {
  return language == Language::kEnglish ? EnglishTexts() : KoreanTexts();
}

std::optional<Language> ParseLanguage(std::string_view code) {
  if (code == "ko")
    return Language::kKorean;
  if (code == "en")
    return Language::kEnglish;
  return std::nullopt;
}

Language LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value == nullptr || value[0] == '\0')
      continue;
    return std::string_view(value).starts_with("en") ? Language::kEnglish : Language::kKorean;
  }
  return Language::kKorean;
}

}  // namespace ravo
