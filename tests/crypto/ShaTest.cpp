// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Hex.h"
#include "crypto/Sha.h"

namespace ravo {
namespace {

using test::ToHex;

// 56 bytes, or 448 bits. Padding adds 0x80 and an 8-byte length, 65 bytes in all, which spills
// into a second 64-byte block.
const std::string kMessage448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string kMillionA(1000000, 'a');

struct ShaVector {
  const char* name;
  // Held by pointer so the million-byte message is not copied into the table.
  const std::string* message;
  const char* sha1;
  const char* sha512;
};

// Defined before kVectors, which stores their addresses.
const std::string kAbc = "abc";
const std::string kEmpty;

// Each SHA-1 entry is 40 hex characters (20 bytes), and each SHA-512 entry is 128 hex characters
// (64 bytes).
const ShaVector kVectors[] = {
    {"abc", &kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"empty", &kEmpty, "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {"448 bits", &kMessage448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
    {"million a", &kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
};

TEST(ShaTest, OneShotDigestsMatchFips180Vectors) {
  for (const ShaVector& v : kVectors) {
    SCOPED_TRACE(v.name);
    std::uint8_t d1[kSha1Size];
    std::uint8_t d512[kSha512Size];
    Sha1Digest(v.message->data(), v.message->size(), d1);
    Sha512Digest(v.message->data(), v.message->size(), d512);
    EXPECT_EQ(ToHex({d1, sizeof d1}), v.sha1);
    EXPECT_EQ(ToHex({d512, sizeof d512}), v.sha512);
  }
}

TEST(ShaTest, IncrementalSha1MatchesOneShotOverAnySplit) {
  // Pieces that straddle the 64-byte block boundary are where a buffering fault would show.
  const std::string& msg = kMessage448;
  std::uint8_t expected[kSha1Size];
  Sha1Digest(msg.data(), msg.size(), expected);
  Sha1 sha;
  // a steps by 5 and b by 7, giving many three-piece splits. Some pieces are empty (a = 0, b = a,
  // b at the end), so Update must accept length 0.
  for (std::size_t a = 0; a <= msg.size(); a += 5) {
    for (std::size_t b = a; b <= msg.size(); b += 7) {
      SCOPED_TRACE("split at " + std::to_string(a) + " and " + std::to_string(b));
      sha.Update(msg.data(), a);
      sha.Update(msg.data() + a, b - a);
      sha.Update(msg.data() + b, msg.size() - b);
      std::uint8_t got[kSha1Size];
      // Reusing one object also checks that Final leaves it ready for the next message.
      sha.Final(got);
      EXPECT_EQ(ToHex({got, sizeof got}), ToHex({expected, sizeof expected}));
    }
  }
}

// 1000 mod 64 = 40, so each of the 1000 pieces ends partway through a block and the buffered tail
// is carried every time.
TEST(ShaTest, IncrementalSha1OverManySmallPiecesOfALongInput) {
  Sha1 sha;
  const std::string chunk(1000, 'a');
  for (int i = 0; i < 1000; ++i)
    sha.Update(chunk.data(), chunk.size());
  std::uint8_t got[kSha1Size];
  sha.Final(got);
  // kVectors[3] is the million-'a' vector: 1000 pieces of 1000 bytes.
  EXPECT_EQ(ToHex({got, sizeof got}), kVectors[3].sha1);
}

TEST(ShaTest, DigestsWriteExactlyTheirSizeAndNothingBeyond) {
  // 0xA5 guard bytes after each digest show exactly kSha1Size or kSha512Size bytes were written.
  constexpr std::uint8_t kGuard = 0xA5;
  std::vector<std::uint8_t> buffer(kSha512Size + 16, kGuard);

  // The length 3 leaves out the literal's terminating NUL.
  Sha1Digest("abc", 3, buffer.data());
  EXPECT_EQ(ToHex({buffer.data(), kSha1Size}), kVectors[0].sha1);
  for (std::size_t i = kSha1Size; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], kGuard) << "SHA-1 touched byte " << i;
  }

  std::fill(buffer.begin(), buffer.end(), kGuard);
  Sha512Digest("abc", 3, buffer.data());
  EXPECT_EQ(ToHex({buffer.data(), kSha512Size}), kVectors[0].sha512);
  for (std::size_t i = kSha512Size; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], kGuard) << "SHA-512 touched byte " << i;
  }

  std::fill(buffer.begin(), buffer.end(), kGuard);
  Sha1 sha;
  sha.Update("abc", 3);
  sha.Final(buffer.data());
  EXPECT_EQ(ToHex({buffer.data(), kSha1Size}), kVectors[0].sha1);
  for (std::size_t i = kSha1Size; i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], kGuard) << "incremental SHA-1 touched byte " << i;
  }
}

TEST(ShaTest, HashesExactlyTheGivenLengthOfAText) {
  // Callers hash text fields up to their NUL; the NUL and whatever follows must not count.
  const char field[8] = {'a', 'b', 'c', '\0', 'x', 'y', 'z', '\0'};
  std::uint8_t d[kSha512Size];
  // strlen stops at the first NUL, giving 3, so the digest must equal that of "abc".
  Sha512Digest(field, std::strlen(field), d);
  EXPECT_EQ(ToHex({d, sizeof d}), kVectors[0].sha512);
}

}  // namespace
}  // namespace ravo
