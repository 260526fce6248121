// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/TextIds.h"

namespace ravo {

enum class Language { kKorean, kEnglish };

struct TextEntry {
  TextId id;
  std::u16string_view text;
};

// True when `entries` holds one non-empty text for every id, in the ids' order: what lets a table
// be read by position and what each language's table asserts at compile time.
constexpr bool CoversEveryId(std::span<const TextEntry> entries) {
  if (entries.size() != kTextIdCount)
    return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (static_cast<std::size_t>(entries[i].id) != i || entries[i].text.empty())
      return false;
  }
  return true;
}

// The words of one language. Screens and the protocol ask for a text by id; none of them holds
// a text of its own.
class TextTable {
 public:
  constexpr TextTable(Language language, std::span<const TextEntry> entries)
      : language_(language), entries_(entries) {}

  Language Lang() const { return language_; }
  // Empty for an id past the last (a separator's label, TextId::kCount).
  std::u16string_view Get(TextId id) const {
    const auto at = static_cast<std::size_t>(id);
    return at < entries_.size() ? entries_[at].text : std::u16string_view();
  }
  // The text with "{1}" replaced by the first argument, "{2}" by the second, and so on.
  std::u16string Format(TextId id, std::initializer_list<std::u16string_view> args) const;

 private:
  Language language_;
  std::span<const TextEntry> entries_;
};

// A whole number as Format takes it.
std::u16string NumberText(long long n);

const TextTable& KoreanTexts();
const TextTable& EnglishTexts();
const TextTable& TextsFor(Language language);

// "ko" or "en"; nothing for any other code.
std::optional<Language> ParseLanguage(std::string_view code);
// The language of the user's locale, as the first set one of LC_ALL, LC_MESSAGES and LANG names
// it (null or empty counts as unset): English for a value starting with "en", else Korean.
Language LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace ravo
