// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "StoreWorld.h"
#include "platform/Codepage.h"
#include "store/PinKey.h"
#include "store/RecordCipher.h"
#include "store/Records.h"

namespace ravo::test {
namespace {

// `hangul` two-byte characters and `ascii` one-byte ones, measured in CP949 bytes; the same text
// takes half as many bytes again in UTF-8, so a fit measured there would be wrong.
std::string Cp949Text(int hangul, int ascii) {
  // Each u'한' becomes two bytes in CP949, so, for example, hangul 20 and ascii 0 gives 40 bytes.
  std::u16string wide(static_cast<std::size_t>(hangul), u'한');
  wide.append(static_cast<std::size_t>(ascii), u'x');
  const std::string narrow = Cp949FromWide(wide);
  // Guards the test's own length arithmetic: a case whose text has the wrong size would test the
  // wrong boundary.
  EXPECT_EQ(narrow.size(), static_cast<std::size_t>(2 * hangul + ascii));
  return narrow;
}

// Each label gives the text's byte count, one below and at the field size. For example,
// "ServiceName 40" is 40 bytes, which with a terminator would need 41, so it must come back empty,
// while 39 bytes plus the terminator fit.
TEST(Records, TextIsCopiedOnlyWhenItFitsWithItsTerminator) {
  struct Case {
    const char* field;
    std::string text;
    bool fits;
  };
  const Case cases[] = {
      {"ServiceName 39", Cp949Text(19, 1), true},  {"ServiceName 40", Cp949Text(20, 0), false},
      {"HelpDeskInfo 99", Cp949Text(49, 1), true}, {"HelpDeskInfo 100", Cp949Text(50, 0), false},
      {"OtpSN 19", Cp949Text(9, 1), true},         {"OtpSN 20", Cp949Text(0, 20), false},
      {"ExpireDate 19", Cp949Text(0, 19), true},   {"ExpireDate 20", Cp949Text(10, 0), false},
      {"ServiceCode 10", Cp949Text(0, 10), true},  {"ServiceCode 11", Cp949Text(0, 11), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string field(c.field);
    const std::string shortText = "ok";
    // Only the seed's size matters here; its value is never checked.
    const Bytes seed(kOtpSeedSize, 7);
    std::string got;
    if (field.starts_with("ServiceName")) {
      got = ServiceNameOf(MakeServiceRecord("C1", c.text, shortText));
      // A name that does not fit must leave the neighbouring help-desk field untouched.
      EXPECT_EQ(HelpDeskInfoOf(MakeServiceRecord("C1", c.text, shortText)), shortText);
    } else if (field.starts_with("HelpDeskInfo")) {
      got = HelpDeskInfoOf(MakeServiceRecord("C1", shortText, c.text));
    } else if (field.starts_with("OtpSN")) {
      got = KeyOtpSN(MakeKeyRecord("C1", seed, c.text, shortText));
    } else if (field.starts_with("ExpireDate")) {
      got = KeyExpireDate(MakeKeyRecord("C1", seed, shortText, c.text));
    } else {
      got = KeyServiceCode(MakeKeyRecord(c.text, seed, shortText, shortText));
    }
    // A text that is too long is not cut to a prefix; the field reads back as an empty string.
    EXPECT_EQ(got, c.fits ? c.text : std::string());
  }
}

TEST(Records, FieldThatDoesNotFitIsAllZero) {
  std::uint8_t field[8];
  // The 0xEE fill shows that a failing call clears every byte, not only those it would have
  // written.
  std::memset(field, 0xEE, sizeof field);
  // Eight characters need nine bytes with the terminator, so they do not fit an 8-byte field.
  EXPECT_FALSE(FitText(field, sizeof field, "12345678"));
  EXPECT_EQ(Bytes(field, field + 8), Bytes(8, 0));
  EXPECT_TRUE(FitText(field, sizeof field, "1234567"));
  EXPECT_EQ(field[7], 0);
  // Copying stops at the embedded NUL: 'c' and 'd' do not appear, and the rest of the field is
  // zero-filled.
  EXPECT_TRUE(FitText(field, sizeof field, std::string_view("ab\0cd", 5)));
  EXPECT_EQ(Bytes(field, field + 8), (Bytes{'a', 'b', 0, 0, 0, 0, 0, 0}));
}

TEST(Records, KeyRecordLayout) {
  Bytes seed(kOtpSeedSize);
  for (std::size_t i = 0; i < seed.size(); ++i)
    seed[i] = static_cast<std::uint8_t>(0x80 + i);
  // A ten-character code fills its field up to the terminator checked at offset 10.
  const KeyRecord r = MakeKeyRecord("ABCDEFGHIJ", seed, "SN", "20301231");
  EXPECT_EQ(KeyServiceCode(r), "ABCDEFGHIJ");
  EXPECT_EQ(r[10], 0);
  EXPECT_EQ(Bytes(KeySeed(r).begin(), KeySeed(r).end()), seed);
  // Offsets 75 and 117 are zero bytes next to the seed and the date fields. Offset 76 is where the
  // serial begins, and offset 97 is the date's first character.
  EXPECT_EQ(r[75], 0);
  EXPECT_EQ(r[76], 'S');
  EXPECT_EQ(r[97], '2');
  EXPECT_EQ(r[117], 0);
}

TEST(Records, ServiceRecordOtpState) {
  ServiceRecord r = MakeServiceRecord("C1", "n", "h");
  // The counter is stored in the last four bytes, from offset 168, as little-endian two's
  // complement: -2 becomes FE FF FF FF.
  SetOtpState(r, "202612061205", -2);
  EXPECT_EQ(LastOtpTimeOf(r), "202612061205");
  EXPECT_EQ(GenerationCounterOf(r), -2);
  EXPECT_EQ(Bytes(r.begin() + 168, r.end()), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
  SetOtpState(r, "12345678901234", 0x01020304);
  // The time field is 15 bytes, so 14 characters fit with the terminator. The 15-character text
  // below does not fit and clears the field.
  EXPECT_EQ(LastOtpTimeOf(r), "12345678901234") << "14 characters fit in 15 bytes";
  EXPECT_EQ(Bytes(r.begin() + 168, r.end()), (Bytes{4, 3, 2, 1}));
  SetOtpState(r, "123456789012345", 0);
  EXPECT_EQ(LastOtpTimeOf(r), "");
}

TEST(PinKeyTest, HoldsAsciiDigitsZeroFilledAndTerminated) {
  const PinKey wide(std::u16string_view(u"123456"));
  const PinKey narrow(std::string_view("123456"));
  // Wide and narrow digit strings must give the same key bytes.
  EXPECT_EQ(Bytes(wide.data(), wide.data() + kPinKeySize),
            Bytes(narrow.data(), narrow.data() + kPinKeySize));
  EXPECT_EQ(wide.Digits(), "123456");
  // The bytes after the digits, up to index 19, are zero.
  EXPECT_EQ(wide.data()[6], 0);
  EXPECT_EQ(wide.data()[19], 0);

  // A 23-digit PIN is cut to kPinKeySize - 1 digits so that the last byte stays zero.
  const PinKey longest(std::string_view("12345678901234567890123"));
  EXPECT_EQ(longest.Digits().size(), kPinKeySize - 1) << "always NUL-terminated";

  const PinKey copy = longest;
  EXPECT_EQ(copy.Digits(), longest.Digits());
}

TEST(RecordCipherTest, RoundTripAndRecordsAreNotChained) {
  const PinKey pin(std::string_view("9081726354"));
  const RecordCipher cipher(pin);
  ServiceRecord record = MakeServiceRecord("C1", "name", "help");
  SetOtpState(record, "202612061205", 12);

  std::uint8_t first[kServiceBlockSize];
  std::uint8_t second[kServiceBlockSize];
  // Encrypting the same plaintext twice with one cipher gives identical blocks, so no IV or
  // chaining state is carried from one call to the next.
  cipher.EncryptRecord(record.data(), record.size(), first);
  cipher.EncryptRecord(record.data(), record.size(), second);
  EXPECT_EQ(Bytes(first, first + kServiceBlockSize), Bytes(second, second + kServiceBlockSize))
      << "every record starts from the same IV";

  // The output block is four bytes longer than the record.
  std::uint8_t plain[kServiceBlockSize];
  cipher.DecryptRecord(first, kServiceBlockSize, plain);
  EXPECT_EQ(Bytes(plain, plain + kServiceRecordSize), Bytes(record.begin(), record.end()));
  EXPECT_EQ(Bytes(plain + kServiceRecordSize, plain + kServiceBlockSize), Bytes(4, 0))
      << "the padding decrypts to zeros";

  // This PIN differs only by one extra trailing digit. The free function takes a key PIN and an IV
  // PIN separately, and both are this other PIN.
  const PinKey other(std::string_view("90817263540"));
  DecryptRecord(other, other, first, kServiceBlockSize, plain);
  EXPECT_NE(Bytes(plain, plain + kServiceRecordSize), Bytes(record.begin(), record.end()));
}

}  // namespace
}  // namespace ravo::test
