// SPDX-License-Identifier: Apache-2.0
#include "server/SessionToken.h"

#include "crypto/Base64.h"
#include "crypto/Secure.h"
#include "crypto/Sha.h"
#include "platform/Hex.h"

namespace ravo::server {
namespace {

constexpr std::uint8_t kLayoutVersion = 1;
constexpr std::size_t kKeyIdBytes = 16;
// The fixed part of a sealed session: one layout byte, the issue time as eight big-endian bytes,
// the server nonce and the raw key id. The service name follows it, so a plaintext is kFixedBytes
// plus 0 to 64 bytes.
constexpr std::size_t kFixedBytes = 1 + 8 + kServerNonceBytes + kKeyIdBytes;
constexpr std::size_t kMaxServiceBytes = 64;
constexpr std::string_view kContext = "exchange-session";
// Digest bytes kept: collisions stay out of reach, the column stays short.
constexpr std::size_t kDigestBytes = 32;

// Drops the '=' padding and swaps '+' and '/' for '-' and '_', so the token can sit in a URL or
// form unescaped; "ab+/==" becomes "ab-_".
std::string UrlSafe(std::string text) {
  while (!text.empty() && text.back() == '=')
    text.pop_back();
  for (char& c : text) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  return text;
}

std::optional<Bytes> FromUrlSafe(std::string_view text) {
  std::string standard;
  standard.reserve(text.size() + 2);
  for (const char c : text) {
    // Only the letters a session is written with: the shared decoder would also take the other
    // alphabet, padding, and the space a form makes of '+', and so other spellings of one session.
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!plain && c != '-' && c != '_')
      return std::nullopt;
    standard += c == '-' ? '+' : c == '_' ? '/' : c;
  }
  // Restores the padding the decoder expects: a 22-letter session gets "==" to reach 24.
  while (standard.size() % 4 != 0)
    standard += '=';
  return Base64Decode(standard);
}

}  // namespace

// Refuses a key id that is not 16 bytes of hex, a nonce of the wrong length or a service over 64
// bytes, so OpenSession can always find each field at a fixed offset.
std::optional<std::string> SealSession(Vault& vault, const ExchangeSession& session) {
  std::string error;
  const std::optional<Bytes> keyId = ParseHexBytes(session.keyId, kKeyIdBytes, &error);
  if (!keyId || session.serverNonce.size() != kServerNonceBytes ||
      session.service.size() > kMaxServiceBytes) {
    return std::nullopt;
  }
  Bytes plain;
  plain.reserve(kFixedBytes + session.service.size());
  plain.push_back(kLayoutVersion);
  // Writes the time most significant byte first (shifts 56, 48, ... 0); 0x0102 gives six zero
  // bytes, then 01 02. A negative time survives the unsigned cast and comes back through
  // OpenSession's signed cast.
  for (int shift = 56; shift >= 0; shift -= 8)
    plain.push_back(
        static_cast<std::uint8_t>(static_cast<std::uint64_t>(session.issuedMillis) >> shift));
  plain.insert(plain.end(), session.serverNonce.begin(), session.serverNonce.end());
  plain.insert(plain.end(), keyId->begin(), keyId->end());
  plain.insert(plain.end(), session.service.begin(), session.service.end());
  // OpenSession opens with the same kContext, so a session only opens under the context it was
  // sealed with.
  const std::optional<Bytes> sealed = vault.SealBytes(plain, kContext);
  // Wiped before the result is checked, so the plaintext is cleared on failure too.
  Cleanse(plain);
  if (!sealed)
    return std::nullopt;
  return UrlSafe(Base64Encode(*sealed));
}

std::optional<ExchangeSession> OpenSession(const Vault& vault, std::string_view sessionId) {
  // Far more than any sealed session; nothing longer is worth decoding.
  if (sessionId.size() > 256)
    return std::nullopt;
  const std::optional<Bytes> sealed = FromUrlSafe(sessionId);
  if (!sealed)
    return std::nullopt;
  std::optional<Bytes> plain = vault.OpenBytes(*sealed, kContext);
  // Rejects anything shorter than the fixed part or with another layout byte before any offset
  // below is read.
  if (!plain || plain->size() < kFixedBytes || (*plain)[0] != kLayoutVersion)
    return std::nullopt;
  ExchangeSession session;
  std::uint64_t millis = 0;
  // Reads bytes 1 to 8 back most significant first, the reverse of SealSession's shift loop.
  for (std::size_t i = 1; i < 9; ++i)
    millis = (millis << 8) | (*plain)[i];
  session.issuedMillis = static_cast<std::int64_t>(millis);
  const auto nonce = plain->begin() + 9;
  session.serverNonce.assign(nonce, nonce + kServerNonceBytes);
  session.keyId = ToHex(ByteView(plain->data() + 9 + kServerNonceBytes, kKeyIdBytes));
  // Whatever follows the fixed part is the service; it may be empty.
  session.service.assign(plain->begin() + kFixedBytes, plain->end());
  Cleanse(*plain);
  std::uint8_t digest[kSha512Size];
  // Hashes the decoded sealed bytes, not the text, and keeps the first 32 of the 64 digest bytes,
  // so the digest is 64 hex characters.
  Sha512Digest(sealed->data(), sealed->size(), digest);
  session.digest = ToHex(ByteView(digest, kDigestBytes));
  return session;
}

}  // namespace ravo::server
