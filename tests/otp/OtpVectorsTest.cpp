// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "Hex.h"
#include "crypto/Sha.h"
#include "otp/OtpEngine.h"

namespace ravo {
namespace {

using test::FromHex;
using test::ToHex;

// Produced by make_otp_vectors.py, a separate implementation written with Python's hashlib.
struct OtpVector {
  const char* what;
  const char* seed;
  const char* hw;
  const char* timeText;
  std::int32_t counter;
  std::size_t messageSize;
  const char* digest;
  const char* otp;
};

// The counters cover 0, 1, 2, 255, 256 and 257, and the largest is 2147483647. The identifier
// cases include no zero, a zero at index 5, all zero, a zero first and a zero last.
const OtpVector kVectors[] = {
    // clang-format off
    {"counting seed, identifier without zero",
     "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
     "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f",
     "1112131415161718191a1b1c1d1e1f20", "201007072332", 0, 150,
     "8d8f3350cb3670c6da58dd1cc09a555ccc4ac645798266b6b9ce1a08128d75ad"
     "e778b8f06c6ccd2f7e05cff9e8083fe63d03acc8d47f7cfb4a736699a5ca77c2",
     "82384469"},
    {"zero at identifier index 5",
     "de032ed0f69b53f5b4a1ccd3896491571ffec8c9cdc2a0e5b6512ebbfc9f837b"
     "3511a07430f1a40bf1b16c559dd54142639013fe7dd0302e573c893b5d9e55af",
     "a1b2c3d4e500778899aabbccddeef001", "201202292010", 1, 139,
     "7b87efabb2e9ce83000781c3fda5ccd39d5bce788136592ca8ea899c657d39f8"
     "0dd41c53bdc92ae33a3edfe727967214a3327bd8da3eb763458c1dfa8f2bfd2b",
     "76413241"},
    {"identifier all zero",
     "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
     "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "00000000000000000000000000000000", "200912311800", 2, 134,
     "2747cc7a5538a6e56c14c6b5a9929bfbdf1db743fca0def0cd722b0aa15f4720"
     "1107177a2a7072b09374bb53d129efd176bb2088af8cca9cb6cd0654970ae8cd",
     "92512299"},
    {"identifier starting with zero",
     "6f959d3bf4b83baca4bfb6a1092206cad9c8c7e378791ae5590ce7563b8f74f5"
     "64a47d8b9d06fecadbc45ac8dfc2592b4a59b32ae0b29cf00e47322bfb1d4592",
     "000102030405060708090a0b0c0d0e0f", "209912312359", 255, 134,
     "6440a5ac50fa99306c4b831c813432fb1a0cc7d0376c185558b55e084b0ac14b"
     "71fe0bb309d7985c6b5fd6491adc728d19a6967172f34bdf36856f8ea5273e48",
     "80439921"},
    {"counter 256 hashes 0x00",
     "a420ab64ca0aa3805f627ee5b4cb69b3a59f97fa4d33663a9e81552ce7c9089c"
     "ce7e139b19f9bd7eb1036a3f4c3d03f3761000afed7a052ff295d9c38bbae5dd",
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", "200002291800", 256, 150,
     "3f3908ecac3a0c434f64530e714fc16cbcee28f7566cf611598b3ef7587e9749"
     "ea3195d8878644921ea744bb907d5a2acbd8eb22c691633a58a83a178d06b502",
     "38076348"},
    {"counter 257, zero as last identifier byte",
     "d20d33df62a0b246df7e1627af75d14c3961675e0db16ba66c6c25176b70d3aa"
     "067352d09fbaa82dc913874f7a1e23effd3db1ae5f56e89349d315ec74ee694c",
     "303132333435363738393a3b3c3d3e00", "197001010000", 257, 149,
     "ddce19663368383189a6c762d113035ea6f55fa83f8e2217629b999e24b72a8f"
     "0507c6d61d7e72b52d74406900b0af2c8eede348fa083cc6baf80207a27d26fc",
     "92171328"},
    {"largest counter",
     "8f81cf421f8226b5cb5a69cd7ab76f2221def753ce07aa448ee0976bd8e14963"
     "c9df7967cbe11b4c43237046dc2af1ea5f6b41bbd8f66058ca411971ca557168",
     "80808080808080808080808080808080", "205012311259", 2147483647, 150,
     "43bb311bbbb64656e70eebd120576c132605cba3b3047373c526b14d6bda4493"
     "bf9e0ffa4150b2246270eb1f0575841be602d0c0422ffb0478fe3ed5f6e05e72",
     "67323386"},
    // clang-format on
};

// Message building and hashing are checked against the digest, truncation is checked on its own,
// and ComputeOtp is checked end to end.
TEST(OtpVectorsTest, MatchAnIndependentImplementation) {
  for (const OtpVector& v : kVectors) {
    SCOPED_TRACE(v.what);
    const Bytes seed = FromHex(v.seed);
    const Bytes hw = FromHex(v.hw);
    ASSERT_EQ(seed.size(), kOtpSeedBytes);
    ASSERT_EQ(hw.size(), kOtpHwSize);

    const Bytes message = BuildOtpMessage(v.timeText, hw.data(), seed, v.counter);
    EXPECT_EQ(message.size(), v.messageSize);
    std::uint8_t digest[kSha512Size];
    // The digest is taken with SHA-512 over the built message and compared as lowercase hex.
    Sha512Digest(message.data(), message.size(), digest);
    EXPECT_EQ(ToHex({digest, sizeof digest}), v.digest);

    // Truncating the expected digest, not the computed one, keeps this check independent of
    // whether message building matched.
    const Bytes expectedDigest = FromHex(v.digest);
    EXPECT_EQ(TruncateOtp(expectedDigest.data()), v.otp);
    // ComputeOtp must give the same password from the raw inputs as the two steps above.
    EXPECT_EQ(ComputeOtp(seed, v.timeText, v.counter, hw.data()), v.otp);
  }
}

}  // namespace
}  // namespace ravo
