// SPDX-License-Identifier: Apache-2.0
#include "platform/Codepage.h"

#include <gtest/gtest.h>

namespace ravo {
namespace {

TEST(CodepageTest, KoreanRoundTrip) {
  const std::u16string wide = u"국민은행 OTP 고객센터 1588-9999";
  const std::string narrow = Cp949FromWide(wide);
  // The eight Hangul syllables take two bytes each in code page 949. The fifteen ASCII characters
  // (letters, spaces, digits and the hyphen) take one byte each.
  EXPECT_EQ(narrow.size(), 2 * 8 + 15u);
  EXPECT_EQ(WideFromCp949(narrow), wide);
  EXPECT_EQ(Cp949FromWide(u"가"), "\xB0\xA1");
  EXPECT_EQ(WideFromCp949("\xB0\xA1"), u"가");
  // A syllable outside the KS X 1001 set, in the extension of code page 949.
  EXPECT_EQ(WideFromCp949(Cp949FromWide(u"똠")), u"똠");
}

TEST(CodepageTest, UnconvertibleTextIsMarkedNotDropped) {
  const std::string emoji = Cp949FromWide(u"a\U0001F600b");
  // A character outside the basic plane is a surrogate pair, so the conversion may mark it with
  // one question mark or two.
  EXPECT_TRUE(emoji == "a?b" || emoji == "a??b") << emoji;
  EXPECT_EQ(Cp949FromWide(u"a\u0E01b"), "a?b");
  // The literal is split so that the hex escape ends at FF instead of also taking the following b
  // as a hex digit.
  EXPECT_EQ(WideFromCp949("a\xFF"
                          "b"),
            u"a\uFFFDb");
  // A lead byte with no trail byte becomes U+FFFD.
  EXPECT_EQ(WideFromCp949("a\xB0"), u"a\uFFFD") << "a cut double-byte character";
}

TEST(CodepageTest, ConversionsStopAtTheFirstNul) {
  // Explicit lengths keep the embedded NUL and the characters after it inside the views.
  EXPECT_EQ(Cp949FromWide(std::u16string_view(u"ab\0cd", 5)), "ab");
  EXPECT_EQ(WideFromCp949(std::string_view("ab\0cd", 5)), u"ab");
  EXPECT_EQ(Cp949FromWide(u""), "");
}

TEST(CodepageTest, Utf8) {
  EXPECT_EQ(Utf8FromWide(u"한"), "\xED\x95\x9C");
  EXPECT_EQ(WideFromUtf8("\xED\x95\x9C"), u"한");
}

}  // namespace
}  // namespace ravo
