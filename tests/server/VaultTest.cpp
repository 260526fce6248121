// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "FakeFileSystem.h"
#include "FakeRandom.h"
#include "crypto/Aead.h"
#include "crypto/Rsa.h"
#include "server/IssuerApi.h"
#include "server/Vault.h"

namespace ravo::server {
namespace {

// A sealed value is the nonce, then the ciphertext, then the tag. For the 9-byte secret that is
// kAeadNonceSize + 9 + kAeadTagSize bytes. The context string must match on open, just as the key
// must.
TEST(AeadTest, OpensOnlyWhatWasSealedUnderTheKeyForTheContext) {
  FakeRandom random(7);
  const Bytes key(32, 0x11);
  const Bytes secret = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const auto sealed = AeadSeal(key, secret, "seed:1", random);
  ASSERT_TRUE(sealed.has_value());
  EXPECT_EQ(sealed->size(), kAeadNonceSize + secret.size() + kAeadTagSize);
  EXPECT_EQ(AeadOpen(key, *sealed, "seed:1"), std::optional<Bytes>(secret));
  EXPECT_FALSE(AeadOpen(key, *sealed, "seed:2").has_value());
  EXPECT_FALSE(AeadOpen(Bytes(32, 0x12), *sealed, "seed:1").has_value());
  // Flips the low bit of every byte in turn, nonce and tag included. No single changed byte may
  // open.
  for (std::size_t i = 0; i < sealed->size(); ++i) {
    Bytes changed = *sealed;
    changed[i] ^= 0x01;
    EXPECT_FALSE(AeadOpen(key, changed, "seed:1").has_value()) << i;
  }
  // A 16-byte key is refused when sealing; only 32-byte keys seal here.
  EXPECT_FALSE(AeadSeal(Bytes(16, 1), secret, "x", random).has_value());
  // A fresh nonce each time: the same secret never seals to the same bytes.
  EXPECT_NE(AeadSeal(key, secret, "seed:1", random), sealed);
}

TEST(MasterKeyTest, CreatedOnceWithOwnerOnlyRightsAndRefusedAtAnyOtherSize) {
  FakeFileSystem files;
  FakeRandom random(9);
  std::string error;
  ASSERT_TRUE(files.CreateDirectory("/d", 0700));
  EXPECT_FALSE(LoadMasterKey(files, "/d/master.key", false, random, &error).has_value());
  const auto created = LoadMasterKey(files, "/d/master.key", true, random, &error);
  ASSERT_TRUE(created.has_value()) << error;
  EXPECT_EQ(created->size(), 32u);
  EXPECT_EQ(files.Mode("/d/master.key"), std::optional<unsigned>(0600));
  // A source with another seed would produce other bytes. Getting the same key back therefore
  // shows the file was read, not rewritten.
  FakeRandom other(99);
  EXPECT_EQ(LoadMasterKey(files, "/d/master.key", true, other, &error), created)
      << "an existing key is read, never replaced";

  // Every size but 32 is refused, including an empty file. The error quotes the actual size, for
  // example "it holds 31".
  for (const std::size_t size : {0u, 31u, 33u, 64u}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(Replaced(WriteFileAtomic(files, "/d/bad.key", Bytes(size, 3), 0600)));
    EXPECT_FALSE(LoadMasterKey(files, "/d/bad.key", true, random, &error).has_value());
    EXPECT_NE(error.find("must hold exactly 32 bytes, it holds " + std::to_string(size)),
              std::string::npos)
        << error;
  }
}

TEST(MasterKeyTest, AKeyOthersMayReadIsRefusedNamingThePathAndTheFix) {
  FakeFileSystem files;
  FakeRandom random(9);
  ASSERT_TRUE(files.CreateDirectory("/d", 0700));
  // Each of these modes gives a group or other bit. The loop rewrites the same path with each
  // mode, and each load is refused with the path and the chmod command in the error.
  for (const unsigned mode : {0644u, 0640u, 0604u, 0660u}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(Replaced(WriteFileAtomic(files, "/d/master.key", Bytes(32, 3), mode)));
    std::string error;
    EXPECT_FALSE(LoadMasterKey(files, "/d/master.key", true, random, &error).has_value());
    EXPECT_NE(error.find("/d/master.key is open to other users"), std::string::npos) << error;
    EXPECT_NE(error.find("chmod 600 /d/master.key"), std::string::npos) << error;
  }
  // 0400 has no group or other bits, so a read-only owner file is accepted as it stands.
  ASSERT_TRUE(Replaced(WriteFileAtomic(files, "/d/master.key", Bytes(32, 3), 0400)));
  std::string error;
  EXPECT_EQ(LoadMasterKey(files, "/d/master.key", true, random, &error),
            std::optional<Bytes>(Bytes(32, 3)))
      << error;
}

TEST(RsaDerTest, AKeyReadBackDecryptsWhatItsPublicHalfEncrypted) {
  // A 1024-bit key has a 128-byte modulus, which sets the size of the out buffer and the length
  // RsaOaepEncrypt must return.
  const auto key = RsaPrivateKey::Generate(1024);
  ASSERT_TRUE(key.has_value());
  const auto back = RsaPrivateKey::FromDer(key->ToDer());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Modulus(), key->Modulus());
  FakeRandom random(1);
  const Bytes message(20, 0x42);
  std::uint8_t out[128];
  ASSERT_EQ(RsaOaepEncrypt(message, key->Modulus(), key->PublicExponent(), random, out, 128), 128);
  EXPECT_EQ(back->OaepDecrypt(ByteView(out, 128)), std::optional<Bytes>(message));
  // 100 bytes of one value do not parse as a private key.
  EXPECT_FALSE(RsaPrivateKey::FromDer(Bytes(100, 1)).has_value());
}

// The scheme word matches case-insensitively ("bearer" passes). The key must equal the expected
// one in full: a missing last character, an extra character, another scheme or no scheme all fail.
TEST(BearerTest, MatchesOnlyTheWholeKey) {
  EXPECT_TRUE(BearerMatches("Bearer s3cret", "s3cret"));
  EXPECT_TRUE(BearerMatches("bearer s3cret", "s3cret"));
  for (const char* header :
       {"", "Bearer", "Bearer ", "Bearer s3cre", "Bearer s3cret2", "Basic s3cret", "s3cret"}) {
    SCOPED_TRACE(header);
    EXPECT_FALSE(BearerMatches(header, "s3cret"));
  }
}

}  // namespace
}  // namespace ravo::server
