// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "crypto/Random.h"
#include "server/SessionToken.h"

namespace ravo::server {
namespace {

// The fixture's Vault is keyed with 32 bytes of one value, and a second vault under a different
// key is built in NothingElseOpens. Tests compare what was opened against a fresh Sample() rather
// than a stored copy.
class SessionTokenTest : public ::testing::Test {
 protected:
  // Each call returns an equal session. serverNonce holds exactly kServerNonceBytes bytes and
  // keyId is 32 hex digits; RefusesToSealWhatCouldNotBeOpenedRight shows SealSession refuses a
  // nonce one byte short and a key id that is not hex. No digest is set here, because opening
  // supplies one.
  ExchangeSession Sample() const {
    ExchangeSession session;
    session.issuedMillis = 1'765'000'000'123;
    session.serverNonce = Bytes(kServerNonceBytes, 0xC3);
    session.keyId = "00112233445566778899aabbccddeeff";
    session.service = "1001";
    return session;
  }

  std::unique_ptr<RandomSource> random_ = MakeOpenSslRandom();
  // The vault is given *random_ at construction, so random_ must stay declared above vault_:
  // members initialize in declaration order.
  Vault vault_{Bytes(32, 0x11), *random_};
};

TEST_F(SessionTokenTest, OpensToWhatWasSealedAndTravelsAsUrlSafeText) {
  const std::optional<std::string> id = SealSession(vault_, Sample());
  ASSERT_TRUE(id.has_value());
  // find_first_not_of returns npos only when every character is a letter, a digit, '-' or '_'. Any
  // '+', '/' or '=' in the id fails this check.
  EXPECT_EQ(
      id->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
      std::string::npos)
      << *id;
  // Nonce, key id, time and service in a 1024-bit key's ClientNonce stay far below the token's
  // 999 characters: the session is the only part of it that grew.
  EXPECT_LE(id->size(), 120u) << *id;
  const std::optional<ExchangeSession> opened = OpenSession(vault_, *id);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->issuedMillis, Sample().issuedMillis);
  EXPECT_EQ(opened->serverNonce, Sample().serverNonce);
  EXPECT_EQ(opened->keyId, Sample().keyId);
  EXPECT_EQ(opened->service, "1001");
  // Sample() sets no digest, so these 64 bytes come from opening the token.
  EXPECT_EQ(opened->digest.size(), 64u);
  // Sealed afresh each time: two sessions of the same values never share an id or a digest.
  const std::optional<std::string> again = SealSession(vault_, Sample());
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(*again, *id);
  EXPECT_NE(OpenSession(vault_, *again)->digest, opened->digest);
}

TEST_F(SessionTokenTest, NothingElseOpens) {
  const std::string id = *SealSession(vault_, Sample());
  std::unique_ptr<RandomSource> random = MakeOpenSslRandom();
  Vault other{Bytes(32, 0x22), *random};
  std::string flipped = id;
  // Writing 'B' over an 'A' and 'A' over anything else means the middle character always changes.
  flipped[id.size() / 2] = flipped[id.size() / 2] == 'A' ? 'B' : 'A';
  std::string padded = id + "=";
  std::string otherAlphabet = id;
  for (char& c : otherAlphabet)
    c = c == '-' ? '+' : c == '_' ? '/' : c;
  struct Case {
    const char* why;
    std::string text;
    const Vault* vault;
  };
  const Case cases[] = {
      {"another master key", id, &other},
      {"one letter changed", flipped, &vault_},
      {"cut short", id.substr(0, id.size() - 4), &vault_},
      {"padded", padded, &vault_},
      {"a space, as a form decodes '+'", " " + id.substr(1), &vault_},
      {"empty", "", &vault_},
      {"not Base64", "%%%%", &vault_},
      {"far too long", std::string(4096, 'A'), &vault_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(OpenSession(*c.vault, c.text).has_value());
  }
  // Checked only when the mapping changed something; an unchanged text is the valid id itself and
  // would open.
  if (otherAlphabet != id) {
    EXPECT_FALSE(OpenSession(vault_, otherAlphabet).has_value());
  }
}

TEST_F(SessionTokenTest, RefusesToSealWhatCouldNotBeOpenedRight) {
  ExchangeSession shortNonce = Sample();
  shortNonce.serverNonce.pop_back();
  ExchangeSession badKeyId = Sample();
  badKeyId.keyId = "not hex";
  EXPECT_FALSE(SealSession(vault_, shortNonce).has_value());
  EXPECT_FALSE(SealSession(vault_, badKeyId).has_value());
}

}  // namespace
}  // namespace ravo::server
