// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "issue/Form.h"

namespace ravo {
namespace {

// UrlEncode keeps only ASCII letters and digits. Every other byte becomes "%" and its uppercase
// hex value with no leading zero, so byte 0x01 gives "%1" and 0x10 gives "%10". Even "-_.~" are
// escaped.
TEST(UrlEncodeTest, KeepsLettersAndDigitsAndEscapesEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab+/cd==", "ab%2B%2Fcd%3D%3D"},
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"a b&c", "a%20b%26c"},
      {std::string("\x01\x0F\x10\xFF", 4), "%1%F%10%FF"},
      {"-_.~", "%2D%5F%2E%7E"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(UrlEncode(in), out);
  }
}

// UrlDecode rewrites its argument in place and returns the same text. "+" becomes a space, and "%"
// takes the next two characters as a hex pair. A pair that is not two hex digits becomes one space
// but still uses up those characters. So "%%41" takes "%4" as the bad pair and leaves "1".
TEST(UrlDecodeTest, DecodesPlusAndHexAndTurnsBadEscapesIntoOneSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"a+b%41%7a", "a bAz"}, {"100%zz", "100 "},
      {"%2B%2f%3D", "+/="},   {"%4", " "},  // dangling at the end: nothing past the text is read
      {"ab%", "ab "},                       // a lone "%" at the very end
      {"%g1x", " x"},                       // one bad digit spoils the pair
      {"%%41", " 1"},                       // the second "%" is one of the two characters consumed
      {"plain", "plain"},     {"", ""},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    std::string text = in;
    EXPECT_EQ(UrlDecode(text), out);
    EXPECT_EQ(text, out);
  }
}

// A key matches only at the start of the reply or after "&", a space or a line break, and only
// when "=" follows it at once. The value runs to the next "&" or to the end of the reply. It is
// URL-decoded and ends at a decoded NUL. An empty reply or an empty key finds nothing.
TEST(FindFormValueTest, FindsWholeKeysOnly) {
  struct Case {
    const char* reply;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"A=1&B=2&", "B", "2"},
      {"A=1&B=2", "B", "2"},
      {"A=1&B=2", "A", "1"},
      {"ServiceName=x&Name=y&", "Name", "y"},
      {"ServiceName=x&", "Name", std::nullopt},
      {"A=Name=z&", "Name", std::nullopt},  // inside a value
      {"NameX=1&", "Name", std::nullopt},
      {"Name&Name=2&", "Name", "2"},  // no "=" after the first
      {"\r\nSessionID=abc&", "SessionID", "abc"},
      {"X=1 SessionID=abc&", "SessionID", "abc"},
      {"A=&", "A", ""},
      {"N=ab+c%2Bd%3D&", "N", "ab c+d="},
      {"K=ab%00cd&", "K", "ab"},  // a decoded NUL ends the text
      {"", "A", std::nullopt},
      {"A=1&", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reply) + " / " + c.key);
    EXPECT_EQ(FindFormValue(c.reply, c.key), c.value);
  }
}

// An overlong value is cut to exactly kMaxFormValue characters rather than refused, and keys after
// it are still found. A value of exactly kMaxFormValue characters comes back whole.
TEST(FindFormValueTest, CutsValuesLongerThanTheBuffer) {
  const std::string reply = "A=" + std::string(5000, 'v') + "&B=1&";
  const auto value = FindFormValue(reply, "A");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->size(), kMaxFormValue);
  EXPECT_EQ(FindFormValue(reply, "B"), std::optional<std::string>("1"));
  const auto exact = FindFormValue("A=" + std::string(kMaxFormValue, 'w'), "A");
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), kMaxFormValue);
}

// FindReplyValue returns the value's length, for example 2 for "00" and 0 for an empty value. It
// returns -1 and leaves out untouched when the key is missing or no "&" closes its value. Escaped
// bytes are read as code-page text and widened, while wide characters already present pass
// through.
TEST(FindReplyValueTest, NeedsTheClosingAmpersandAndLeavesTheOutputOnFailure) {
  struct Case {
    std::u16string reply;
    std::u16string key;
    int result;
    std::u16string out;
  };
  const Case cases[] = {
      {u"A=1&B=2", u"B", -1, u"before"},
      {u"A=1&B=2&", u"B", 1, u"2"},
      {u"A=&", u"A", 0, u""},
      {u"ServiceName=x&Name=y&", u"Name", 1, u"y"},
      {u"ServiceName=x&", u"Name", -1, u"before"},
      {u"StatusCode=00&", u"StatusCode", 2, u"00"},
      {u"B=", u"B", -1, u"before"},
      {u"Name=%C7%D1%B1%DB+%B0%ED%B0%B4&", u"Name", 5, u"한글 고객"},
      {u"Help=이용+문의&", u"Help", 5, u"이용 문의"},
      {u"\nStatusCode=0&", u"StatusCode", 1, u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reply.begin(), c.reply.end()));
    std::u16string out = u"before";
    EXPECT_EQ(FindReplyValue(c.reply, c.key, out), c.result);
    EXPECT_EQ(out, c.out);
  }
}

// Base, decimal index and suffix are joined with nothing between them, for example "Service", 12
// and ".Name" give "Service12.Name".
TEST(IndexedKeyTest, FormatsBaseIndexAndSuffix) {
  EXPECT_EQ(IndexedKey(u"Service", 1, u".ID"), u"Service1.ID");
  EXPECT_EQ(IndexedKey(u"Service", 12, u".Name"), u"Service12.Name");
}

}  // namespace
}  // namespace ravo
