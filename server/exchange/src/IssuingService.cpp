// SPDX-License-Identifier: Apache-2.0
#include "server/IssuingService.h"

#include "crypto/Base64.h"
#include "crypto/Secure.h"
#include "issue/Form.h"
#include "issue/KeyExchange.h"
#include "platform/Codepage.h"
#include "platform/Hex.h"
#include "server/SessionToken.h"

namespace ravo::server {
namespace {

using Form = std::map<std::string, std::string, std::less<>>;

// Decoded sizes the ClientNonce fields must have; the seed size is checked before a token is
// added.
constexpr std::size_t kClientNonceBytes = 20;
constexpr std::size_t kHwInfoBytes = 16;
constexpr std::size_t kMacBytes = 64;
constexpr std::size_t kSeedBytes = 64;

// A value as the token reads it: code page 949, percent-encoded.
std::string WireText(std::string_view utf8) {
  // UTF-8 to UTF-16, then code page 949, then percent-encoding.
  return UrlEncode(Cp949FromWide(WideFromUtf8(utf8)));
}

// A missing key yields an empty string, which compares unequal to every expected non-empty value.
std::string Value(const Form& form, std::string_view key) {
  const auto it = form.find(key);
  return it == form.end() ? std::string() : it->second;
}

}  // namespace

// Pairs without '=' are skipped and only values are decoded; for example, "a=1&b&a=2" gives {a:
// "1"}, because emplace keeps the first value.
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

// kOk has no message, so its reply carries an empty ErrorMessage.
std::string ErrorReply(IssueStatus status) {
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
  return "StatusCode=" + std::to_string(static_cast<int>(status)) +
         "&ErrorMessage=" + WireText(text);
}

const ServiceOffer* IssuingService::FindOffer(std::string_view id) const {
  for (const ServiceOffer& offer : catalogue_) {
    if (offer.id == id)
      return &offer;
  }
  return nullptr;
}

// Every use of random_ by this service goes through here, under randomMutex_.
void IssuingService::Random(std::uint8_t* out, std::size_t size) {
  const std::lock_guard lock(randomMutex_);
  random_.Fill(out, size);
}

// Each refusal is logged with its reason and client; the reply carries only the status and its
// fixed message.
std::string IssuingService::Refuse(IssueStatus status, std::string_view service,
                                   std::string_view why, std::string_view client) {
  log_.IssueRefused(service, why, client);
  return ErrorReply(status);
}

// The protocol version is checked before anything else, and RequestServiceList needs no other
// field.
std::string IssuingService::Handle(std::string_view query, std::string_view client,
                                   std::string_view clientGroup) {
  const Form form = ParseQuery(query);
  if (Value(form, "ProtocolVersion") != "2_0")
    return ErrorReply(IssueStatus::kBadRequest);
  const std::string code = Value(form, "MessageCode");
  if (code == "RequestServiceList")
    return ServiceList();
  if (code == "ClientHello")
    return ClientHello(form, client, clientGroup);
  if (code == "ClientNonce")
    return ClientNonce(form, client);
  return ErrorReply(IssueStatus::kBadRequest);
}

// Services are numbered from 1, as in "&Service1.ID=1001&Service1.Name=..."; IDs are letters and
// digits, so they go out unencoded.
std::string IssuingService::ServiceList() const {
  std::string reply = "StatusCode=0";
  int n = 0;
  for (const ServiceOffer& offer : catalogue_) {
    ++n;
    const std::string prefix = "&Service" + std::to_string(n);
    reply += prefix + ".ID=" + offer.id + prefix + ".Name=" + WireText(offer.name);
  }
  return reply;
}

bool IssuingService::Store(ExchangeKey& key) {
  // Every thread using a fresh key waits until one of them has stored it, so no reply names a
  // key that another process could not find.
  const std::lock_guard lock(key.storeMutex);
  if (key.stored)
    return true;
  Wiped<Bytes> der(key.key->ToDer());
  const std::optional<std::string> sealed = vault_.Seal(*der, ExchangeKeyContext(key.id));
  // An empty DER or a failed seal leaves `stored` false, so the next ClientHello on this key tries
  // again.
  if (der->empty() || !sealed)
    return false;
  const auto db = db_.Acquire();
  // The row outlives the key's last use by one session lifetime, since a session begun just before
  // usableUntilMillis may finish that much later.
  key.stored = db->InsertExchangeKey({key.id, *sealed, key.nText, key.eText,
                                      key.usableUntilMillis + limits_.sessionLifetimeMillis});
  return key.stored;
}

std::string IssuingService::ClientHello(const Form& form, std::string_view client,
                                        std::string_view group) {
  const std::string serviceId = Value(form, "OtpCaId");
  if (Value(form, "EncAlgorithm") != "RSA-OAEP")
    return Refuse(IssueStatus::kBadRequest, serviceId, "bad_request", client);
  if (FindOffer(serviceId) == nullptr)
    return Refuse(IssueStatus::kUnknownService, serviceId, "unknown_service", client);

  // The budget is spent before a key is taken: with a key per ClientHello, a flood must not use
  // up the keys made ahead for everyone.
  const std::int64_t now = clock_.UnixMillis();
  // The budget is counted by group, while the refusal is logged under the full client address.
  if (!budget_.Spend(group, now))
    return Refuse(IssueStatus::kBusy, serviceId, "too_many_exchanges", client);
  const std::shared_ptr<ExchangeKey> key = keys_.Acquire(limits_.keyWait);
  if (!key || !Store(*key))
    return Refuse(IssueStatus::kBusy, serviceId, "no_exchange_key", client);

  ExchangeSession session;
  // The ClientHello's time goes into the session, and ClientNonce measures the session's age from
  // it.
  session.issuedMillis = now;
  session.serverNonce.resize(kServerNonceBytes);
  Random(session.serverNonce.data(), session.serverNonce.size());
  session.keyId = key->id;
  session.service = serviceId;
  const std::optional<std::string> sessionId = SealSession(vault_, session);
  // The nonce's Base64 text is taken for the reply before the raw bytes are cleansed.
  const std::string nonceText = Base64Encode(session.serverNonce);
  Cleanse(session.serverNonce);
  if (!sessionId)
    return Refuse(IssueStatus::kBusy, serviceId, "seal_failed", client);
  // The SessionID is placed as SealSession made it, while the nonce, N and E are percent-encoded.
  return "StatusCode=0&ServerNonce=" + UrlEncode(nonceText) + "&SessionID=" + *sessionId +
         "&ExchangeKey.N=" + UrlEncode(key->nText) + "&ExchangeKey.E=" + UrlEncode(key->eText);
}

// Looks in this process's memory first, then reads the key from the database.
std::shared_ptr<ExchangeKey> IssuingService::KeyOf(std::string_view id) {
  if (auto mine = keys_.Recent(id))
    return mine;
  // A key another process made: read back from the database and kept for its other sessions.
  bool failed = false;
  std::optional<ExchangeKeyRow> row;
  {
    const auto db = db_.Acquire();
    row = db->FindExchangeKey(id, &failed);
  }
  // A missing row or a database fault both give nullptr, which ClientNonce reports as an expired
  // session.
  if (!row)
    return nullptr;
  // Opened with the same per-id context that Store sealed it under.
  std::optional<Bytes> der = vault_.Open(row->sealedKey, ExchangeKeyContext(row->id));
  if (!der)
    return nullptr;
  Wiped<Bytes> wiped(std::move(*der));
  std::optional<RsaPrivateKey> key = RsaPrivateKey::FromDer(*wiped);
  if (!key)
    return nullptr;
  auto found = std::make_shared<ExchangeKey>();
  found->id = row->id;
  found->key = std::make_shared<const RsaPrivateKey>(std::move(*key));
  found->nText = row->nText;
  found->eText = row->eText;
  // The key is kept in memory until the row's own expiry.
  keys_.Remember(found, row->expiresMillis);
  return found;
}

std::optional<std::string> IssuingService::AddToken(std::string_view service, ByteView seed,
                                                    ByteView hwInfo,
                                                    const std::string& sessionDigest,
                                                    bool* sessionUsed) {
  // Twelve random digits; a serial already issued is drawn again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::uint8_t raw[8];
    Random(raw, sizeof raw);
    std::uint64_t value = 0;
    // The eight bytes are read big-endian and reduced modulo 10^12, then zero-padded; for example,
    // 42 becomes "000000000042".
    for (const std::uint8_t b : raw)
      value = (value << 8) | b;
    std::string serial = std::to_string(value % 1'000'000'000'000ULL);
    serial.insert(0, kSerialDigits - serial.size(), '0');
    // The context names the serial, so the seed is sealed again on each attempt.
    const std::optional<std::string> sealed = vault_.Seal(seed, SeedContext(serial));
    if (!sealed)
      return std::nullopt;
    TokenRow row;
    row.serial = serial;
    row.service = std::string(service);
    row.sealedSeed = *sealed;
    row.hwInfoHex = ToHex(hwInfo);
    row.issuedAt = clock_.UnixMillis() / 1000;
    row.sessionDigest = sessionDigest;
    const auto db = db_.Acquire();
    // Only kDuplicate draws another serial; a used session or a failed insert ends at once.
    switch (db->InsertToken(row)) {
      case InsertResult::kInserted:
        return serial;
      case InsertResult::kDuplicate:
        continue;
      case InsertResult::kSessionUsed:
        *sessionUsed = true;
        return std::nullopt;
      case InsertResult::kFailed:
        return std::nullopt;
    }
  }
  // Sixteen duplicate serials in a row count as a store failure.
  return std::nullopt;
}

