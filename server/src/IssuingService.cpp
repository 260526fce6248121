/*
 * Runs the token-issuing protocol, carried in query strings with ProtocolVersion=2_0.
 * RequestServiceList lists the catalogue. ClientHello creates a session with its own RSA exchange
 * key, a server nonce and a random session ID. ClientNonce takes that session once, decrypts the
 * client nonce, derives the seed, checks the client's MAC against it and records the seed in
 * ledger_, which returns a serial. sessions_, ledger_ and random_ are shared across threads and
 * used only under mutex_. Every reply is form-encoded with a StatusCode, and text goes out through
 * WireText.
 */
#include "server/IssuingService.h"

#include "crypto/Base64.h"
#include "crypto/Secure.h"
#include "issue/Form.h"
#include "issue/KeyExchange.h"
#include "platform/Codepage.h"
#include "platform/Hex.h"

namespace ravo::server {
namespace {

using Form = std::map<std::string, std::string, std::less<>>;

constexpr std::size_t kServerNonceBytes = 20;
constexpr std::size_t kSessionIdBytes = 16;
constexpr std::size_t kClientNonceBytes = 20;
constexpr std::size_t kHwInfoBytes = 16;
constexpr std::size_t kMacBytes = 64;

// A value as the token reads it: code page 949, percent-encoded.
std::string WireText(std::string_view utf8) {
  return UrlEncode(Cp949FromWide(WideFromUtf8(utf8)));
}

std::string Value(const Form& form, std::string_view key) {
  const auto it = form.find(key);
  return it == form.end() ? std::string() : it->second;
}

}  // namespace

// Pairs are split at '&' and each at its first '='. Pairs without '=' are skipped, only values are
// decoded, and a repeated key keeps its first value. Example: "a=1&b&a=2" gives only a=1.
std::map<std::string, std::string, std::less<>> ParseQuery(std::string_view query) {
  Form form;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos)
      continue;
    std::string value(pair.substr(eq + 1));
    UrlDecode(value);
    form.emplace(std::string(pair.substr(0, eq)), std::move(value));
  }
  return form;
}

std::string ErrorReply(IssueStatus status) {
  // kOk leaves the message empty.
  const char* text = "";
  switch (status) {
    case IssueStatus::kOk:
      break;
    case IssueStatus::kBadRequest:
      text = "요청 형식 오류";
      break;
    case IssueStatus::kUnknownService:
      text = "등록되지 않은 서비스";
      break;
    case IssueStatus::kSessionExpired:
      text = "세션 만료, 처음부터 다시 발급 받아주세요";
      break;
    case IssueStatus::kBadExchangeValue:
      text = "키 교환 값 오류";
      break;
    case IssueStatus::kVerificationFailed:
      text = "키 검증 실패";
      break;
    case IssueStatus::kBusy:
      text = "발급 서버 혼잡";
      break;
    case IssueStatus::kStoreFailed:
      text = "발급 정보 저장 실패";
      break;
  }
  // StatusCode is the enum's integer value.
  return "StatusCode=" + std::to_string(static_cast<int>(status)) +
         "&ErrorMessage=" + WireText(text);
}

// Linear search that returns the first offer with this id.
const ServiceOffer* IssuingService::FindOffer(std::string_view id) const {
  for (const ServiceOffer& offer : catalogue_) {
    if (offer.id == id)
      return &offer;
  }
  return nullptr;
}

std::size_t IssuingService::OpenSessions() {
  const std::lock_guard lock(mutex_);
  // Expired sessions are dropped first, so the count covers only live ones.
  DropExpiredLocked(clock_.UnixMillis());
  return sessions_.size();
}

