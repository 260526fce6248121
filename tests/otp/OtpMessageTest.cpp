// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>

#include "Hex.h"
#include "otp/OtpEngine.h"

namespace ravo {
namespace {

using test::FromHex;
using test::ToHex;

using Hw = std::array<std::uint8_t, kOtpHwSize>;

// The seed bytes count up from 0x80, so a 64-byte seed runs from 0x80 to 0xBF. A misplaced byte is
// then easy to spot.
Bytes Seed() {
  Bytes seed(kOtpSeedBytes);
  for (std::size_t i = 0; i < seed.size(); ++i)
    seed[i] = static_cast<std::uint8_t>(0x80 + i);
  return seed;
}

// The identifier bytes count up from 0x41 and are never zero, so the only zero is the one placed
// at `zero`.
Hw HwWithZeroAt(std::optional<std::size_t> zero) {
  Hw hw;
  for (std::size_t i = 0; i < hw.size(); ++i)
    hw[i] = static_cast<std::uint8_t>(0x41 + i);
  if (zero)
    hw[*zero] = 0;
  return hw;
}

// The message is a 57-byte label, then the 12-byte time text at offset 57. Next come the
// identifier bytes before its first zero at offset 69, then the 64-byte seed, then one counter
// byte. The size is 57 + 12 + h + 64 + 1 = 134 + h.
TEST(OtpMessageTest, LayoutFollowsTheIdentifierUpToItsFirstZeroByte) {
  struct Case {
    const char* why;
    std::optional<std::size_t> zeroAt;
    std::size_t h;
  };
  // Here h counts the identifier bytes copied. With no zero, all 16 are copied.
  const Case cases[] = {
      {"no zero byte", std::nullopt, 16},
      {"zero at index 5", 5, 5},
      {"zero first", 0, 0},
      {"zero last", 15, 15},
  };
  const Bytes seed = Seed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Hw hw = HwWithZeroAt(c.zeroAt);
    const Bytes m = BuildOtpMessage("201007072332", hw.data(), seed, 3);
    ASSERT_EQ(m.size(), 134 + c.h);
    EXPECT_EQ(AsText({m.data(), 57}), kOtpLabel);
    EXPECT_EQ(AsText({m.data() + 57, 12}), "201007072332");
    EXPECT_EQ(ToHex({m.data() + 69, c.h}), ToHex({hw.data(), c.h}));
    EXPECT_EQ(ToHex({m.data() + 69 + c.h, 64}), ToHex(seed)) << "seed at " << 69 + c.h;
    EXPECT_EQ(m.back(), 3);
  }
}

// With h = 5, the size is 139. The seed starts at 69 + 5 = 74, its last byte 0xBF sits at 137, and
// the counter byte is at 138.
TEST(OtpMessageTest, ExampleOfAZeroAtIndexFive) {
  const Hw hw = HwWithZeroAt(5);
  const Bytes m = BuildOtpMessage("201007072332", hw.data(), Seed(), 0);
  ASSERT_EQ(m.size(), 139u);
  EXPECT_EQ(ToHex({m.data() + 69, 5}), "4142434445");
  EXPECT_EQ(m[74], 0x80) << "the seed overwrites the zero byte and everything after it";
  EXPECT_EQ(m[137], 0xBF);
}

// The message's last byte is the counter modulo 256. For example, 257 gives 0x01, and -1 gives
// 0xFF in two's complement. The size here is 134 + 16 = 150.
TEST(OtpMessageTest, OnlyTheCountersLowByteIsHashed) {
  struct Case {
    std::int32_t counter;
    std::uint8_t byte;
  };
  const Hw hw = HwWithZeroAt(std::nullopt);
  for (const Case c : {Case{0, 0x00}, Case{1, 0x01}, Case{255, 0xFF}, Case{256, 0x00},
                       Case{257, 0x01}, Case{0x7FFFFFFF, 0xFF}, Case{-1, 0xFF}}) {
    SCOPED_TRACE("counter " + std::to_string(c.counter));
    const Bytes m = BuildOtpMessage("201007072332", hw.data(), Seed(), c.counter);
    ASSERT_EQ(m.size(), 150u);
    EXPECT_EQ(m.back(), c.byte);
  }
  // Counters 256 and 0 give the same message, so they must give the same password. Counter 1 must
  // give a different one.
  EXPECT_EQ(ComputeOtp(Seed(), "201007072332", 256, hw.data()),
            ComputeOtp(Seed(), "201007072332", 0, hw.data()));
  EXPECT_NE(ComputeOtp(Seed(), "201007072332", 1, hw.data()),
            ComputeOtp(Seed(), "201007072332", 0, hw.data()));
}

// A 13-character time text pushes the identifier to offset 70 and the size to 151.
TEST(OtpMessageTest, LongerTimeTextMovesTheFieldsAfterIt) {
  const Hw hw = HwWithZeroAt(std::nullopt);
  const Bytes m = BuildOtpMessage("1000001010000", hw.data(), Seed(), 0);
  ASSERT_EQ(m.size(), 151u);
  EXPECT_EQ(ToHex({m.data() + 70, 16}), ToHex(hw));
}

// Any seed other than 64 bytes is refused with invalid_argument: 63 bytes, 65 bytes or empty, by
// both entry points.
TEST(OtpMessageTest, SeedOfTheWrongLengthIsRefused) {
  const Hw hw = HwWithZeroAt(std::nullopt);
  const Bytes shortSeed(63, 1);
  const Bytes longSeed(65, 1);
  EXPECT_THROW(BuildOtpMessage("201007072332", hw.data(), shortSeed, 0), std::invalid_argument);
  EXPECT_THROW(ComputeOtp(longSeed, "201007072332", 0, hw.data()), std::invalid_argument);
  EXPECT_THROW(ComputeOtp({}, "201007072332", 0, hw.data()), std::invalid_argument);
}

class TruncateOtpTest : public ::testing::Test {
 protected:
  // Every byte distinct, so that reading at a wrong offset gives a different number.
  void SetUp() override {
    // The digest bytes run from 0x90 to 0xCF.
    for (std::size_t i = 0; i < digest_.size(); ++i) {
      digest_[i] = static_cast<std::uint8_t>(0x90 + i);
    }
  }