std::string IssuingService::ClientNonce(const Form& form, std::string_view client) {
  const std::string serviceId = Value(form, "OtpCaId");
  const std::string sessionId = Value(form, "SessionID");
  std::optional<ExchangeSession> session = OpenSession(vault_, sessionId);
  const std::int64_t now = clock_.UnixMillis();
  // A little leeway for a session sealed by another process whose clock runs ahead.
  constexpr std::int64_t kSkewMillis = 5'000;
  // With the default 120,000 ms, a session issued at T is refused from T+120,000 on; one stamped
  // more than 5,000 ms ahead of now is refused too.
  if (!session || now - session->issuedMillis >= limits_.sessionLifetimeMillis ||
      session->issuedMillis - now > kSkewMillis) {
    // The server nonce is cleansed on every way out, here and after its text is taken.
    if (session)
      Cleanse(session->serverNonce);
    return Refuse(IssueStatus::kSessionExpired, serviceId, "session_expired", client);
  }
  const std::string serverNonceText = Base64Encode(session->serverNonce);
  Cleanse(session->serverNonce);
  // The service must match the one the ClientHello sealed into the session.
  if (serviceId != session->service)
    return Refuse(IssueStatus::kBadRequest, serviceId, "bad_request", client);
  const ServiceOffer* offer = FindOffer(session->service);
  if (offer == nullptr)
    return Refuse(IssueStatus::kUnknownService, serviceId, "unknown_service", client);
  const std::shared_ptr<ExchangeKey> key = KeyOf(session->keyId);
  if (!key)
    return Refuse(IssueStatus::kSessionExpired, serviceId, "exchange_key_missing", client);

  const std::optional<Bytes> encrypted = Base64Decode(Value(form, "EncryptedClientNonce"));
  std::optional<Bytes> clientNonce;
  // Decryption is tried only when the Base64 decodes; any failure leaves clientNonce empty and
  // falls into the size check below.
  if (encrypted)
    clientNonce = key->key->OaepDecrypt(*encrypted);
  const std::optional<Bytes> hwInfo = Base64Decode(Value(form, "HwInfo"));
  const std::optional<Bytes> mac = Base64Decode(Value(form, "OTPKeyVerificationMAC"));
  if (!clientNonce || clientNonce->size() != kClientNonceBytes || !hwInfo ||
      hwInfo->size() != kHwInfoBytes || !mac || mac->size() != kMacBytes) {
    if (clientNonce)
      Cleanse(*clientNonce);
    return Refuse(IssueStatus::kBadExchangeValue, serviceId, "bad_exchange_value", client);
  }

  Wiped<std::string> clientNonceText(Base64Encode(*clientNonce));
  Cleanse(*clientNonce);
  // The seed is derived from the two nonces' texts and the key's N and E texts; the MAC the token
  // sent must equal the one computed from this seed.
  std::optional<std::string> seedText =
      DeriveOtpSeed(serverNonceText, *clientNonceText, key->nText, key->eText);
  const std::optional<std::string> expectedMacText =
      seedText ? ComputeKeyVerificationMac(*seedText) : std::nullopt;
  const std::optional<Bytes> expectedMac =
      expectedMacText ? Base64Decode(*expectedMacText) : std::nullopt;
  if (!expectedMac || expectedMac->size() != kMacBytes ||
      !DigestEqual(expectedMac->data(), mac->data(), kMacBytes)) {
    if (seedText)
      Cleanse(*seedText);
    return Refuse(IssueStatus::kVerificationFailed, serviceId, "verification_failed", client);
  }

  // A seed that fails to decode becomes empty, fails the 64-byte check, and ends as store_failed.
  Wiped<Bytes> seed(Base64Decode(*seedText).value_or(Bytes{}));
  Cleanse(*seedText);
  bool sessionUsed = false;
  const std::optional<std::string> serial =
      seed->size() == kSeedBytes
          ? AddToken(offer->id, *seed, *hwInfo, session->digest, &sessionUsed)
          : std::nullopt;
  // Reuse is checked before the missing serial, so a second issue on one session is reported as an
  // expired session and not as a store failure.
  if (sessionUsed)
    return Refuse(IssueStatus::kSessionExpired, serviceId, "session_used", client);
  if (!serial)
    return Refuse(IssueStatus::kStoreFailed, serviceId, "store_failed", client);
  log_.Issued(*serial, offer->id, client);

  std::string reply = "StatusCode=0&ServiceName=" + WireText(offer->name) + "&OtpSN=" + *serial +
                      "&HelpDeskInfo=" + WireText(offer->helpDesk) +
                      "&ExpireDate=" + offer->expireDate;
  // The logo goes out only when the catalogue gave one.
  if (!offer->logo.empty())
    reply += "&ServiceLogo=" + UrlEncode(Base64Encode(offer->logo));
  return reply;
}

}  // namespace ravo::server
