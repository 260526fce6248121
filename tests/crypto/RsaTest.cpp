// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Hex.h"
#include "crypto/Random.h"
#include "crypto/Rsa.h"

namespace ravo {
namespace {

using test::ToHex;

// One key for the whole suite: generating it is the slow part.
class RsaOaepTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests. If generation fails, key_ stays null and SetUp fails every
  // test instead of dereferencing it.
  static void SetUpTestSuite() {
    std::optional<RsaPrivateKey> generated = RsaPrivateKey::Generate(1024);
    ASSERT_TRUE(generated.has_value());
    // The key is moved out of the optional into a heap object held by the static pointer, which
    // TearDownTestSuite deletes.
    key_ = new RsaPrivateKey(std::move(*generated));
  }
  // Resetting to null after deleting keeps the pointer from dangling between suite runs.
  static void TearDownTestSuite() {
    delete key_;
    key_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(key_, nullptr);
    // Modulus and exponent bytes are copied for each test. A 1024-bit key has a 128-byte modulus,
    // so k = 128 throughout.
    n_ = key_->Modulus();
    e_ = key_->PublicExponent();
    ASSERT_EQ(n_.size(), 128u);
  }

  // Byte i is 0xC0 + i, truncated to 8 bits, so a 64-byte message wraps back to 0x00.
  static Bytes Message(std::size_t size) {
    Bytes m(size);
    for (std::size_t i = 0; i < size; ++i)
      m[i] = static_cast<std::uint8_t>(0xC0 + i);
    return m;
  }

  static RsaPrivateKey* key_;
  Bytes n_;
  Bytes e_;
  std::uint32_t tick_ = 4242;
  // The lambda reads tick_ at each draw, so tests change the OAEP seed by changing tick_. tick_ is
  // declared before random_ and is therefore initialized first.
  TickSeededRandom random_{[this] { return tick_; }};
};

RsaPrivateKey* RsaOaepTest::key_ = nullptr;

// The sizes run from empty to 86 = 128 - 42, the largest message the encoder accepts.
TEST_F(RsaOaepTest, OutputDecryptsWithStandardOaep) {
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{20}, std::size_t{86}}) {
    SCOPED_TRACE(std::to_string(size) + "-byte message");
    const Bytes message = Message(size);
    // The key exchange's 255-byte output buffer: exactly k bytes are written.
    Bytes out(255, 0xEE);
    // The return value is k = 128, the bytes written, not the 255-byte capacity. The loop checks
    // that bytes 128 to 254 keep their 0xEE.
    ASSERT_EQ(RsaOaepEncrypt(message, n_, e_, random_, out.data(), out.size()), 128);
    for (std::size_t i = 128; i < out.size(); ++i)
      ASSERT_EQ(out[i], 0xEE) << "byte " << i;
    // Decryption with the private key is an independent check that the padding is standard OAEP.
    const std::optional<Bytes> back = key_->OaepDecrypt({out.data(), 128});
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(ToHex(*back), ToHex(message));
  }
}

TEST_F(RsaOaepTest, RefusesAMessageLongerThanKMinus42) {
  Bytes out(128, 0xEE);
  // 87 is one byte over k - 42, and 200 is far over.
  EXPECT_EQ(RsaOaepEncrypt(Message(87), n_, e_, random_, out.data(), out.size()), -1);
  EXPECT_EQ(RsaOaepEncrypt(Message(200), n_, e_, random_, out.data(), out.size()), -1);
}

// The seed comes only from random_, so an unchanged tick repeats the ciphertext and a new tick
// changes it.
TEST_F(RsaOaepTest, SeedComesFromTheGivenSource) {
  const Bytes message = Message(20);
  Bytes a(128), b(128), c(128);
  ASSERT_EQ(RsaOaepEncrypt(message, n_, e_, random_, a.data(), a.size()), 128);
  ASSERT_EQ(RsaOaepEncrypt(message, n_, e_, random_, b.data(), b.size()), 128);
  EXPECT_EQ(ToHex(a), ToHex(b)) << "same tick, same seed, same ciphertext";
  ++tick_;
  ASSERT_EQ(RsaOaepEncrypt(message, n_, e_, random_, c.data(), c.size()), 128);
  EXPECT_NE(ToHex(a), ToHex(c));
}