void IssuingService::DropExpiredLocked(std::int64_t now) {
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    // The caller must hold mutex_. A creation time in the future, from a clock set back, also
    // drops the session: created at 1000 with now at 900 is dropped.
    if (now - it->second.createdMillis >= kSessionLifetimeMillis ||
        now < it->second.createdMillis) {
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string IssuingService::Handle(std::string_view query) {
  const Form form = ParseQuery(query);
  // Checked before anything else. Unknown message codes get kBadRequest.
  if (Value(form, "ProtocolVersion") != "2_0")
    return ErrorReply(IssueStatus::kBadRequest);
  const std::string code = Value(form, "MessageCode");
  if (code == "RequestServiceList")
    return ServiceList();
  if (code == "ClientHello")
    return ClientHello(form);
  if (code == "ClientNonce")
    return ClientNonce(form);
  return ErrorReply(IssueStatus::kBadRequest);
}

std::string IssuingService::ServiceList() const {
  std::string reply = "StatusCode=0";
  int n = 0;
  for (const ServiceOffer& offer : catalogue_) {
    // Numbering starts at 1: "&Service1.ID=...&Service1.Name=...". IDs go out as stored, and names
    // through WireText.
    ++n;
    const std::string prefix = "&Service" + std::to_string(n);
    reply += prefix + ".ID=" + offer.id + prefix + ".Name=" + WireText(offer.name);
  }
  return reply;
}

std::string IssuingService::ClientHello(const Form& form) {
  if (Value(form, "EncAlgorithm") != "RSA-OAEP")
    return ErrorReply(IssueStatus::kBadRequest);
  const std::string serviceId = Value(form, "OtpCaId");
  if (FindOffer(serviceId) == nullptr)
    return ErrorReply(IssueStatus::kUnknownService);

  // Generated outside the lock: it is the slow part, and each session has its own key.
  std::optional<RsaPrivateKey> generated = RsaPrivateKey::Generate(kExchangeKeyBits);
  // A failed key generation is reported as busy.
  if (!generated)
    return ErrorReply(IssueStatus::kBusy);
  Session session;
  session.serviceId = serviceId;
  // Held by a shared pointer, so the copy stored in sessions_ and this local copy share one key.
  session.key = std::make_shared<const RsaPrivateKey>(std::move(*generated));
  session.nText = Base64Encode(session.key->Modulus());
  session.eText = Base64Encode(session.key->PublicExponent());

  std::uint8_t nonce[kServerNonceBytes];
  std::uint8_t id[kSessionIdBytes];
  std::string sessionId;
  {
    const std::lock_guard lock(mutex_);
    const std::int64_t now = clock_.UnixMillis();
    DropExpiredLocked(now);
    // The limit applies after expired sessions are dropped, and nothing is stored when it refuses.
    if (sessions_.size() >= kMaxSessions)
      return ErrorReply(IssueStatus::kBusy);
    // random_ is also used by ledger_.Add, so both run under mutex_.
    random_.Fill(nonce, sizeof nonce);
    random_.Fill(id, sizeof id);
    sessionId = ToHex(ByteView(id, sizeof id));
    session.serverNonceText = Base64Encode(ByteView(nonce, sizeof nonce));
    session.createdMillis = now;
    // The map stores a copy. The local session is still needed to build the reply.
    sessions_[sessionId] = session;
  }
  // The raw nonce is wiped here. Its Base64 text stays in the session for seed derivation.
  Cleanse(nonce, sizeof nonce);
  return "StatusCode=0&ServerNonce=" + UrlEncode(session.serverNonceText) +
         "&SessionID=" + sessionId + "&ExchangeKey.N=" + UrlEncode(session.nText) +
         "&ExchangeKey.E=" + UrlEncode(session.eText);
}

std::string IssuingService::ClientNonce(const Form& form) {
  Session session;
  {
    // A session serves one ClientNonce, whatever its outcome.
    const std::lock_guard lock(mutex_);
    DropExpiredLocked(clock_.UnixMillis());
    const auto it = sessions_.find(Value(form, "SessionID"));
    // Unknown, expired and already-used sessions all get the same reply.
    if (it == sessions_.end())
      return ErrorReply(IssueStatus::kSessionExpired);
    // Moving the session out and erasing it under the lock lets only one of two concurrent
    // requests take it.
    session = std::move(it->second);
    sessions_.erase(it);
  }
  // Must name the same service as the ClientHello did.
  if (Value(form, "OtpCaId") != session.serviceId)
    return ErrorReply(IssueStatus::kBadRequest);
  const ServiceOffer* offer = FindOffer(session.serviceId);
  if (offer == nullptr)
    return ErrorReply(IssueStatus::kUnknownService);

  const std::optional<Bytes> encrypted = Base64Decode(Value(form, "EncryptedClientNonce"));
  std::optional<Bytes> clientNonce;
  // Decryption is attempted only when the Base64 decodes.
  if (encrypted)
    clientNonce = session.key->OaepDecrypt(*encrypted);
  const std::optional<Bytes> hwInfo = Base64Decode(Value(form, "HwInfo"));
  const std::optional<Bytes> mac = Base64Decode(Value(form, "OTPKeyVerificationMAC"));
  // Requires a 20-byte nonce, 16 bytes of hardware info and a 64-byte MAC. Any decode failure or
  // size mismatch gives the same error.
  if (!clientNonce || clientNonce->size() != kClientNonceBytes || !hwInfo ||
      hwInfo->size() != kHwInfoBytes || !mac || mac->size() != kMacBytes) {
    if (clientNonce)
      Cleanse(*clientNonce);
    return ErrorReply(IssueStatus::kBadExchangeValue);
  }

  Wiped<std::string> clientNonceText(Base64Encode(*clientNonce));
  Cleanse(*clientNonce);
  // Built from the server nonce text, the client nonce text and the session's N and E texts, all
  // values exchanged in this session.
  std::optional<std::string> seedText =
      DeriveOtpSeed(session.serverNonceText, *clientNonceText, session.nText, session.eText);
  const std::optional<std::string> expectedMacText =
      seedText ? ComputeKeyVerificationMac(*seedText) : std::nullopt;
  const std::optional<Bytes> expectedMac =
      expectedMacText ? Base64Decode(*expectedMacText) : std::nullopt;
  // The expected MAC must decode to exactly 64 bytes before DigestEqual compares it with the
  // client's.
  if (!expectedMac || expectedMac->size() != kMacBytes ||
      !DigestEqual(expectedMac->data(), mac->data(), kMacBytes)) {
    if (seedText)
      Cleanse(*seedText);
    return ErrorReply(IssueStatus::kVerificationFailed);
  }

  Wiped<Bytes> seed(Base64Decode(*seedText).value_or(Bytes{}));
  // The seed text is wiped once its bytes have been decoded.
  Cleanse(*seedText);
  std::optional<std::string> serial;
  {
    const std::lock_guard lock(mutex_);
    // Stored under mutex_ because ledger_ and random_ are shared. The time is in whole seconds.
    serial = ledger_.Add(offer->id, *seed, *hwInfo, clock_.UnixMillis() / 1000, random_);
  }
  if (!serial)
    return ErrorReply(IssueStatus::kStoreFailed);

  std::string reply = "StatusCode=0&ServiceName=" + WireText(offer->name) + "&OtpSN=" + *serial +
                      "&HelpDeskInfo=" + WireText(offer->helpDesk) +
                      "&ExpireDate=" + offer->expireDate;
  // ServiceLogo is sent only when the offer has a logo.
  if (!offer->logo.empty())
    reply += "&ServiceLogo=" + UrlEncode(Base64Encode(offer->logo));
  return reply;
}

}  // namespace ravo::server
