// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/TextTable.h"

namespace ravo {
namespace {

// Tests for the Korean and English text tables and the functions that choose and fill them.
// IsHangul and Markers serve only the first test, which walks every TextId and compares the two
// languages' texts. Further tests check that English errors repeat the Korean E-code, that Format
// puts arguments in their places, and how the locale variables pick a language.
bool IsHangul(char16_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
         (c >= 0xAC00 && c <= 0xD7A3);
}

// The "{n}" markers of a text: a translation that drops or invents one loses or garbles a value.
std::multiset<char16_t> Markers(std::u16string_view text) {
  std::multiset<char16_t> markers;
  // Stopping at i + 2 keeps the closing brace in range, so a text shorter than three characters
  // has no markers; only single digits 1 to 9 count.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == u'{' && text[i + 1] >= u'1' && text[i + 1] <= u'9' && text[i + 2] == u'}')
      markers.insert(text[i + 1]);
  }
  return markers;
}

TEST(TextTable, EveryIdHasATextInBothLanguagesWithTheSameMarkersAndNoHangulInEnglish) {
  for (std::size_t i = 0; i < kTextIdCount; ++i) {
    const auto id = static_cast<TextId>(i);
    SCOPED_TRACE(i);
    const std::u16string_view korean = KoreanTexts().Get(id);
    const std::u16string_view english = EnglishTexts().Get(id);
    EXPECT_FALSE(korean.empty());
    EXPECT_FALSE(english.empty());
    // As multisets the markers may come in another order in English, but each must appear as many
    // times as in Korean.
    EXPECT_EQ(Markers(korean), Markers(english));
    for (const char16_t c : english)
      EXPECT_FALSE(IsHangul(c)) << "English text " << i;
  }
  EXPECT_EQ(KoreanTexts().Lang(), Language::kKorean);
  EXPECT_EQ(EnglishTexts().Lang(), Language::kEnglish);
  EXPECT_EQ(&TextsFor(Language::kEnglish), &EnglishTexts());
  EXPECT_EQ(&TextsFor(Language::kKorean), &KoreanTexts());
  // One past the last id yields an empty text rather than some other id's text.
  EXPECT_TRUE(EnglishTexts().Get(TextId::kCount).empty());
}

// The E-codes are what support staff ask for: every English error names the same code.
TEST(TextTable, EnglishErrorsKeepTheirCodes) {
  for (const TextId id :
       {TextId::kMsgIssueE10, TextId::kMsgIssueE11, TextId::kMsgIssueE12, TextId::kMsgIssueE20,
        TextId::kMsgIssueE21, TextId::kMsgIssueE23, TextId::kMsgIssueE30, TextId::kMsgListE10,
        TextId::kMsgListE11, TextId::kMsgListE23}) {
    const std::u16string_view korean = KoreanTexts().Get(id);
    // Five characters from "(E" take the whole code, as in "(E10)", which the English text must
    // then contain.
    const std::u16string code(korean.substr(korean.find(u"(E"), 5));
    EXPECT_NE(EnglishTexts().Get(id).find(code), std::u16string_view::npos) << static_cast<int>(id);
  }
}

TEST(TextTable, FormatPutsEachArgumentInItsPlace) {
  EXPECT_EQ(KoreanTexts().Format(TextId::kWrongPinMessage, {u"3"}),
            u"비밀번호가 올바르지 않습니다. 오류횟수(3)");
  EXPECT_EQ(KoreanTexts().Format(TextId::kDateLine, {u"07", u"08", u"13", u"05", u"PM"}),
            u"07월 08일 13:05 PM");
  EXPECT_EQ(EnglishTexts().Format(TextId::kDateLine, {u"07", u"08", u"13", u"05", u"PM"}),
            u"07/08 13:05 PM");
  // An argument is put in as it is, braces and all; a missing one leaves nothing.
  EXPECT_EQ(EnglishTexts().Format(TextId::kConfirmRegisterService, {u"{2}"}), u"Register [{2}]?");
  // With no arguments "{1}" is simply dropped, leaving the brackets empty.
  EXPECT_EQ(EnglishTexts().Format(TextId::kConfirmRegisterService, {}), u"Register []?");
  EXPECT_EQ(NumberText(-305), u"-305");
}

TEST(TextTable, TheLocaleChoosesEnglishOnlyForEnglish) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Language expected;
  };
  // The cases show the order LC_ALL, then LC_MESSAGES, then LANG: the first non-empty one decides.
  // English is chosen only when that value starts with "en"; "C", German and unset all give
  // Korean.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Language::kKorean},
      {nullptr, nullptr, "en_US.UTF-8", Language::kEnglish},
      {nullptr, nullptr, "en", Language::kEnglish},
      {nullptr, nullptr, "ko_KR.UTF-8", Language::kKorean},
      {nullptr, nullptr, "C", Language::kKorean},
      {nullptr, nullptr, "C.UTF-8", Language::kKorean},
      {nullptr, nullptr, "de_DE.UTF-8", Language::kKorean},
      {nullptr, "en_GB.UTF-8", "ko_KR.UTF-8", Language::kEnglish},
      {nullptr, "ko_KR.UTF-8", "en_US.UTF-8", Language::kKorean},
      {"ko_KR.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", Language::kKorean},
      {"en_US.UTF-8", "ko_KR.UTF-8", "ko_KR.UTF-8", Language::kEnglish},
      // An empty variable counts as unset.
      {"", "", "en_US.UTF-8", Language::kEnglish},
      {"", "C", "en_US.UTF-8", Language::kKorean},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " + (c.lcMessages ? c.lcMessages : "-") +
                 " " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(LanguageFromLocale(c.lcAll, c.lcMessages, c.lang), c.expected);
  }
  // ParseLanguage accepts only the two bare codes and returns nullopt for anything else, the empty
  // string included.
  EXPECT_EQ(ParseLanguage("en"), Language::kEnglish);
  EXPECT_EQ(ParseLanguage("ko"), Language::kKorean);
  EXPECT_EQ(ParseLanguage("fr"), std::nullopt);
  EXPECT_EQ(ParseLanguage(""), std::nullopt);
}

}  // namespace
}  // namespace ravo