// A result below 256^127 has a zero first byte and must still fill all k = 128 bytes.
TEST_F(RsaOaepTest, ShortResultIsLeftPaddedWithZeros) {
  // About one ciphertext in 128 to 256 has a leading zero byte; search the ticks for one.
  const Bytes message = Message(20);
  Bytes out(128);
  std::optional<std::uint32_t> found;
  // found is set before ++tick_, so it holds the tick that gave the zero byte, and the loop then
  // stops.
  for (tick_ = 0; tick_ < 20000 && !found; ++tick_) {
    ASSERT_EQ(RsaOaepEncrypt(message, n_, e_, random_, out.data(), out.size()), 128);
    if (out[0] == 0)
      found = tick_;
  }
  ASSERT_TRUE(found.has_value()) << "no short ciphertext in 20000 ticks";
  SCOPED_TRACE("tick " + std::to_string(*found));

  tick_ = *found;
  // The 0xEE prefill catches an encoder that would skip the leading zero instead of writing it.
  Bytes again(128, 0xEE);
  ASSERT_EQ(RsaOaepEncrypt(message, n_, e_, random_, again.data(), again.size()), 128);
  EXPECT_EQ(again[0], 0) << "the leading byte must be written as zero, not left as it was";
  EXPECT_EQ(ToHex(again), ToHex(out));
  const std::optional<Bytes> back = key_->OaepDecrypt(again);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(ToHex(*back), ToHex(message));
}

TEST_F(RsaOaepTest, LeadingZerosOfTheModulusDoNotCount) {
  // A modulus sent as a signed big-endian number carries a 0x00 in front of its top byte.
  Bytes signedN(1, 0);
  signedN.insert(signedN.end(), n_.begin(), n_.end());
  Bytes out(128);
  // The 129-byte modulus with a 0x00 in front still gives k = 128 and a 128-byte result.
  ASSERT_EQ(RsaOaepEncrypt(Message(20), signedN, e_, random_, out.data(), out.size()), 128);
  const std::optional<Bytes> back = key_->OaepDecrypt(out);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(ToHex(*back), ToHex(Message(20)));
}

// Each case returns -1: even modulus, fewer than 42 bytes, empty modulus, capacity below k,
// exponent 0, 1 or empty, and a null output pointer.
TEST_F(RsaOaepTest, RefusesUnusableKeysAndBuffers) {
  Bytes evenN = n_;
  if (evenN.empty())
    GTEST_FAIL() << "no modulus";  // also tells GCC that back() exists
  // The last big-endian byte is the least significant, so clearing its low bit makes the modulus
  // even.
  evenN.back() &= 0xFE;
  const Bytes shortN(41, 0xFF);  // odd, but under 42 bytes
  const Bytes zero = {0x00};
  const Bytes one = {0x01};
  Bytes out(255, 0xEE);
  struct Case {
    const char* why;
    ByteView n;
    ByteView e;
    std::size_t capacity;
  };
  const Case cases[] = {
      {"even modulus", evenN, e_, out.size()}, {"modulus of 41 bytes", shortN, e_, out.size()},
      {"empty modulus", {}, e_, out.size()},   {"output one byte short", n_, e_, 127},
      {"exponent 0", n_, zero, out.size()},    {"exponent 1", n_, one, out.size()},
      {"empty exponent", n_, {}, out.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(RsaOaepEncrypt(Message(0), c.n, c.e, random_, out.data(), c.capacity), -1);
  }
  // A null output is refused even with room for 255 bytes.
  EXPECT_EQ(RsaOaepEncrypt(Message(0), n_, e_, random_, nullptr, 255), -1);
}

TEST_F(RsaOaepTest, SmallestModulusTakesOnlyTheEmptyMessage) {
  // 42 bytes leave no room for data: k - 42 = 0. Not a real key, but the arithmetic runs.
  const Bytes n42(42, 0xFF);
  Bytes out(42);
  // With k = 42 the limit is 42 - 42 = 0 bytes, so the empty message gives 42 bytes and a 1-byte
  // message gives -1.
  EXPECT_EQ(RsaOaepEncrypt({}, n42, e_, random_, out.data(), out.size()), 42);
  EXPECT_EQ(RsaOaepEncrypt(Message(1), n42, e_, random_, out.data(), out.size()), -1);
}

}  // namespace
}  // namespace ravo