  // Bytes 61 to 63 choose the read offset. The cases below fit a sum of the low 3, 4 and 5 bits of
  // these bytes. For example, 0x05, 0x1A and 0xFF give 5 + 10 + 31 = 46, and the sum lies in
  // 0..53.
  void SetOffset(std::uint8_t d61, std::uint8_t d62, std::uint8_t d63) {
    digest_[61] = d61;
    digest_[62] = d62;
    digest_[63] = d63;
  }

  // Writes the bytes spelled by `hex` into the digest, starting at `at`.
  void Put(std::size_t at, const char* hex) {
    const Bytes b = FromHex(hex);
    std::copy(b.begin(), b.end(), digest_.begin() + static_cast<std::ptrdiff_t>(at));
  }

  std::array<std::uint8_t, 64> digest_{};
};

TEST_F(TruncateOtpTest, OffsetFromTheLastThreeBytes) {
  SetOffset(0x05, 0x1A, 0xFF);  // 5 + 10 + 31 = 46
  Put(46, "9c123456");
  // The top bit is cleared, giving 0x1C123456 = 470955094, and the last eight digits are kept.
  EXPECT_EQ(TruncateOtp(digest_.data()), "70955094") << "0x1c123456 = 470955094";
  Put(46, "00012345");
  // 0x00012345 = 74565, zero-padded to eight digits.
  EXPECT_EQ(TruncateOtp(digest_.data()), "00074565") << "leading zeros kept";
}

TEST_F(TruncateOtpTest, EdgesOfTheOffsetAndOfTheValue) {
  struct Case {
    const char* why;
    std::uint8_t d61, d62, d63;
    std::size_t at;
    const char* bytes;
    const char* otp;
  };
  // The first case reads 0x7FFFFFFF = 2147483647. 0x05F5E100 is exactly 10^8, so it keeps no
  // non-zero digits, while 0x05F5E0FF = 99999999 keeps all eight. A set top bit alone yields 0.
  const Case cases[] = {
      {"largest offset reads 53..56", 0xFF, 0xFF, 0xFF, 53, "7fffffff", "47483647"},
      {"largest offset, top bit cleared", 0x07, 0x0F, 0x1F, 53, "ffffffff", "47483647"},
      {"offset 0 when only high bits are set", 0xF8, 0xF0, 0xE0, 0, "80000000", "00000000"},
      {"one digit", 0x00, 0x00, 0x01, 1, "00000007", "00000007"},
      {"exactly 10^8", 0x00, 0x00, 0x02, 2, "05f5e100", "00000000"},
      {"10^8 - 1", 0x00, 0x00, 0x03, 3, "05f5e0ff", "99999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // SetUp is rerun so each case starts from the untouched digest, not from the previous case's
    // writes.
    SetUp();
    SetOffset(c.d61, c.d62, c.d63);
    Put(c.at, c.bytes);
    const std::string otp = TruncateOtp(digest_.data());
    EXPECT_EQ(otp, c.otp);
    EXPECT_EQ(otp.size(), kOtpDigits);
  }
}

TEST_F(TruncateOtpTest, BytesAfterTheFourReadNeverCount) {
  // Bytes 0x07, 0x0F and 0x1F give the largest offset, 7 + 15 + 31 = 53. The four bytes read are
  // then 53 to 56, and bytes 57 onward must not matter.
  SetOffset(0x07, 0x0F, 0x1F);
  Put(53, "01020304");
  const std::string before = TruncateOtp(digest_.data());
  Put(57, "ffffffff");
  EXPECT_EQ(TruncateOtp(digest_.data()), before);
}

}  // namespace
}  // namespace ravo
