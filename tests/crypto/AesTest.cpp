// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Hex.h"
#include "crypto/Aes.h"

namespace ravo {
namespace {

using test::FromHex;
using test::ToHex;

using Block = std::array<std::uint8_t, kAesBlockSize>;

// Copies the first kAesBlockSize bytes of bytes into a fixed-size block. copy_n reads without
// checking the size, so the input must hold at least one whole block.
Block ToBlock(const Bytes& bytes) {
  Block b{};
  std::copy_n(bytes.begin(), kAesBlockSize, b.begin());
  return b;
}

// One known-answer case: the key length in bits and hex strings for the key, one plaintext block
// and the ciphertext block it must give.
struct BlockVector {
  const char* name;
  // Must agree with the key's hex length, e.g. 32 hex digits are 16 bytes, which is 128 bits.
  int bits;
  const char* key;
  const char* plain;
  const char* cipher;
};

// The vectors cover all three key sizes, 128, 192 and 256 bits, so each key schedule length is run
// at least once.
const BlockVector kBlockVectors[] = {
    {"FIPS 197 appendix B", 128, "2b7e151628aed2a6abf7158809cf4f3c",
     "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"FIPS 197 C.1", 128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS 197 C.2", 192, "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"FIPS 197 C.3", 256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

// Each vector is checked by encrypting, then decrypting the result, then doing both with input and
// output on the same block. That last pass only holds if the block operation reads all its input
// before it writes any output.
TEST(AesBlockTest, MatchesFips197VectorsBothWaysAndInPlace) {
  for (const BlockVector& v : kBlockVectors) {
    SCOPED_TRACE(v.name);
    const Bytes key = FromHex(v.key);
    AesCipher enc;
    AesCipher dec;
    // ASSERT returns from the whole test, so a key refusal also skips every later vector.
    ASSERT_EQ(enc.SetEncryptKey(key.data(), v.bits), 0);
    ASSERT_EQ(dec.SetDecryptKey(key.data(), v.bits), 0);

    const Block plain = ToBlock(FromHex(v.plain));
    Block out{};
    enc.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(ToHex(out), v.cipher);
    Block back{};
    dec.DecryptBlock(out.data(), back.data());
    EXPECT_EQ(ToHex(back), v.plain);

    // inPlace starts as a copy of plain so the same known answers apply to the aliased call.
    Block inPlace = plain;
    enc.EncryptBlock(inPlace.data(), inPlace.data());
    EXPECT_EQ(ToHex(inPlace), v.cipher);
    dec.DecryptBlock(inPlace.data(), inPlace.data());
    EXPECT_EQ(ToHex(inPlace), v.plain);
  }
}

// Codes for both setters: 0 for 128, 192 and 256 bits, -2 for any other count including 0 and 129,
// and -1 for a null key. The {nullptr, 100} case shows the null check wins over a bad bit count.
TEST(AesBlockTest, KeySetResults) {
  // 32 bytes cover the largest key, 256 bits, so every valid case reads inside the buffer.
  const Bytes key(32, 0x11);
  struct Case {
    const std::uint8_t* key;
    int bits;
    int expected;
  };
  const Case cases[] = {
      {key.data(), 128, 0}, {key.data(), 192, 0},  {key.data(), 256, 0}, {key.data(), 100, -2},
      {key.data(), 0, -2},  {key.data(), 129, -2}, {nullptr, 128, -1},   {nullptr, 100, -1},
  };
  for (const Case& c : cases) {
    // Labels a failure, e.g. "bits 100, no key" for the null-key case.
    SCOPED_TRACE("bits " + std::to_string(c.bits) + (c.key ? "" : ", no key"));
    AesCipher cipher;
    EXPECT_EQ(cipher.SetEncryptKey(c.key, c.bits), c.expected);
    EXPECT_EQ(cipher.SetDecryptKey(c.key, c.bits), c.expected);
  }
}

// Plain CBC written over the block operation (itself checked against FIPS 197 above), for
// comparison with the chaining code under test.
Bytes ReferenceCbcEncrypt(const AesCipher& enc, Bytes plain, Block iv) {
  // Each block is XORed with the previous ciphertext block (the IV for the first), then encrypted
  // in place. A block is read at every pos, so the size must be a whole number of blocks.
  for (std::size_t pos = 0; pos < plain.size(); pos += kAesBlockSize) {
    for (std::size_t i = 0; i < kAesBlockSize; ++i)
      plain[pos + i] ^= iv[i];
    enc.EncryptBlock(plain.data() + pos, plain.data() + pos);
    // The block just encrypted becomes the chaining value for the next one. iv is a by-value
    // parameter, so the caller's IV is not changed.
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(pos), kAesBlockSize, iv.begin());
  }
  return plain;
}

// Every test gets fresh enc_ and dec_ keyed in SetUp with the 128-bit key of the known CBC vector
// below.
class AesCbcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT failure in SetUp ends the test before its body runs.
    ASSERT_EQ(enc_.SetEncryptKey(key_.data(), 128), 0);
    ASSERT_EQ(dec_.SetDecryptKey(key_.data(), 128), 0);
  }

