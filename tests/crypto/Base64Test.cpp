// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Hex.h"
#include "crypto/Base64.h"

namespace ravo {
namespace {

using test::FromHex;
using test::ToHex;

// Byte i is (i * 37 + 11) mod 256, e.g. 11, 48, 85. Because 37 is odd, the first 256 bytes all
// differ.
Bytes Pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i)
    b[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return b;
}

// The output is 4 * ceil(n / 3) characters, with n mod 3 deciding the padding. For example, 16
// bytes give 6 groups, which is 24 characters, and 16 mod 3 = 1 leaves two '='. Likewise 128 bytes
// give 172 characters with one '=', and 255 give 340 with none.
TEST(Base64EncodeTest, LengthsAndPadding) {
  struct Case {
    std::size_t bytes;
    std::size_t chars;
    std::size_t padding;
  };
  const Case cases[] = {{0, 0, 0},   {1, 4, 2},   {2, 4, 1},     {3, 4, 0},    {16, 24, 2},
                        {20, 28, 1}, {64, 88, 2}, {128, 172, 1}, {255, 340, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
    const std::string text = Base64Encode(Pattern(c.bytes));
    ASSERT_EQ(text.size(), c.chars);
    // Padding is counted from the first '=' to the end, and no '=' counts as zero.
    const std::size_t firstPad = text.find('=');
    EXPECT_EQ(text.size() - (firstPad == std::string::npos ? text.size() : firstPad), c.padding)
        << text;
  }
}

// '+' and '/' in the "fbff" case show the standard alphabet is used, not the URL-safe one.
TEST(Base64EncodeTest, KnownTexts) {
  // RFC 4648 section 10, plus bytes that reach both ends of the alphabet.
  struct Case {
    const char* hex;
    const char* text;
  };
  const Case cases[] = {
      {"", ""},
      {"66", "Zg=="},
      {"666f", "Zm8="},
      {"666f6f", "Zm9v"},
      {"666f6f626172", "Zm9vYmFy"},
      {"414243", "QUJD"},
      {"fbff", "+/8="},
      {"000000", "AAAA"},
      {"ffffff", "////"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(Base64Encode(FromHex(c.hex)), c.text);
  }
}

// Decoding rules, all checked against both decoders. Missing pads are allowed, and a space counts
// as '+'. Other characters outside the alphabet, including '-' and '_', are skipped. A '=' at
// group position 0 or 1 is refused. After a '=' at position 2 or 3, or at a NUL, decoding stops.
TEST(Base64DecodeTest, LenientDecodingTable) {
  struct Case {
    std::string text;
    std::optional<const char*> hex;  // nothing: refused
    const char* why;
  };
  const Case cases[] = {
      {"QUJD", "414243", "canonical group"},
      {"QUI=", "4142", "one pad"},
      {"QUI", "4142", "missing pad"},
      {"QQ==", "41", "two pads"},
      {"QQ", "41", "missing pads"},
      {"Q", "", "lone character has no whole byte"},
      {"", "", "empty text"},
      {"QU JD", "414f89", "space is the '+' of a form-decoded value"},
      {"QU+JD", "414f89", "what the space stands for"},
      {"QU%JD", "414243", "'%' skipped"},
      {"Q\r\nU-J_D\x80\xff", "414243", "line breaks, URL-safe letters and high bytes skipped"},
      {"=", std::nullopt, "pad at group position 0"},
      {"QUJD=", std::nullopt, "pad right after a whole group"},
      {"Q=", std::nullopt, "pad at group position 1"},
      {"%=", std::nullopt, "skipped characters do not count towards the group"},
      {"QQ==QUJD", "41", "everything after the first pad is ignored"},
      {"QQ=x", "41", "one pad is enough to stop"},
      {std::string("QUJD\0QUJD", 9), "414243", "stops at a NUL"},
      {"+/8=", "fbff", "ends of the alphabet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.why) + ": \"" + c.text + "\"");
    // count is preset to 12345 so the check below sees that it was actually written.
    const std::optional<Bytes> got = Base64Decode(c.text);
    std::size_t count = 12345;
    const std::optional<Bytes> buffer = Base64DecodeBuffer(c.text, &count);
    if (!c.hex) {
      EXPECT_FALSE(got.has_value());
      EXPECT_FALSE(buffer.has_value()) << "both variants must refuse the same texts";
      continue;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(ToHex(*got), *c.hex);
    ASSERT_TRUE(buffer.has_value());
    // The buffer is larger than the data, and count says how many of its bytes are decoded data.
    EXPECT_EQ(count, got->size());
    EXPECT_EQ(ToHex({buffer->data(), count}), *c.hex);
  }
}

// Lengths 0 to 300 reach every remainder mod 3 many times, so every padding form is round-tripped.
TEST(Base64DecodeTest, RoundTripForManyLengths) {
  for (std::size_t n = 0; n <= 300; ++n) {
    SCOPED_TRACE(std::to_string(n) + " bytes");
    const Bytes data = Pattern(n);
    const std::string text = Base64Encode(data);
    const std::optional<Bytes> back = Base64Decode(text);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(ToHex(*back), ToHex(data));
  }
}

// All 256 byte values, so every 6-bit value appears in the encoded text.
TEST(Base64DecodeTest, EveryByteValueRoundTrips) {
  Bytes all(256);
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = static_cast<std::uint8_t>(i);
  const std::optional<Bytes> back = Base64Decode(Base64Encode(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(ToHex(*back), ToHex(all));
}

// The buffer is always text length + 1 bytes. For example, "QUJD" gives 5 bytes: 3 data bytes and
// 2 zeros. "QUJDRA==QUJD" gives 13 bytes with 4 data bytes and zeros after, although text follows
// the pad.
TEST(Base64DecodeBufferTest, BufferIsTextLengthPlusOneAndZeroAfterTheData) {
  // The key exchange reads decoded values as NUL-terminated text, so the bytes after the data
  // must be zero even where the decoder's scratch work touched them.
  for (const std::string text :
       {"QUJD", "QUI=", "QUI", "QQ==", "QQ", "", "QU%JD", "Zm9vYmFy", "Zm9vYmE=", "QUJDRA==QUJD"}) {
    SCOPED_TRACE(text);
    std::size_t count = 0;
    const std::optional<Bytes> buffer = Base64DecodeBuffer(text, &count);
    ASSERT_TRUE(buffer.has_value());
    EXPECT_EQ(buffer->size(), text.size() + 1);
    ASSERT_LE(count, buffer->size());
    for (std::size_t i = count; i < buffer->size(); ++i) {
      EXPECT_EQ((*buffer)[i], 0) << "byte " << i;
    }
  }
}

// A null count pointer is accepted, and the buffer still has 4 + 1 = 5 bytes: the 3 data bytes and
// 2 zeros.
TEST(Base64DecodeBufferTest, CountIsOptional) {
  const std::optional<Bytes> buffer = Base64DecodeBuffer("QUJD", nullptr);
  ASSERT_TRUE(buffer.has_value());
  EXPECT_EQ(ToHex(*buffer), "4142430000");
}

}  // namespace
}  // namespace ravo
