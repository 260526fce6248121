// SPDX-License-Identifier: Apache-2.0
#include "issue/KeyExchange.h"

#include <cstdint>

#include "crypto/Base64.h"
#include "crypto/Random.h"
#include "crypto/Rsa.h"
#include "crypto/Secure.h"
#include "crypto/Sha.h"
#include "issue/Form.h"

namespace ravo {
namespace {

constexpr std::size_t kRsaOutputBuffer = 255;

bool IsAsciiAlnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The session identifier goes into the request line as it came; anything that could end the line
// or the query early is refused rather than sent.
bool IsSafeSessionId(std::string_view id) {
  // Rejects control characters, space, DEL, every non-ASCII byte, '&' and '#'. An empty identifier
  // passes.
  for (const char c : id) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F || c == '&' || c == '#')
      return false;
  }
  return true;
}

void Append(Bytes& to, ByteView from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// The code is pasted unencoded into both messages, so only 1 to kMaxServiceCode ASCII letters and
// digits are accepted.
bool IsValidServiceCode(std::string_view serviceCode) {
  if (serviceCode.empty() || serviceCode.size() > kMaxServiceCode)
    return false;
  for (const char c : serviceCode) {
    if (!IsAsciiAlnum(c))
      return false;
  }
  return true;
}

// The service code is inserted without encoding, so it must already have passed
// IsValidServiceCode.
std::string BuildClientHello(std::string_view serviceCode) {
  std::string text = "ProtocolVersion=2_0&MessageCode=ClientHello&TokenName=REDIR2&OtpCaId=";
  text += serviceCode;
  text += "&EncAlgorithm=RSA-OAEP&EncKeySize=1024&SupportImageFormat=BMP&SupportImageSize=3";
  return text;
}

std::optional<std::string> EncryptClientNonce(std::string_view clientNonceText,
                                              std::string_view nText, std::string_view eText,
                                              RandomSource& random) {
  // All three inputs are base64. If any fails to decode, nothing is returned, and the decoded
  // nonce, if there is one, is wiped.
  const std::optional<Bytes> n = Base64Decode(nText);
  const std::optional<Bytes> e = Base64Decode(eText);
  std::optional<Bytes> nonce = Base64Decode(clientNonceText);
  if (!n || !e || !nonce) {
    if (nonce)
      Cleanse(*nonce);
    return std::nullopt;
  }
  std::uint8_t out[kRsaOutputBuffer] = {};
  // k is the number of ciphertext bytes written to out. Only those bytes are encoded, and zero or
  // less means failure.
  const int k = RsaOaepEncrypt(*nonce, *n, *e, random, out, sizeof out);
  Cleanse(*nonce);
  if (k <= 0)
    return std::nullopt;
  return Base64Encode(ByteView(out, static_cast<std::size_t>(k)));
}

// The seed is the SHA-512 of kSeedLabel, the server nonce, the client nonce, n and e, joined in
// that order. It is returned as base64: 88 characters for the 64 digest bytes. Both nonces are
// wiped whether or not all four inputs decode; n and e, which came openly in the reply, are not.
std::optional<std::string> DeriveOtpSeed(std::string_view serverNonceText,
                                         std::string_view clientNonceText, std::string_view nText,
                                         std::string_view eText) {
  std::optional<Bytes> serverNonce = Base64Decode(serverNonceText);
  std::optional<Bytes> clientNonce = Base64Decode(clientNonceText);
  const std::optional<Bytes> n = Base64Decode(nText);
  const std::optional<Bytes> e = Base64Decode(eText);
  std::optional<std::string> seedText;
  if (serverNonce && clientNonce && n && e) {
    Wiped<Bytes> material;
    Append(*material, AsBytes(kSeedLabel));
    Append(*material, *serverNonce);
    Append(*material, *clientNonce);
    Append(*material, *n);
    Append(*material, *e);
    std::uint8_t seed[kSha512Size];
    Sha512Digest(material->data(), material->size(), seed);
    seedText = Base64Encode(ByteView(seed, sizeof seed));
    Cleanse(seed, sizeof seed);
  }
  if (serverNonce)
    Cleanse(*serverNonce);
  if (clientNonce)
    Cleanse(*clientNonce);
  return seedText;
}

// Only a seed that decodes to exactly one SHA-512 digest, as DeriveOtpSeed makes, is accepted. The
// MAC is the SHA-512 of kMacLabel followed by that seed.
std::optional<std::string> ComputeKeyVerificationMac(std::string_view seedText) {
  std::optional<Bytes> seed = Base64Decode(seedText);
  if (!seed || seed->size() != kSha512Size) {
    if (seed)
      Cleanse(*seed);
    return std::nullopt;
  }
  Wiped<Bytes> material;
  Append(*material, AsBytes(kMacLabel));
  Append(*material, *seed);
  Cleanse(*seed);
  std::uint8_t mac[kSha512Size];
  Sha512Digest(material->data(), material->size(), mac);
  return Base64Encode(ByteView(mac, sizeof mac));
}

// The steps run in a fixed order: the four reply values, the session check, a fresh client nonce,
// its encryption under the server's key, the seed, then the MAC. message and seedText change only
// when every step succeeds; on any failure both keep what they held.
int BuildClientNonce(std::string_view firstReply, std::string_view serviceCode, ByteView hwInfo,
                     RandomSource& random, std::string& message, std::string& seedText) {
  const std::optional<std::string> serverNonce = FindFormValue(firstReply, "ServerNonce");
  const std::optional<std::string> sessionId = FindFormValue(firstReply, "SessionID");
  const std::optional<std::string> n = FindFormValue(firstReply, "ExchangeKey.N");
  const std::optional<std::string> e = FindFormValue(firstReply, "ExchangeKey.E");
  if (!serverNonce || !sessionId || !n || !e)
    return kNonceMissingValue;
  if (!IsSafeSessionId(*sessionId))
    return kNonceBadValue;

  Wiped<std::string> clientNonce(NonceText(random));
  const std::optional<std::string> encrypted = EncryptClientNonce(*clientNonce, *n, *e, random);
  if (!encrypted)
    return kNonceBadValue;
  std::optional<std::string> seed = DeriveOtpSeed(*serverNonce, *clientNonce, *n, *e);
  if (!seed)
    return kNonceBadValue;
  const std::optional<std::string> mac = ComputeKeyVerificationMac(*seed);
  if (!mac) {
    Cleanse(*seed);
    return kNonceBadValue;
  }

  std::string text = "ProtocolVersion=2_0&MessageCode=ClientNonce&TokenName=REDIR2&OtpCaId=";
  text += serviceCode;
  text += "&SupportImageFormat=BMP&SupportImageSize=3&SessionID=";
  // The session ID goes in raw, having passed IsSafeSessionId. The three base64 values are
  // URL-encoded, since base64 may contain '+', '/' and '='.
  text += *sessionId;
  text += "&EncryptedClientNonce=";
  text += UrlEncode(*encrypted);
  text += "&OTPKeyVerificationMAC=";
  text += UrlEncode(*mac);
  text += "&HwInfo=";
  text += UrlEncode(Base64Encode(hwInfo));
  // The length is checked only once the whole message is built, and the seed is wiped before
  // refusing.
  if (text.size() > kMaxClientNonce) {
    Cleanse(*seed);
    return kNonceTooLong;
  }
  message = std::move(text);
  // The caller's previous seed text is wiped before it is replaced.
  Cleanse(seedText);
  seedText = std::move(*seed);
  return 0;
}

}  // namespace ravo