  // Byte i is (i * 7 + 3) mod 256, e.g. 3, 10, 17, and 37 gives 262 mod 256 = 6. Because 7 is odd,
  // the first 256 bytes are all different.
  static Bytes Pattern(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
      b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
  }

  // SP 800-38A F.2.1 (CBC-AES128).
  const Bytes key_ = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  // The fixture IV is const, so each test copies it into a local Block, because AesCbcCrypt
  // rewrites the IV it is given.
  const Block iv_ = ToBlock(FromHex("000102030405060708090a0b0c0d0e0f"));
  // Four 16-byte blocks, 64 bytes in all.
  const Bytes plain_ = FromHex(
      "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
  const Bytes cipher_ = FromHex(
      "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7");
  AesCipher enc_;
  AesCipher dec_;
};

// out has 8 guard bytes of 0xEE after the 64 data bytes to catch any write past the length.
TEST_F(AesCbcTest, WholeBlocksAreStandardCbc) {
  Block iv = iv_;
  Bytes out(plain_.size() + 8, 0xEE);
  AesCbcCrypt(plain_.data(), out.data(), plain_.size(), enc_, iv.data(), AesDirection::kEncrypt);
  EXPECT_EQ(ToHex({out.data(), plain_.size()}), ToHex(cipher_));
  EXPECT_EQ(ToHex({out.data() + plain_.size(), 8}), "eeeeeeeeeeeeeeee") << "wrote past the data";
  // After encryption the IV holds ciphertext bytes 48 to 63, the last block, which is the value a
  // following call needs to continue the chain.
  EXPECT_EQ(ToHex(iv), ToHex({cipher_.data() + 48, 16})) << "IV must hold the last ciphertext";

  iv = iv_;
  Bytes back(cipher_.size());
  // Decryption also leaves the last ciphertext block in the IV, the same value as after
  // encryption.
  AesCbcCrypt(cipher_.data(), back.data(), cipher_.size(), dec_, iv.data(), AesDirection::kDecrypt);
  EXPECT_EQ(ToHex(back), ToHex(plain_));
  EXPECT_EQ(ToHex(iv), ToHex({cipher_.data() + 48, 16}));
}

// In-place decryption only passes if each ciphertext block is kept for chaining before its
// plaintext overwrites it.
TEST_F(AesCbcTest, WholeBlocksInPlace) {
  Block iv = iv_;
  Bytes buffer = plain_;
  AesCbcCrypt(buffer.data(), buffer.data(), buffer.size(), enc_, iv.data(), AesDirection::kEncrypt);
  EXPECT_EQ(ToHex(buffer), ToHex(cipher_));
  iv = iv_;
  AesCbcCrypt(buffer.data(), buffer.data(), buffer.size(), dec_, iv.data(), AesDirection::kDecrypt);
  EXPECT_EQ(ToHex(buffer), ToHex(plain_));
}

// 118 = 7 * 16 + 6, so the eighth block holds 6 data bytes and 10 zero bytes.
TEST_F(AesCbcTest, KeyRecordSizeIsPaddedWithZerosToWholeBlocks) {
  // 118 bytes is the key record; it is stored as 128 and read back as 128.
  const Bytes plain = Pattern(118);
  Bytes padded = plain;
  padded.resize(128, 0);
  // The reference is run over an explicitly zero-padded copy, so the padding rule is stated
  // independently of the code under test.
  const Bytes expected = ReferenceCbcEncrypt(enc_, padded, iv_);

  Block iv = iv_;
  // Encrypting 118 bytes must fill all 128 bytes of the padded output and leave the 4 guard bytes
  // after it alone.
  Bytes out(128 + 4, 0xEE);
  AesCbcCrypt(plain.data(), out.data(), plain.size(), enc_, iv.data(), AesDirection::kEncrypt);
  EXPECT_EQ(ToHex({out.data(), 128}), ToHex(expected));
  EXPECT_EQ(ToHex({out.data() + 128, 4}), "eeeeeeee");
  // The last block starts at 112 = 7 * 16, and the IV must hold it.
  EXPECT_EQ(ToHex(iv), ToHex({expected.data() + 112, 16}));

  iv = iv_;
  Bytes back(128);
  // Decrypting the full 128 bytes returns the data followed by the zero padding.
  AesCbcCrypt(out.data(), back.data(), 128, dec_, iv.data(), AesDirection::kDecrypt);
  EXPECT_EQ(ToHex(back), ToHex(padded)) << "decryption must end in the ten zero bytes";
  EXPECT_EQ(ToHex(iv), ToHex({expected.data() + 112, 16}));
}

// Encrypting in one call, or as a first part and then the rest, must give the same bytes and the
// same final IV. This only works when the first part ends on a block boundary.
TEST_F(AesCbcTest, IvCarriesTheChainAcrossCalls) {
  struct Case {
    std::size_t total;
    std::size_t first;
  };
  // Splits on block boundaries, as a caller chaining two calls must use.
  for (const Case c : {Case{64, 32}, Case{64, 16}, Case{128, 48}, Case{118, 64}}) {
    SCOPED_TRACE("total " + std::to_string(c.total) + ", first " + std::to_string(c.first));
    const Bytes plain = Pattern(c.total);
    // Rounds up to a whole block: 118 gives 133 / 16 = 8 blocks, which is 128 bytes, while 64
    // stays 64.
    const std::size_t rounded = (c.total + 15) / 16 * 16;

    Block ivWhole = iv_;
    // Sized to the padded length because encrypting a partial tail writes the whole padded block.
    Bytes whole(rounded);
    AesCbcCrypt(plain.data(), whole.data(), c.total, enc_, ivWhole.data(), AesDirection::kEncrypt);

    Block ivParts = iv_;
    Bytes parts(rounded);
    // The first part is a multiple of 16 in every case, so this call writes exactly c.first bytes.
    // For {118, 64} the second call gets 54 bytes and writes 64, up to byte 128.
    AesCbcCrypt(plain.data(), parts.data(), c.first, enc_, ivParts.data(), AesDirection::kEncrypt);
    AesCbcCrypt(plain.data() + c.first, parts.data() + c.first, c.total - c.first, enc_,
                ivParts.data(), AesDirection::kEncrypt);
    EXPECT_EQ(ToHex(parts), ToHex(whole));
    EXPECT_EQ(ToHex(ivParts), ToHex(ivWhole));

    Block ivDec = iv_;
    Bytes back(rounded);
    // The second decrypt uses rounded - first, so the padding block is decrypted as well and back
    // ends in zeros.
    AesCbcCrypt(whole.data(), back.data(), c.first, dec_, ivDec.data(), AesDirection::kDecrypt);
    AesCbcCrypt(whole.data() + c.first, back.data() + c.first, rounded - c.first, dec_,
                ivDec.data(), AesDirection::kDecrypt);
    Bytes padded = plain;
    padded.resize(rounded, 0);
    EXPECT_EQ(ToHex(back), ToHex(padded));
    // Split decryption must end on the same IV as whole encryption: the last ciphertext block.
    EXPECT_EQ(ToHex(ivDec), ToHex(ivWhole));
  }
}

// Decrypting only 118 of the 128 ciphertext bytes still returns the 118 plaintext bytes.
TEST_F(AesCbcTest, PartialTailDecryption) {
  const Bytes plain = Pattern(118);
  Block iv = iv_;
  Bytes cipher(128);
  AesCbcCrypt(plain.data(), cipher.data(), plain.size(), enc_, iv.data(), AesDirection::kEncrypt);

  // Separate buffers: only the 118 plaintext bytes are written.
  iv = iv_;
  Bytes out(128, 0xEE);
  // The eighth block is still decrypted whole, since its 6 data bytes need all 16 ciphertext
  // bytes, but only 118 bytes may be stored.
  AesCbcCrypt(cipher.data(), out.data(), 118, dec_, iv.data(), AesDirection::kDecrypt);
  EXPECT_EQ(ToHex({out.data(), 118}), ToHex(plain));
  EXPECT_EQ(ToHex({out.data() + 118, 10}), "eeeeeeeeeeeeeeeeeeee");
  // The IV takes the whole last ciphertext block at 112 even though the call ended partway through
  // it.
  EXPECT_EQ(ToHex(iv), ToHex({cipher.data() + 112, 16}));

  // Same buffer: the last ten bytes of the final ciphertext block stay as they were.
  iv = iv_;
  Bytes buffer = cipher;
  AesCbcCrypt(buffer.data(), buffer.data(), 118, dec_, iv.data(), AesDirection::kDecrypt);
  EXPECT_EQ(ToHex({buffer.data(), 118}), ToHex(plain));
  // In place, bytes 118 to 127 must still hold the ciphertext, showing the tail of the block was
  // not written back.
  EXPECT_EQ(ToHex({buffer.data() + 118, 10}), ToHex({cipher.data() + 118, 10}));
  EXPECT_EQ(ToHex(iv), ToHex({cipher.data() + 112, 16}));
}

// A zero length must write nothing and leave the IV unchanged, in both directions.
TEST_F(AesCbcTest, ZeroLengthLeavesEverythingAlone) {
  Block iv = iv_;
  Bytes out(16, 0xEE);
  AesCbcCrypt(plain_.data(), out.data(), 0, enc_, iv.data(), AesDirection::kEncrypt);
  AesCbcCrypt(cipher_.data(), out.data(), 0, dec_, iv.data(), AesDirection::kDecrypt);
  // 32 hex 'e' characters are the 16 untouched 0xEE bytes.
  EXPECT_EQ(ToHex(out), std::string(32, 'e'));
  EXPECT_EQ(ToHex(iv), ToHex(iv_));
}

// The one-operation CBC the store's records use: the SP 800-38A vector, every call starting from
// the IV it is given (nothing chains over from the call before), in place too, and the same bytes
// as the chaining over the block operation.
TEST_F(AesCbcTest, OneOperationCbcStartsEachCallFromItsOwnIv) {
  // AesCbcCipher fixes its direction when the key is set. Crypt accepts the const iv_.data(), so
  // it takes the IV by const pointer and gives no chain back to the caller.
  AesCbcCipher enc;
  AesCbcCipher dec;
  ASSERT_EQ(enc.SetKey(key_.data(), 128, AesDirection::kEncrypt), 0);
  ASSERT_EQ(dec.SetKey(key_.data(), 128, AesDirection::kDecrypt), 0);
  // A second round with the same IV must repeat the first exactly, which it would not if state
  // carried over from the round before.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Bytes out(plain_.size());
    enc.Crypt(plain_.data(), out.data(), plain_.size(), iv_.data());
    EXPECT_EQ(ToHex(out), ToHex(cipher_));
    Bytes back(cipher_.size());
    dec.Crypt(cipher_.data(), back.data(), cipher_.size(), iv_.data());
    EXPECT_EQ(ToHex(back), ToHex(plain_));
  }
  // The IV bytes are Pattern(16), i.e. 3, 10, 17 and so on, so the check does not depend on the
  // fixture's IV.
  const Block otherIv = ToBlock(Pattern(16));
  // Every size is a whole number of blocks (1, 8 and 11), which the reference function needs.
  for (const std::size_t size : {std::size_t{16}, std::size_t{128}, std::size_t{176}}) {
    SCOPED_TRACE(size);
    const Bytes plain = Pattern(size);
    // The expected bytes come from the fixture's block cipher enc_ with the same key, chained by
    // the reference loop.
    const Bytes expected = ReferenceCbcEncrypt(enc_, plain, otherIv);
    Bytes buffer = plain;
    enc.Crypt(buffer.data(), buffer.data(), size, otherIv.data());
    EXPECT_EQ(ToHex(buffer), ToHex(expected));
    dec.Crypt(buffer.data(), buffer.data(), size, otherIv.data());
    EXPECT_EQ(ToHex(buffer), ToHex(plain));
  }
}

// SetKey returns the same codes as the block cipher's setters in both directions: 0 for a valid
// size, -2 for a bad bit count, and -1 for a null key.
TEST(AesCbcCipherTest, KeySetResults) {
  const Bytes key(32, 0x11);
  // The four SetKey calls reuse one object, so a refused key is also checked after a successful
  // one.
  for (const AesDirection direction : {AesDirection::kEncrypt, AesDirection::kDecrypt}) {
    AesCbcCipher cipher;
    EXPECT_EQ(cipher.SetKey(key.data(), 128, direction), 0);
    EXPECT_EQ(cipher.SetKey(key.data(), 256, direction), 0);
    EXPECT_EQ(cipher.SetKey(key.data(), 100, direction), -2);
    EXPECT_EQ(cipher.SetKey(nullptr, 128, direction), -1);
  }
}

}  // namespace
}  // namespace ravo
