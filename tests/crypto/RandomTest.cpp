// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Hex.h"
#include "crypto/Base64.h"
#include "crypto/Random.h"

namespace ravo {
namespace {

using test::ToHex;

// Fills count bytes, expects RandomBytes to report 1, and returns hex with two characters per byte
// so draws compare and print readably.
std::string Draw(RandomSource& source, std::size_t count) {
  Bytes out(count);
  EXPECT_EQ(RandomBytes(source, out.data(), out.size()), 1);
  return ToHex(out);
}

// The lambda captures tick by reference, so the source sees each change below. Equal ticks give
// equal bytes, whatever was drawn before.
TEST(TickSeededRandomTest, OutputDependsOnlyOnTheTick) {
  std::uint32_t tick = 1000;
  TickSeededRandom random([&tick] { return tick; });

  const std::string first = Draw(random, 32);
  EXPECT_EQ(Draw(random, 32), first) << "same tick, same bytes";
  // 8 bytes are 16 hex characters, the start of the 32-byte draw.
  EXPECT_EQ(Draw(random, 8), first.substr(0, 16)) << "a shorter draw is a prefix";

  tick = 1001;
  const std::string next = Draw(random, 32);
  EXPECT_NE(next, first);
  tick = 1000;
  EXPECT_EQ(Draw(random, 32), first) << "back to the first tick";

  // Not a constant or a short cycle: 256 bytes from one tick take many values.
  Bytes many(256);
  RandomBytes(random, many.data(), many.size());
  // More than 100 distinct values among 256 bytes rules out a constant or a short repeating
  // output.
  EXPECT_GT(std::set<std::uint8_t>(many.begin(), many.end()).size(), 100u);
}

TEST(OpenSslRandomTest, FillsFreshBytes) {
  const std::unique_ptr<RandomSource> random = MakeOpenSslRandom();
  ASSERT_NE(random, nullptr);
  Bytes a(32, 0);
  Bytes b(32, 0);
  RandomBytes(*random, a.data(), a.size());
  RandomBytes(*random, b.data(), b.size());
  EXPECT_NE(ToHex(a), ToHex(b));
  EXPECT_NE(ToHex(a), std::string(64, '0'));
  // A null buffer with a count of 0 must be accepted.
  RandomBytes(*random, nullptr, 0);  // nothing asked, nothing written
}

// 20 bytes are 6 whole groups of 3 plus 2 bytes. That gives 24 + 4 = 28 characters, with exactly
// one '=' at index 27.
TEST(NonceTextTest, IsTheBase64OfTwentyBytes) {
  std::uint32_t tick = 77;
  TickSeededRandom tickRandom([&tick] { return tick; });
  const std::unique_ptr<RandomSource> osRandom = MakeOpenSslRandom();
  for (RandomSource* source : {static_cast<RandomSource*>(&tickRandom), osRandom.get()}) {
    for (int round = 0; round < 20; ++round) {
      // Only the tick source reads tick, so each round gives it a new seed.
      ++tick;
      const std::string text = NonceText(*source);
      SCOPED_TRACE(text);
      ASSERT_EQ(text.size(), 28u);
      EXPECT_EQ(text[27], '=');
      EXPECT_NE(text[26], '=');
      const std::optional<Bytes> nonce = Base64Decode(text);
      ASSERT_TRUE(nonce.has_value());
      EXPECT_EQ(nonce->size(), 20u);
    }
  }
}

// With the tick unchanged, NonceText must draw the same first 20 bytes that RandomBytes drew here.
TEST(NonceTextTest, DrawsItsBytesFromTheGivenSource) {
  std::uint32_t tick = 5;
  TickSeededRandom random([&tick] { return tick; });
  Bytes expected(20);
  RandomBytes(random, expected.data(), expected.size());
  EXPECT_EQ(NonceText(random), Base64Encode(expected));
}

}  // namespace
}  // namespace ravo
